// The reader of Web of Science downloads (plain text and .ciw, Zoological
// Record too): two-letter tags, a blank and the text; continuation lines
// indented by three blanks; records from "PT " to "ER"; "FN", "VR" and "EF"
// around them.
#pragma once

#include "convert/citation_reader.h"
#include "convert/field_buffers.h"

namespace refshift {

class WosReader final : public LineCitationReader {
 public:
  explicit WosReader(Sink sink) : LineCitationReader(std::move(sink)) {}
  void Finish() override;
  bool BetweenRecords() const override { return !inRecord_ && !field_.IsOpen(); }

 protected:
  void Line(std::string_view line, bool cut) override;

 private:
  void TakeField();
  void EndRecord();

  Citation citation_;
  FieldBuffer field_;
  unsigned tag_ = 0;  // of the open field (TagCode)
  bool inRecord_ = false;
  bool any_ = false;
  // The authors from AF, which stand in for AU's when AU is missing.
  std::vector<std::string> fullNames_;
  // The article number (AR), the pages of a record without BP and EP.
  std::string article_;
};

}  // namespace refshift
