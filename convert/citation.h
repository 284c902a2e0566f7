// One citation as a download of a kind other than MEDLINE holds it (RIS, Web
// of Science, BibTeX, EndNote, PubMed XML), and the field forms that turn it
// into the pending import record: the same record MEDLINE's lines make.
//
// The readers of those kinds fill a Citation with the text of its fields as
// the download wrote them, each field decoded whole into UTF-8
// (DecodeFieldText); FillRecord then writes them in MEDLINE's forms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace refshift {

struct ImportRecord;

// What a reader keeps of one field: the record's fields take far less (ten
// abstract lines of 70 characters and the blanks between them, 710
// characters; titles of 249 + 249 + 70), and a character takes at most four
// bytes. A field that would be longer is cut (at a character) and the
// citation counts as shortened. An abstract keeps 1024 characters of four
// bytes, which is more than its fields can take.
inline constexpr std::size_t kKeptAbstractBytes = 4 * 1024;
inline constexpr std::size_t kKeptFieldBytes = 4 * 1024;
// The most authors and keywords a citation keeps.
inline constexpr std::size_t kKeptNames = 512;

struct Citation {
  // Every text is UTF-8. A reader may leave blanks, tabs and line ends inside
  // a text (a field continued on further lines): FillRecord reads every run
  // of them as one blank and drops them at both ends.

  // One author each, as written: "Rodríguez-Pastor, Ruth", "Li, W.",
  // "Stillman, Andrew N. (andrew.stillman@…)", or a group without a comma.
  std::vector<std::string> authors;
  std::string title;
  std::string abstract;
  // One keyword each, as written ("Tree mortality").
  std::vector<std::string> keywords;
  // The journal: the best candidate offered (OfferJournal).
  std::string journal;
  int journalRank = -1;  // rank of Journal, -1 while none was offered
  // The date as written: the year is the first four digits in a row of Year;
  // Month a number (1-12, "03") or an English month's name or abbreviation
  // ("Mar", "MARCH", "Jan-Feb": its first month), empty when unknown. A day
  // is never written.
  std::string year;
  std::string month;
  std::string volume;
  std::string issue;
  // The pages as written ("110-123", "117694", "e0123"); LastPage is the
  // end page where the download gives it apart ("SP  - 110" and
  // "EP  - 123"), joined as "110-123".
  std::string pages;
  std::string lastPage;
  // Text the reader could not keep (a field longer than it keeps, more
  // names than kKeptNames): the record counts as shortened.
  bool shortened = false;
  // Emptied names and keywords of earlier citations, whose storage AddKept
  // gives the next ones.
  std::vector<std::string> spareNames;

  // Empties every field, keeping the storage for the next citation (that of
  // its names and keywords too, in spareNames).
  void Clear();
  // Empties a list of names kept beside the citation, keeping their storage
  // in spareNames as Clear does with the citation's own.
  void Spare(std::vector<std::string>& names);
  // A journal name with its rank among the download's fields for it (0 is
  // the best: RIS J2 before JA before JO ...): kept when no better one is
  // there. An empty text is not offered.
  void OfferJournal(int rank, std::string_view text);
  // Takes "2020/03/15/", "2020-03-15", "2020 Mar 15", "2020 Jan-Feb" or
  // "2020": the year and, when there, the month. A part that is there
  // already (Year from PY, then DA) is not replaced.
  void TakeDate(std::string_view text);
};

// Appends bytes to a field that keeps at most limit bytes; the part that
// does not fit is dropped (at a UTF-8 character, so that a field that was
// valid stays valid) and the citation is marked shortened, unless all that
// is dropped is blanks.
void AppendKept(std::string& field, std::string_view bytes, std::size_t limit, Citation& citation);
// The same, giving whether text other than blanks was dropped.
bool AppendKept(std::string& field, std::string_view bytes, std::size_t limit);
// Adds a name or keyword (AppendKept within kKeptFieldBytes) in storage of
// spareNames where there is some, or marks the citation shortened when it
// has kKeptNames of them. Empty ones are left out.
void AddKept(std::vector<std::string>& names, std::string_view bytes, Citation& citation);

// The bytes of one whole field as UTF-8: valid UTF-8 is itself; anything
// else is read as Windows-1252, whose undefined bytes become "?".
std::string DecodeFieldText(std::string_view bytes);

// --- The field forms, on UTF-8 text ------------------------------------------

// An author as MEDLINE writes it: surname, a blank, the initials without dots
// or blanks ("Luque-Larena, Juan José" gives "Luque-Larena JJ", "Tingley,
// M.W." gives "Tingley MW"). Text in parentheses is dropped; a name without a
// comma (a group) is kept as written.
std::string AuthorForm(std::string_view asWritten);

// A journal name with the dots of its abbreviations dropped, as NLM writes
// it: "Ecosyst. Health Sustain." gives "Ecosyst Health Sustain".
std::string JournalForm(std::string_view journal);

// The month as three English letters ("Mar"), or empty when the text names
// none.
std::string MonthForm(std::string_view month);

// The source as MEDLINE's SO writes it: "Journal. YYYY Mon;V(I):P." A part
// that is missing is left out with its punctuation; a source that holds
// anything ends in ".".
std::string SourceForm(const Citation& citation);

// Fills the pending record (which FillRecord expects cleared) from the
// citation by the rules of MEDLINE's lines: authors into A1 and A2 as "AU  - "
// lines would go, the title across T1, T2 (249 each) and T3 (70), the source
// into PB and P2, the keywords into DE as "MH  - " lines would go, the
// abstract across N1 to N0. The text is written in code page 437, or as UTF-8
// when keepBytes is set. Text of the citation that is not written (a field
// was full, or Citation::Shortened) marks the record shortened; gives
// whether the record is.
bool FillRecord(ImportRecord& record, const Citation& citation, bool keepBytes);

}  // namespace refshift
