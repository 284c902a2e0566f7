#include "convert/conversion.h"

#include "convert/string_helpers.h"

namespace refshift {

void FinishImportFile(ConversionState& state) { state.Output->WriteLine("**"); }

std::array<ReportLine, 6> ReportLines(const ConversionState& state, std::string_view subject,
                                      std::string_view inputName, std::string_view outputName) {
  return {{
      {"                 Input file type: ", std::string(state.InputType.view()), false},
      {" Lines processed from input file: ", LongToText(state.LineCount), false},
      {"    Subject field in each record: ",
       state.SubjectText.empty() ? std::string("None.") : std::string(subject), false},
      {"                   Original file: ", std::string(inputName), true},
      {"            New TAVI import file: ", std::string(outputName), true},
      {"  Records written to import file: ", LongToText(state.RecordCount), false},
  }};
}

std::string ShortenedReportLine(const ConversionState& state) {
  if (state.ShortenedCount <= 0) return std::string();
  return "        Records shortened to fit: " + LongToText(state.ShortenedCount);
}

}  // namespace refshift
