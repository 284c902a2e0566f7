// The RIS reader on any input: records that lose their ER, tags and continuation lines cut
// anywhere, bytes that are no UTF-8.
#include "convert/ris_reader.h"
#include "fuzz/citation_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return refshift::fuzz::FuzzCitationReader<refshift::RisReader>(data, size);
}
