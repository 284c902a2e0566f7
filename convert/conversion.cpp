#include "convert/conversion.h"

#include "convert/chunked_conversion.h"
#include "convert/citation_conversion.h"
#include "convert/string_helpers.h"

namespace refshift {

void ConvertLinesHooked(ConversionState& state, void (*hook)(void*, std::int64_t), void* context) {
  // The other kinds of download go to their readers.
  if (const auto kind = InputKindOfName(state.inputType.view());
      kind && *kind != InputKind::kMedline) {
    ConvertCitationsHooked(state, *kind, hook, context);
    return;
  }
  state.lineCount = 0;
  state.currentTag = TagKind::kNone;  // no tagged line yet
  if (const ChunkOptions chunks = DefaultChunkOptions(state); chunks.threads > 1) {
    ConvertInChunks(state, chunks, hook, context);
    return;
  }
  ConvertMedlineRun(state, hook, context);
}

RunEnd ConvertMedlineRun(ConversionState& state, void (*hook)(void*, std::int64_t), void* context) {
  TextReader& input = *state.input;
  const bool medline = IsMedline(state.inputType);
  input.MarkLines(kTagDashElsewhere);
  // The end test before each read also serves the parser, which asks for the
  // end of the input right after the line it handles: nothing is read between.
  bool atEnd = input.AtEnd();
  // The lines that lie well inside the read buffer are taken as a run, the
  // others one by one.
  TextReader::LineRun run = input.BeginRun();
  std::int64_t count = state.lineCount;  // counted here so that no line waits for the last
  std::int64_t hookAt = count + 1;       // the next line the hook is called for in any case
  // Lines are read whole, up to kLineReadLimit bytes: the parser judges a
  // line's encoding by all of it and cuts it to its 255 characters.
  constexpr std::size_t maxLen = kLineReadLimit;
  RunEnd end = RunEnd::kInput;
  try {
    while (!atEnd) {
      state.lineCount = ++count;
      TextReader::ScannedLine line;
      if (count == hookAt || !TextReader::NextOfRun(run, maxLen, line)) [[unlikely]] {
        hook(context, count);
        hookAt = (count / kHookEvery + 1) * kHookEvery;
        if (!TextReader::NextOfRun(run, maxLen, line)) {
          input.EndRun(run);
          line = input.ReadLineScanned(maxLen);
          run = input.BeginRun();
        }
      }
      atEnd = line.atEnd;
      if (atEnd && input.RangeDone()) [[unlikely]] {
        // The last line of a range that the input goes on after: a record
        // is written at it only by a short line, and then the rest begins
        // as the input's next record would.
        line.atEnd = false;
        const std::int64_t written = state.recordCount;
        ParseReadLine(state, medline, line);
        end = state.recordCount != written ? RunEnd::kBetweenRecords : RunEnd::kInRecord;
        break;
      }
      ParseReadLine(state, medline, line);
    }
  } catch (...) {
    input.EndRun(run);  // the reader is where the loop stopped
    throw;
  }
  input.EndRun(run);
  return end;
}

void ConvertLines(ConversionState& state) {
  ConvertLinesHooked(
      state, [](void*, std::int64_t) {}, nullptr);
}

void FinishImportFile(ConversionState& state) { state.output->WriteLine("**"); }

std::array<ReportLine, 6> ReportLines(const ConversionState& state, std::string_view subject,
                                      std::string_view inputName, std::string_view outputName) {
  return {{
      {"                 Input file type: ", std::string(state.inputType.view()), false},
      {" Lines processed from input file: ", LongToText(state.lineCount), false},
      {"    Subject field in each record: ",
       state.subjectText.empty() ? std::string("None.") : std::string(subject), false},
      {"                   Original file: ", std::string(inputName), true},
      {"            New TAVI import file: ", std::string(outputName), true},
      {"  Records written to import file: ", LongToText(state.recordCount), false},
  }};
}

std::string ShortenedReportLine(const ConversionState& state) {
  // An input with text that gave no record is most likely no download.
  if (state.recordCount == 0 && state.inputHasText)
    return "  No records: is this a citation download?";
  if (state.shortenedCount <= 0) return std::string();
  return "        Records shortened to fit: " + LongToText(state.shortenedCount);
}

}  // namespace refshift
