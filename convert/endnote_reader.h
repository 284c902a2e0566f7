// The reader of EndNote tagged downloads (.enw, refer): lines "%X text",
// where X is one character; a record starts at "%0" and ends at a blank
// line; untagged lines continue the field before them.
#pragma once

#include "convert/citation_reader.h"
#include "convert/field_buffers.h"

namespace refshift {

class EndnoteReader final : public LineCitationReader {
 public:
  explicit EndnoteReader(Sink sink) : LineCitationReader(std::move(sink)) {}
  void Finish() override;
  bool BetweenRecords() const override { return !any_ && !field_.IsOpen(); }

 protected:
  void Line(std::string_view line, bool cut) override;

 private:
  void TakeField();
  void EndRecord();

  Citation citation_;
  FieldBuffer field_;
  char tag_ = 0;  // of the open field
  bool any_ = false;
};

}  // namespace refshift
