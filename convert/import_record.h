// The pending import record and the record writer.
//
// An import file is a DOS text file of records. Each record starts with a
// line "**" and holds one line per filled field: a tag ("A1: ", "T1: ", ...)
// and the field's content. One more "**" line ends the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/bounded_string.h"

namespace refshift {

constexpr std::size_t kAbstractFields = 10;

// Abstract text carried from one field to the next: never more than the
// fields hold and one line besides, so that a fixed buffer does. The text
// starts where its tail was kept (KeepTail moves nothing), and kSlack
// readable bytes follow it, for copies of a fixed width.
class AbstractCarry {
 public:
  static constexpr std::size_t kRoom = (kAbstractFields + 1) * 256;
  static constexpr std::size_t kSlack = 128;
  std::string_view view() const { return std::string_view(text_ + begin_, size_); }
  bool empty() const { return size_ == 0; }
  void Clear() {
    begin_ = 0;
    size_ = 0;
  }
  // Makes text the carried text (text may view this one).
  void Assign(std::string_view text);
  // Assign for a text that is no view of this one and that 16 readable
  // bytes follow: it is copied 16 bytes at a time.
  void AssignWide(std::string_view text) {
    const std::size_t n = text.size() < kRoom ? text.size() : kRoom;
    for (std::size_t k = 0; k < n; k += 16) std::memcpy(text_ + k, text.data() + k, 16);
    begin_ = 0;
    size_ = n;
  }
  // Makes tail, the end of the carried text (a view of it, or an empty view
  // of anything), the carried text.
  void KeepTail(std::string_view tail) {
    if (tail.empty()) {
      Clear();
      return;
    }
    begin_ = static_cast<std::size_t>(tail.data() - text_);
    size_ = tail.size();
  }
  // Joins text on after one blank (to text alone when nothing is carried);
  // gives what did not fit.
  std::string_view Join(std::string_view text);

 private:
  std::size_t begin_ = 0;  // at most kRoom
  std::size_t size_ = 0;
  char text_[2 * kRoom + kSlack] = {};
};

struct ImportRecord {
  BoundedString<70> a1;   // authors, while they fit
  BoundedString<70> a2;   // authors that did not fit into A1
  BoundedString<255> t1;  // title line
  BoundedString<255> t2;  // first title continuation
  BoundedString<255> t3;  // second title continuation
  BoundedString<255> pb;  // source, first piece
  BoundedString<255> p2;  // source, second piece
  BoundedString<255> de;  // subject headings, each after a blank
  // The abstract line and its continuations: N1 to N9, then N0.
  std::array<BoundedString<255>, kAbstractFields> n;

  // Parser state of the record.
  BoundedString<255> sourceRest;  // the source text that did not fit into PB
  // The source line's text and its continuation lines, joined by blanks:
  // PB and P2 are its first two pieces.
  BoundedString<255> sourceText;
  // The title's continuation lines after the first, joined by blanks: T3 is
  // its first piece.
  BoundedString<255> titleText;
  bool titleLineSeen = false;
  bool titleLine2Seen = false;
  bool titleLine3Seen = false;
  std::array<bool, kAbstractFields> abstractLineTaken{};  // one for each of N1..N9, N0
  bool abstractClosed = false;
  // The abstract text that did not fit into the fields taken so far: the
  // next continuation line is joined to it, and what is left when the record
  // is written or a subject heading comes fills the free fields.
  AbstractCarry carried;
  // A non-blank character of the text that went to the record was not
  // written: a field was full, a line was longer than the fields or than the
  // line that is read. FlushRecord counts such records.
  bool shortened = false;

  // The tag written before abstract field i (0 is "N1: ", 9 is "N0: ").
  static std::string_view AbstractTag(std::size_t i);
};

// Empties every field and SourceRest and clears every flag.
void ClearRecord(ImportRecord& record);

// The width of an abstract field and of the source's two pieces.
inline constexpr std::size_t kNoteWidth = 70;

// Marks the record shortened when lost, text that is not written, holds a
// character other than a blank (a record already marked is not searched).
inline void NoteLost(ImportRecord& record, std::string_view lost) {
  if (!record.shortened && lost.find_first_not_of(' ') != std::string_view::npos)
    record.shortened = true;
}

// Appends a blank and text to joined (text alone when joined is empty); what
// does not fit marks the record shortened.
void JoinText(ImportRecord& record, BoundedString<255>& joined, std::string_view text);

// Fills the free abstract fields, from the first one that is free, with one
// whole abstract text: each takes the first WrapSplit piece at kNoteWidth of
// what is left of it. Text that is left when N0 is taken is not written and
// marks the record shortened. Closes the abstract.
void FillAbstract(ImportRecord& record, std::string_view text);

// True when the record holds an author, a title, a source or a subject
// heading (A1, T1, PB or DE not empty): the record can be written.
inline bool HasKeyField(const ImportRecord& r) {
  return !r.a1.empty() || !r.t1.empty() || !r.pb.empty() || !r.de.empty();
}

}  // namespace refshift
