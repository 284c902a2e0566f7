#include "convert/input_kind.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "platform/text_file.h"

namespace refshift {

namespace {

struct KindNames {
  InputKind kind;
  std::string_view name;
  std::string_view word;
};

constexpr std::array<KindNames, 6> kKinds = {{
    {InputKind::kMedline, "MEDLINE", "medline"},
    {InputKind::kRis, "RIS", "ris"},
    {InputKind::kWebOfScience, "WEB OF SCIENCE", "wos"},
    {InputKind::kBibtex, "BIBTEX", "bibtex"},
    {InputKind::kEndnote, "ENDNOTE", "endnote"},
    {InputKind::kPubmedXml, "PUBMED XML", "pubmed-xml"},
}};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// "TY  - " (or "TY  -" ending the line).
bool IsRisStart(std::string_view line) { return line.starts_with("TY  - ") || line == "TY  -"; }

// "FN ...", or "PT J" with blanks at most after its one-letter code.
bool IsWebOfScienceStart(std::string_view line) {
  if (line.starts_with("FN ")) return true;
  if (!line.starts_with("PT ") || line.size() < 4 || !IsLetter(line[3])) return false;
  return TrimBlanks(line.substr(4)).empty();
}

bool IsEndnoteStart(std::string_view line) {
  return line.starts_with("%0 ") || line.starts_with("%A ");
}

// "@article{", "@ARTICLE (", with blanks allowed before the "@" and the
// brace.
bool IsBibtexEntry(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line[0] != '@') return false;
  std::size_t i = 1;
  while (i < line.size() && IsLetter(line[i])) ++i;
  if (i == 1) return false;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i < line.size() && (line[i] == '{' || line[i] == '(');
}

// A line that begins with a tag of MEDLINE's shape: a capital, three more
// capitals, digits or blanks, and a dash ("PMID-", "AU  -").
bool IsTagLine(std::string_view line) {
  if (line.size() < 5 || !(line[0] >= 'A' && line[0] <= 'Z') || line[4] != '-') return false;
  for (int i = 1; i < 4; ++i)
    if (!((line[i] >= 'A' && line[i] <= 'Z') || IsDigit(line[i]) || line[i] == ' ')) return false;
  return true;
}

bool IsXmlStart(std::string_view text) {
  return text.starts_with("<?xml") || text.starts_with("<!DOCTYPE") ||
         text.starts_with("<PubmedArticleSet");
}

// The lines of the start, one by one: a line ends at a carriage return or a
// line feed; Ctrl-Z ends the input. The last line may be cut off by the end
// of the start.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    if (done_ || text_.empty()) return false;
    std::size_t end = 0;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n' &&
           text_[end] != TextReader::kEndOfFile)
      ++end;
    line = text_.substr(0, end);
    if (end < text_.size() && text_[end] == TextReader::kEndOfFile) done_ = true;
    std::size_t next = end;
    if (next < text_.size() && text_[next] == '\r') {
      ++next;
      if (next < text_.size() && text_[next] == '\n') ++next;
    } else if (next < text_.size() && text_[next] == '\n') {
      ++next;
    }
    text_.remove_prefix(next);
    return true;
  }
  std::string_view Rest() const { return text_; }

 private:
  std::string_view text_;
  bool done_ = false;
};

}  // namespace

bool IsRecordNumberLine(std::string_view line) {
  line = TrimBlanks(line);
  // "<12. >": the brackets off, the blanks inside them with them.
  if (line.size() >= 2 && line.front() == '<' && line.back() == '>')
    line = TrimBlanks(line.substr(1, line.size() - 2));
  if (line.size() < 2 || line.back() != '.') return false;
  line.remove_suffix(1);
  return std::all_of(line.begin(), line.end(), IsDigit);
}

std::string_view InputKindName(InputKind kind) {
  for (const KindNames& k : kKinds)
    if (k.kind == kind) return k.name;
  return kKinds[0].name;
}

std::optional<InputKind> InputKindOfName(std::string_view name) {
  for (const KindNames& k : kKinds)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

std::optional<InputKind> InputKindOfWord(std::string_view word) {
  for (const KindNames& k : kKinds) {
    if (k.word.size() == word.size() &&
        std::equal(word.begin(), word.end(), k.word.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        }))
      return k.kind;
  }
  return std::nullopt;
}

Detection DetectInputKind(std::string_view start, bool whole) {
  start = start.substr(0, kDetectBytes);
  const std::string_view file = start;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  Lines lines(start);
  std::string_view line;
  bool numbers = false;  // a record number is text of the file
  // The first line that is neither blank nor a record number.
  for (;;) {
    const std::string_view before = lines.Rest();
    if (!lines.Next(line)) {
      // Nothing but blanks, so far as the start goes.
      return {InputKind::kMedline, whole && !numbers};
    }
    if (TrimBlanks(line).empty()) continue;
    if (IsRecordNumberLine(line)) {
      numbers = true;
      continue;
    }
    if (IsXmlStart(before.substr(static_cast<std::size_t>(line.data() - before.data())))) {
      const std::string_view head = file.substr(0, kXmlNameBytes);
      if (head.find("PubmedArticle") != std::string_view::npos) return {InputKind::kPubmedXml};
      return {InputKind::kMedline};
    }
    break;
  }
  if (IsRisStart(line)) return {InputKind::kRis};
  if (IsWebOfScienceStart(line)) return {InputKind::kWebOfScience};
  if (IsEndnoteStart(line)) return {InputKind::kEndnote};
  // BibTeX: the first line that is no comment begins an entry. Text
  // before it that holds no tag line is a comment to BibTeX too (Scopus
  // writes "Scopus" and "EXPORT DATE: ..." first).
  for (;;) {
    if (IsBibtexEntry(line)) return {InputKind::kBibtex};
    if (IsTagLine(line)) return {InputKind::kMedline};
    if (!lines.Next(line)) return {InputKind::kMedline};
  }
}

Detection DetectFileKind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  TextReader reader(kDetectBytes);
  if (!reader.Open(path).ok()) return {};
  try {
    const Detection d = DetectInputKind(reader);
    reader.Close();
    return d;
  } catch (const IoError&) {
    return {};
  }
}

Detection DetectInputKind(TextReader& reader) {
  if (reader.AtEnd()) return {InputKind::kMedline, true};
  const std::string_view start = reader.Buffered();
  // A first load shorter than the detection window is the whole input
  // for a file (for a pipe it is what came first).
  return DetectInputKind(start, start.size() < kDetectBytes);
}

}  // namespace refshift
