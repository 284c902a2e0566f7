#include "convert/citation.h"

#include "convert/import_record.h"

namespace refshift {

void Citation::Clear() {
  Authors.clear();
  Title.clear();
  Abstract.clear();
  Keywords.clear();
  Journal.clear();
  JournalRank = -1;
  Year.clear();
  Month.clear();
  Volume.clear();
  Issue.clear();
  Pages.clear();
  LastPage.clear();
  Shortened = false;
}

void Citation::OfferJournal(int rank, std::string_view text) {
  if (text.empty() || (JournalRank >= 0 && JournalRank <= rank)) return;
  Journal = text;
  JournalRank = rank;
}

void Citation::TakeDate(std::string_view) {}

void AppendKept(std::string& field, std::string_view bytes, std::size_t, Citation&) {
  field.append(bytes);
}

void AddKept(std::vector<std::string>& names, std::string_view bytes, Citation&) {
  if (!bytes.empty()) names.emplace_back(bytes);
}

std::string DecodeFieldText(std::string_view bytes) { return std::string(bytes); }
std::string AuthorForm(std::string_view asWritten) { return std::string(asWritten); }
std::string JournalForm(std::string_view journal) { return std::string(journal); }
std::string MonthForm(std::string_view) { return {}; }
std::string SourceForm(const Citation&) { return {}; }
bool FillRecord(ImportRecord&, const Citation&, bool) { return false; }

}  // namespace refshift
