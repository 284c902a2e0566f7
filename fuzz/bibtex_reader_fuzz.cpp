// The BibTeX reader on any input: unclosed entries, braces and quotes,
// markup cut off anywhere, bytes that are no UTF-8.
#include "convert/bibtex_reader.h"
#include "fuzz/citation_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return refshift::fuzz::FuzzCitationReader<refshift::BibtexReader>(data, size);
}
