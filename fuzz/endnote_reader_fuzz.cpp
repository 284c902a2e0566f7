// The EndNote reader on any input: records run together, tags without text, bytes that are no
// UTF-8.
#include "convert/endnote_reader.h"
#include "fuzz/citation_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return refshift::fuzz::FuzzCitationReader<refshift::EndnoteReader>(data, size);
}
