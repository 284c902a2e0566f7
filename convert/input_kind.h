// The kinds of citation download that both programs convert, their names,
// and how a download's kind is told from the start of the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace refshift {

class TextReader;

enum class InputKind { kMedline, kRis, kWebOfScience, kBibtex, kEndnote, kPubmedXml };

// The name of a kind, as the set-up dialog and the report show it:
// "MEDLINE", "RIS", "WEB OF SCIENCE", "BIBTEX", "ENDNOTE", "PUBMED XML".
std::string_view InputKindName(InputKind kind);
// The kind of such a name (case matters), or nothing.
std::optional<InputKind> InputKindOfName(std::string_view name);
// The kind a command-line word names: medline, ris, wos, bibtex, endnote,
// pubmed-xml (case does not matter), or nothing.
std::optional<InputKind> InputKindOfWord(std::string_view word);
// Those words, for messages: "medline, ris, wos, bibtex, endnote, pubmed-xml".
inline constexpr std::string_view kInputKindWords =
    "medline, ris, wos, bibtex, endnote, pubmed-xml";

// Whether a line is the number Ovid writes before a record: digits and a
// dot, with blanks around them ("12. "), or the same in angle brackets as
// Ovid's downloads write it ("<12. >").
bool IsRecordNumberLine(std::string_view line);

// How much of the start of a file detection looks at.
inline constexpr std::size_t kDetectBytes = 64 * 1024;
// How far into the file an XML download names its PubmedArticle.
inline constexpr std::size_t kXmlNameBytes = 4 * 1024;

struct Detection {
  InputKind kind = InputKind::kMedline;
  // The start holds nothing but a byte-order mark and blank lines, and is
  // the whole input: the file is empty.
  bool empty = false;
};

// The kind of a download from its start (its first bytes; whole says that
// they are the whole file). After a byte-order mark, blank lines and
// record-number lines (digits and a dot, as Ovid writes before each record,
// also in angle brackets: "<1. >"),
// the first line tells:
// - "TY  - ": RIS;
// - "FN ", or "PT " and a one-letter code ("PT J"): Web of Science;
// - "%0 " or "%A ": EndNote;
// - "<?xml", "<!DOCTYPE" or "<PubmedArticleSet", with "PubmedArticle" named
//   in the first kXmlNameBytes: PubMed XML;
// - "@", a word and "{" or "(" on the first line that is no comment
//   ("%" lines, and lines before it without a MEDLINE tag such as the
//   "Scopus" and "EXPORT DATE" lines of older Scopus exports): BibTeX;
// - anything else (a MEDLINE tag such as "PMID- " or "PT  - "): MEDLINE.
Detection DetectInputKind(std::string_view start, bool whole);

// The kind of the file of that name, when it is a regular file that can be
// read (nothing is taken from a pipe or a device); MEDLINE otherwise.
Detection DetectFileKind(const std::string& path);

// The same for a file open in reader, before any line of it is read: looks
// at the reader's first load (which the test for its end reads).
Detection DetectInputKind(TextReader& reader);

}  // namespace refshift
