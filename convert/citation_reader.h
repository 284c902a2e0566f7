// The interface of the readers of the downloads other than MEDLINE: the
// conversion hands a reader the input line by line, in pieces, and the
// reader hands back each citation it has read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/citation.h"

namespace refshift {

// Input that a reader cannot go on with (XML that is not well formed, say):
// the conversion ends with the message and the line it was met in, and no
// import file is written.
struct InputFormatError {
  std::string message;
};

class CitationReader {
 public:
  // Called with each citation read; the reader may reuse it afterwards.
  using Sink = std::function<void(Citation&)>;

  explicit CitationReader(Sink sink) : sink_(std::move(sink)) {}
  virtual ~CitationReader() = default;
  CitationReader(const CitationReader&) = delete;
  CitationReader& operator=(const CitationReader&) = delete;

  // The bytes of the current line, without its line end, as the input's
  // buffer holds them: a long line comes in several pieces (however long it
  // is), an empty line in none. A byte-order mark that starts the input is
  // not handed over.
  virtual void Piece(std::string_view bytes) = 0;
  // The current line has ended (also the last line, without a line end).
  virtual void LineEnd() = 0;
  // The input is at its end: a citation still open is handed over when it
  // holds anything.
  virtual void Finish() = 0;
  // Whether the reader holds nothing of a record after the line just read:
  // what it reads from here on it reads as a new reader would (the
  // conversion in chunks starts a chunk's run with a new reader only there).
  virtual bool BetweenRecords() const { return false; }

 protected:
  void Deliver(Citation& citation) { sink_(citation); }

 private:
  Sink sink_;
};

// The most bytes of a line that a line reader is given: enough for a whole
// abstract on one line and its tag. The rest of a longer line is skipped.
inline constexpr std::size_t kKeptLineBytes = kKeptAbstractBytes + 64;

// A reader that works on whole lines: each line's first kKeptLineBytes
// bytes, and whether more of it was skipped.
class LineCitationReader : public CitationReader {
 public:
  using CitationReader::CitationReader;
  void Piece(std::string_view bytes) final;
  void LineEnd() final;
  // A whole line at once (its first kKeptLineBytes bytes; cut: more of it
  // was skipped), as Piece and LineEnd would give it; ascii: the line is
  // known to hold no byte above 127.
  void TakeLine(std::string_view line, bool cut, bool ascii = false) {
    lineIsAscii_ = ascii;
    Line(line, cut);
  }

 protected:
  virtual void Line(std::string_view line, bool cut) = 0;
  // Whether the line that Line is given is known to hold no byte above 127
  // (false: it may hold some).
  bool LineIsAscii() const { return lineIsAscii_; }

 private:
  std::string line_;
  bool cut_ = false;
  bool lineIsAscii_ = false;
};

// Gives a field the text of a tag when it has none yet (the first of
// several tags for it wins). The text is taken over: its storage and the
// field's are swapped.
inline void SetOnce(std::string& field, std::string& text) {
  if (field.empty()) field.swap(text);
}

// A two-character tag as one number, for a switch over tags.
constexpr unsigned TagCode(char a, char b) {
  return static_cast<unsigned>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
}
inline unsigned TagCode(std::string_view tag) {
  return tag.size() == 2 ? TagCode(tag[0], tag[1]) : 0;
}

// Adds each part of a text split at separator (";" for keywords, and
// for names listed in one line) that is not blank.
void AddEachPart(std::vector<std::string>& names, std::string_view text, char separator,
                 Citation& citation);

}  // namespace refshift
