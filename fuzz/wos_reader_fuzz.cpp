// The Web of Science reader on any input: records without ER or EF, continuation lines without a
// tag before them, bytes that are no UTF-8.
#include "convert/wos_reader.h"
#include "fuzz/citation_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return refshift::fuzz::FuzzCitationReader<refshift::WosReader>(data, size);
}
