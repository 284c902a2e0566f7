// Storage that the tagged readers (RIS, Web of Science, EndNote) keep from
// one citation to the next, so that reading a record allocates nothing once
// the first few are read: the bytes of the field being read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/citation.h"

namespace refshift {

// The text of one tagged field as its lines come: the bytes of its first
// line and of the lines that continue it, joined by line feeds and kept
// within a limit. A field that is not converted is opened with a limit of
// 0: its lines are passed over and nothing of it is kept. ascii: the text
// is known to hold no byte above 127 (the reader's line index found none),
// so it is not looked at for one.
class FieldBuffer {
 public:
  // A field starts (the one before is dropped if it was not taken).
  void Start(std::size_t limit, std::string_view text, bool cut, bool ascii = false) {
    open_ = true;
    limit_ = limit;
    cut_ = false;
    high_ = false;
    bytes_.clear();
    if (limit != 0) Add(text, cut, ascii);
  }
  // A line continues it.
  void Continue(std::string_view text, bool cut, bool ascii = false) {
    if (limit_ == 0) return;
    if (!bytes_.empty() && bytes_.size() < limit_) bytes_.push_back('\n');
    Add(text, cut, ascii);
  }
  bool IsOpen() const { return open_; }
  // Whether the field is one that is converted (opened with a limit).
  bool Keeps() const { return limit_ != 0; }
  // Closes a field without taking it.
  void Close() { open_ = false; }
  // The field's text decoded whole (DecodeFieldText), and the field closed;
  // a part of it that could not be kept marks the citation shortened. The
  // text stays valid until the next Start, and may be taken over (SetOnce).
  std::string& Take(Citation& citation);

 private:
  void Add(std::string_view text, bool cut, bool ascii);

  std::string bytes_;
  std::size_t limit_ = 0;
  bool cut_ = false;
  bool high_ = false;  // a byte above 127 was added
  bool open_ = false;
};

}  // namespace refshift
