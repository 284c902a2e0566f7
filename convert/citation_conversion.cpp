#include "convert/citation_conversion.h"

#include "convert/bibtex_reader.h"
#include "convert/chunked_conversion.h"
#include "convert/conversion_state.h"
#include "convert/endnote_reader.h"
#include "convert/import_record.h"
#include "convert/medline_parser.h"
#include "convert/pubmed_xml_reader.h"
#include "convert/ris_reader.h"
#include "convert/wos_reader.h"

namespace refshift {

std::unique_ptr<CitationReader> MakeCitationReader(InputKind kind, CitationReader::Sink sink) {
  switch (kind) {
    case InputKind::kRis:
      return std::make_unique<RisReader>(std::move(sink));
    case InputKind::kWebOfScience:
      return std::make_unique<WosReader>(std::move(sink));
    case InputKind::kEndnote:
      return std::make_unique<EndnoteReader>(std::move(sink));
    case InputKind::kBibtex:
      return std::make_unique<BibtexReader>(std::move(sink));
    case InputKind::kPubmedXml:
      return std::make_unique<PubmedXmlReader>(std::move(sink));
    case InputKind::kMedline:
    default:
      return nullptr;
  }
}

Detection DetectConversionKind(TextReader& input) {
  input.MarkLines(kTagDashElsewhere);
  return DetectInputKind(input);
}

void StoreCitation(ConversionState& state, const Citation& citation) {
  FillRecord(state.record, citation, state.keepBytes);
  if (HasKeyField(state.record))
    FlushRecord(state);
  else
    ClearRecord(state.record);
}

namespace {

struct Feed {
  CitationReader* reader;
  std::size_t pieces = 0;  // of the line being read
  bool first = true;       // the first piece of the input is still to come
};

void TakePiece(void* context, const char* data, std::size_t size) {
  Feed& feed = *static_cast<Feed*>(context);
  std::string_view bytes(data, size);
  if (feed.first) {
    feed.first = false;
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  }
  ++feed.pieces;
  if (!bytes.empty()) feed.reader->Piece(bytes);
}

}  // namespace

// The loop over the lines of state.Input for a reader of whole lines, from
// LineCount on: each line is taken where the input's buffer holds it (a
// longer one is cut at what it keeps, the rest skipped), with whether the
// index found it all ASCII; the lines that lie well inside the buffer are
// taken as a run, the others one by one. At the end of the input the reader
// finishes; at the end of a range it does not (the input goes on).
RunEnd ConvertCitationLines(ConversionState& state, LineCitationReader& lines,
                            void (*hook)(void*, std::int64_t), void* context) {
  TextReader& input = *state.input;
  input.MarkLines(kTagDashElsewhere);
  bool atEnd = input.AtEnd();
  TextReader::LineRun run = input.BeginRun();
  std::int64_t count = state.lineCount;
  std::int64_t hookAt = count + 1;  // the next line the hook is called for
  RunEnd end = RunEnd::kInput;
  try {
    while (!atEnd) {
      state.lineCount = ++count;
      if (count == hookAt) [[unlikely]] {
        hook(context, count);
        hookAt = (count / kHookEvery + 1) * kHookEvery;
      }
      TextReader::ScannedLine scanned;
      if (!TextReader::NextOfRun(run, kKeptLineBytes + 1, scanned)) [[unlikely]] {
        input.EndRun(run);
        scanned = input.ReadLineScanned(kKeptLineBytes + 1);
        run = input.BeginRun();
      }
      atEnd = scanned.atEnd;
      std::string_view line = scanned.text;
      if (count == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
      lines.TakeLine(line.substr(0, kKeptLineBytes), line.size() > kKeptLineBytes,
                     !scanned.lookCloser);
      if (atEnd && input.RangeDone()) [[unlikely]] {
        end = lines.BetweenRecords() ? RunEnd::kBetweenRecords : RunEnd::kInRecord;
        break;
      }
    }
  } catch (...) {
    input.EndRun(run);  // the reader is where the loop stopped
    throw;
  }
  input.EndRun(run);
  if (end == RunEnd::kInput) lines.Finish();
  return end;
}

// The loop over the lines of state.Input for a reader of pieces, from
// LineCount on: a line that lies inside the read buffer (taken as a run) is
// one piece, any other comes in the pieces the buffer holds. A byte-order
// mark is dropped when first (the input's first line is read). At the end of
// the input the reader finishes; at the end of a range it does not.
RunEnd ConvertCitationPieces(ConversionState& state, CitationReader& reader,
                             void (*hook)(void*, std::int64_t), void* context, bool first) {
  TextReader& input = *state.input;
  std::int64_t count = state.lineCount;
  Feed feed{&reader};
  feed.first = first;
  bool atEnd = input.AtEnd();
  TextReader::LineRun run = input.BeginRun();
  std::int64_t hookAt = count + 1;  // the next line the hook is called for in any case
  RunEnd end = RunEnd::kInput;
  try {
    while (!atEnd) {
      state.lineCount = ++count;
      // A line that came in more than one piece reached across loads.
      if (count == hookAt || feed.pieces > 1) [[unlikely]] {
        hook(context, count);
        if (count == hookAt) hookAt = (count / kHookEvery + 1) * kHookEvery;
      }
      feed.pieces = 0;
      TextReader::ScannedLine line;
      if (TextReader::NextOfRun(run, ~std::size_t{0}, line)) [[likely]] {
        atEnd = line.atEnd;
        TakePiece(&feed, line.text.data(), line.text.size());
      } else {
        input.EndRun(run);
        input.ReadLineInPieces(TakePiece, &feed);
        atEnd = input.AtEnd();
        run = input.BeginRun();
      }
      feed.first = false;
      reader.LineEnd();
      if (atEnd && input.RangeDone()) [[unlikely]] {
        end = reader.BetweenRecords() ? RunEnd::kBetweenRecords : RunEnd::kInRecord;
        break;
      }
    }
  } catch (...) {
    input.EndRun(run);  // the reader is where the loop stopped
    throw;
  }
  input.EndRun(run);
  if (end == RunEnd::kInput) reader.Finish();
  return end;
}

namespace {

// The runs of the chunks of a download of a citation reader's kind.
class CitationRunner final : public ChunkRunner {
 public:
  CitationRunner(ConversionState& state, InputKind kind)
      : reader_(MakeCitationReader(
            kind, [&state](Citation& citation) { StoreCitation(state, citation); })),
        lines_(dynamic_cast<LineCitationReader*>(reader_.get())) {}
  RunEnd Run(ConversionState& state, bool first) override {
    const auto noHook = [](void*, std::int64_t) {};
    if (lines_ != nullptr) return ConvertCitationLines(state, *lines_, noHook, nullptr);
    return ConvertCitationPieces(state, *reader_, noHook, nullptr, first);
  }

 private:
  std::unique_ptr<CitationReader> reader_;
  LineCitationReader* lines_;
};

std::unique_ptr<ChunkRunner> MakeCitationRunner(ConversionState& state, InputKind kind) {
  return std::make_unique<CitationRunner>(state, kind);
}

// A record of RIS ends with an "ER" line, one of Web of Science with "ER",
// one of EndNote with a blank line.
bool IsRisRecordEnd(std::string_view line) { return line.starts_with("ER  -"); }
bool IsWosRecordEnd(std::string_view line) { return line == "ER" || line.starts_with("ER "); }
bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == line.npos; }
// A BibTeX entry usually ends with a line of its closing brace (or
// parenthesis) alone, and entries are often apart by blank lines.
bool IsBibtexEntryEnd(std::string_view line) {
  const std::size_t from = line.find_first_not_of(" \t");
  if (from == line.npos) return true;
  const char c = line[from];
  return (c == '}' || c == ')') && line.find_first_not_of(" \t", from + 1) == line.npos;
}

constexpr ChunkedKind kRisChunks{IsRisRecordEnd, MakeCitationRunner, InputKind::kRis};
constexpr ChunkedKind kWosChunks{IsWosRecordEnd, MakeCitationRunner, InputKind::kWebOfScience};
constexpr ChunkedKind kEndnoteChunks{IsBlank, MakeCitationRunner, InputKind::kEndnote};
constexpr ChunkedKind kBibtexChunks{IsBibtexEntryEnd, MakeCitationRunner, InputKind::kBibtex};

}  // namespace

const ChunkedKind* ChunkedKindOf(InputKind kind) {
  switch (kind) {
    case InputKind::kMedline:
      return &kMedlineChunks;
    case InputKind::kRis:
      return &kRisChunks;
    case InputKind::kWebOfScience:
      return &kWosChunks;
    case InputKind::kEndnote:
      return &kEndnoteChunks;
    case InputKind::kBibtex:
      return &kBibtexChunks;
    default:
      return nullptr;  // PubMed XML: one line after another
  }
}

void ConvertCitationsHooked(ConversionState& state, InputKind kind,
                            void (*hook)(void*, std::int64_t), void* context) {
  state.lineCount = 0;
  if (const ChunkOptions chunks = DefaultChunkOptions(state); chunks.threads > 1) {
    if (const ChunkedKind* chunked = ChunkedKindOf(kind)) {
      ConvertInChunks(state, *chunked, chunks, hook, context);
      return;
    }
  }
  const std::unique_ptr<CitationReader> reader =
      MakeCitationReader(kind, [&state](Citation& citation) { StoreCitation(state, citation); });
  if (!reader) return;
  if (auto* const lines = dynamic_cast<LineCitationReader*>(reader.get())) {
    ConvertCitationLines(state, *lines, hook, context);
    return;
  }
  ConvertCitationPieces(state, *reader, hook, context, true);
}

}  // namespace refshift
