// The reader of BibTeX, as Scopus, Google Scholar, Zotero and Mendeley export
// it: entries "@type{key, field = {...}, field = "...", field = 2020}" with
// braces nested in the values, @string definitions (joined with "#"),
// @comment and @preamble. TeX markup in the values is resolved into UTF-8.
//
// The reader takes the input as a stream of bytes and keeps only what the
// fields of a record can take, so that its memory stays the same whatever
// the input holds: a value that never ends, a line of a gigabyte. An entry
// that is never closed ends where the next entry begins on a line of its
// own, or at the end of the input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/citation_reader.h"

namespace refshift {

class BibtexReader : public CitationReader {
 public:
  explicit BibtexReader(Sink sink);
  void Piece(std::string_view bytes) override;
  void LineEnd() override;
  void Finish() override;
  // Between entries, with no @string defined so far (a macro is what a
  // reader carries from one entry to the next).
  bool BetweenRecords() const override {
    return state_ == State::kJunk && lineStart_ && macros_.empty();
  }

  // Entries that ended without their closing brace or parenthesis.
  std::int64_t UnclosedEntries() const { return unclosed_; }

  // The fields of an entry that a citation takes.
  enum Field : unsigned char {
    kAuthor,
    kTitle,
    kAbbrevSourceTitle,
    kJournal,
    kJournalTitle,
    kBookTitle,
    kYear,
    kMonth,
    kDate,
    kVolume,
    kNumber,
    kPages,
    kArticleNumber,
    kAuthorKeywords,
    kKeywords,
    kAbstract,
    kFieldCount,
    kOtherField = kFieldCount,  // a field that no citation takes
    kMacroValue,                // the value of an @string
  };

 private:
  enum class State : unsigned char {
    kJunk,         // between entries: text up to the next "@" is a comment
    kType,         // after "@": the entry type
    kAfterType,    // blanks, then "{" or "("
    kKey,          // the citation key
    kAfterKey,     // blanks after the key, then "," or "="
    kBeforeName,   // before a field name
    kName,         // a field name
    kAfterName,    // blanks, then "="
    kBeforeValue,  // blanks, then a value part
    kBraced,       // a value in braces
    kQuoted,       // a value in double quotes
    kBare,         // a number or the name of an @string
    kAfterValue,   // blanks, then "#", "," or the entry's end
    kSkipBody,     // the body of @comment or @preamble
  };
  enum class Kind : unsigned char { kEntry, kString, kSkipped };

  struct Macro {
    std::string name;  // lower case
    std::string value;
  };

  // Reads the bytes from p to end, of a piece that begins at begin.
  void Scan(const char* begin, const char* p, const char* end);
  bool InEntry() const;
  void StartEntry();
  void StartField(std::string_view name);
  void EndField();
  void EndEntry(bool closed);
  void EndBare();
  // Appends to the value being read, as far as its limit goes.
  void Put(const char* s, std::size_t n) {
    if (target_ == nullptr || n == 0) return;
    if (n <= limit_ - target_->size()) {
      target_->append(s, n);
      return;
    }
    PutRest(s, n);
  }
  // The part of Put that meets the limit.
  void PutRest(const char* s, std::size_t n);
  void PutByte(char c) { Put(&c, 1); }
  void DeliverEntry();
  // A field's value as UTF-8 (valid UTF-8 as it is, else read as
  // Windows-1252), and its text with the markup resolved: views valid until
  // the next call.
  std::string_view Utf8Of(Field f);
  std::string_view TextOf(Field f);

  State state_ = State::kJunk;
  Kind kind_ = Kind::kEntry;
  char closer_ = '}';
  int depth_ = 0;  // braces open in a value (or in a skipped body)
  bool lineStart_ = true;
  // The type, key, field name or bare word being read, in lower case: at
  // most its first 64 bytes (no field or macro has a longer name).
  class Token {
   public:
    static constexpr std::size_t kMax = 64;
    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {text_, size_}; }
    void AppendLower(const char* s, std::size_t n);
    // The run of word bytes at p (up to end), in lower case; gives where
    // it ends.
    const char* AppendWord(const char* p, const char* end);

   private:
    char text_[kMax];
    std::size_t size_ = 0;
  };
  Token token_;
  bool tokenCut_ = false;

  // The value being read goes into target_ (or nowhere), up to limit_ bytes.
  Field field_ = kOtherField;
  std::string* target_ = nullptr;
  std::size_t limit_ = 0;
  bool cut_ = false;  // text of the value beyond limit_ was dropped

  std::array<std::string, kFieldCount> raw_;
  std::array<bool, kFieldCount> seen_{};
  std::array<bool, kFieldCount> rawCut_{};
  std::array<bool, kFieldCount> rawHigh_{};    // holds a byte above 127
  std::array<bool, kFieldCount> rawMarkup_{};  // may hold TeX markup or a control byte
  bool high_ = false;
  bool markup_ = false;

  std::string macroName_;
  std::string macroValue_;
  std::vector<Macro> macros_;

  Citation citation_;
  std::string utf8_, tex_, journal_, pages_;
  std::vector<std::string_view> names_;
  std::int64_t unclosed_ = 0;
};

// --- The parts of a value, on their own for tests -----------------------------

// TeX markup resolved into UTF-8: accents ({\"o}, \'{e}, \c c, \v{s}), the
// letters \ss, \o, \ae, \l, \i and their kin, escaped signs (\&, \%, \_),
// named signs (\textendash, \S, \copyright), Greek letters, dashes (-- and
// ---), quotes (`` and ''), ties (~) and math shifts ($). Braces go; a
// command that names nothing here goes, and the text of its argument stays
// (\emph{word} gives word). Control bytes become blanks; blanks at both ends
// go (runs of blanks inside stay, as the record's fields take them as one).
std::string DecodeTex(std::string_view text);

// The names of an author field, split at " and " outside braces ("others",
// BibTeX's et al., left out).
std::vector<std::string_view> SplitBibtexNames(std::string_view field);
// The same into names (emptied first), whose storage is kept.
void SplitBibtexNamesInto(std::string_view field, std::vector<std::string_view>& names);

// Whether a name (from SplitBibtexNames) is "Last, First" with no markup,
// which BibtexNameAsWritten gives as it is.
bool IsPlainName(std::string_view name);

// One BibTeX name as "Last, First", decoded: "Smith, John" and "John Smith"
// both give "Smith, John", "Ludwig van Beethoven" gives "van Beethoven,
// Ludwig", "Smith, Jr., John" gives "Smith, John"; a name in braces
// ("{World Health Organization}") or of one word is kept as written.
std::string BibtexNameAsWritten(std::string_view name);

}  // namespace refshift
