// The reader of RIS downloads (Scopus, Embase, Ovid, EBSCO, Cochrane, Zotero,
// Mendeley): tagged lines "XX  - text", records from "TY  - " to "ER  - ".
#pragma once

#include "convert/citation_reader.h"
#include "convert/field_buffers.h"

namespace refshift {

class RisReader final : public LineCitationReader {
 public:
  // What the text of a tag goes into.
  enum class Field {
    kNone,
    kAuthors,
    kKeywords,
    kTitle,
    kAbstract,
    kNotes,
    kDate,
    kVolume,
    kIssue,
    kStartPage,
    kEndPage,
    kJournal
  };

  explicit RisReader(Sink sink) : LineCitationReader(std::move(sink)) {}
  void Finish() override;
  bool BetweenRecords() const override { return !inRecord_ && !field_.IsOpen(); }

 protected:
  void Line(std::string_view line, bool cut) override;

 private:
  // The field that is open goes into the citation.
  void TakeField();
  // The citation goes to the sink when it holds anything, and is emptied.
  void EndRecord();

  Citation citation_;
  FieldBuffer field_;
  Field role_ = Field::kNone;  // of the open field
  int journalRank_ = 0;
  bool inRecord_ = false;  // a record's first tag was seen and its ER not yet
  bool any_ = false;       // the record holds a field that is converted
  // The abstract from AB, and the one from N2 that stands in for it.
  std::string abstract_;
  std::string notes_;
};

}  // namespace refshift
