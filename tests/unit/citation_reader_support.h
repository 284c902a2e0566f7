// For the tests of the citation readers: a citation as one line of its
// fields, and a text handed to a reader as the conversion hands a file over.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "convert/citation_reader.h"

namespace refshift {

// A citation as one line of its non-empty fields: "AU=Li W; Dou Z | TI=...".
inline std::string Describe(const Citation& c) {
  std::string s;
  const auto field = [&s](std::string_view tag, std::string_view text) {
    if (text.empty()) return;
    if (!s.empty()) s += " | ";
    s += tag;
    s += '=';
    s += text;
  };
  const auto list = [](const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& i : items) joined += (joined.empty() ? "" : "; ") + i;
    return joined;
  };
  field("AU", list(c.authors));
  field("TI", c.title);
  field("JO", c.journal);
  field("PY", c.year);
  field("MO", c.month);
  field("VL", c.volume);
  field("IS", c.issue);
  field("PG", c.pages);
  field("EP", c.lastPage);
  field("KW", list(c.keywords));
  field("AB", c.abstract);
  if (c.shortened) field("SHORTENED", "yes");
  return s;
}

// Hands the text over as lines (at "\n"), each in pieces of at most piece
// bytes and ended with LineEnd (the last one too), then Finish.
inline void FeedText(CitationReader& reader, std::string_view text, std::size_t piece) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    for (std::string_view line = text.substr(0, end); !line.empty();
         line.remove_prefix(std::min(piece, line.size())))
      reader.Piece(line.substr(0, piece));
    reader.LineEnd();
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  reader.Finish();
}

}  // namespace refshift
