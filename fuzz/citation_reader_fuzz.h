// What every fuzz target of a citation reader does: the input is split into
// lines at carriage returns and line feeds, as the conversion reads them,
// and each line is handed over in pieces whose size the first byte picks, so
// that values, tags and tokens straddle pieces. A reader may give up with
// InputFormatError; otherwise every citation it hands over must keep to the
// limits of what a reader keeps, hold valid UTF-8 only, and fill a record in
// both encodings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "convert/citation.h"
#include "convert/citation_reader.h"
#include "convert/import_record.h"
#include "platform/text_encoding.h"

namespace refshift::fuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// A reader keeps at most limit bytes of a field as the download wrote it;
// read as Windows-1252, each byte may take up to three in UTF-8.
inline void CheckText(std::string_view text, std::size_t limit) {
  Check(text.size() <= 3 * limit);
  Check(IsValidUtf8(text));
}

inline void CheckCitation(const Citation& c) {
  Check(c.authors.size() <= kKeptNames && c.keywords.size() <= kKeptNames);
  for (const std::string& a : c.authors) CheckText(a, kKeptFieldBytes);
  for (const std::string& k : c.keywords) CheckText(k, kKeptFieldBytes);
  CheckText(c.abstract, kKeptAbstractBytes);
  for (const std::string* s :
       {&c.title, &c.journal, &c.year, &c.month, &c.volume, &c.issue, &c.pages, &c.lastPage})
    CheckText(*s, kKeptFieldBytes);
  for (bool keepBytes : {false, true}) {
    ImportRecord record;
    FillRecord(record, c, keepBytes);
  }
}

template <typename Reader>
int FuzzCitationReader(const std::uint8_t* data, std::size_t size) {
  const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  Reader reader([](Citation& c) { CheckCitation(c); });
  try {
    while (!rest.empty()) {
      const std::size_t end = rest.find_first_of("\r\n");
      std::string_view line = rest.substr(0, end);
      for (; !line.empty(); line.remove_prefix(std::min(piece, line.size())))
        reader.Piece(line.substr(0, piece));
      if (end == std::string_view::npos) break;
      reader.LineEnd();
      const bool pair = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
      rest.remove_prefix(end + (pair ? 2 : 1));
    }
    reader.Finish();
  } catch (const InputFormatError& e) {
    Check(!e.message.empty());
  }
  return 0;
}

}  // namespace refshift::fuzz
