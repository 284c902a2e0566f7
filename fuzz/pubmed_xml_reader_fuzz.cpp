// The PubMed XML reader on any input: broken and hostile XML is refused
// with a message, never read past its limits.
#include "convert/pubmed_xml_reader.h"
#include "fuzz/citation_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return refshift::fuzz::FuzzCitationReader<refshift::PubmedXmlReader>(data, size);
}
