// The reader of PubMed XML, as E-utilities' efetch returns it: a
// PubmedArticleSet of PubmedArticle (and PubmedBookArticle) elements, parsed
// with expat.
//
// Each article gives a citation as MEDLINE's lines would: the authors from
// LastName and Initials (or CollectiveName), the title from ArticleTitle, the
// abstract from its AbstractText parts ("LABEL: text", joined with a blank),
// the MeSH headings as MEDLINE's MH lines write them ("*Kidney/blood
// supply/*physiology"), the source from ISOAbbreviation (or Title), PubDate,
// Volume, Issue and MedlinePgn. Inline elements (<i>, <sup>) keep their text.
//
// No entity is ever fetched or expanded from outside the document: a
// document that declares entities is refused, as are one that nests deeper
// than any PubMed record and a single tag, comment or other piece too large
// to hold. The reader's memory stays bounded whatever the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "convert/citation_reader.h"

namespace refshift {

class PubmedXmlReader : public CitationReader {
 public:
  explicit PubmedXmlReader(Sink sink);
  ~PubmedXmlReader() override;
  void Piece(std::string_view bytes) override;
  void LineEnd() override;
  void Finish() override;

  // What the parser works on: the names of the elements it looks at.
  struct Parse;

 private:
  void Put(std::string_view bytes);
  // Parses what is staged (the last time when final), handing over each
  // citation read; throws InputFormatError when the XML cannot be read on.
  void ParseStaged(bool final);
  // What stopped the parser, and where.
  std::string Failure() const;

  std::unique_ptr<Parse> parse_;
  char* staged_ = nullptr;  // the parser's buffer being filled
  std::size_t used_ = 0;
  bool begun_ = false;              // a byte other than a blank or line end was put
  std::uint64_t skippedLines_ = 0;  // line ends passed over before it
};

}  // namespace refshift
