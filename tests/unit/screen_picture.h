// A region of the headless display as a picture that a test compares as one
// string, so that a failure shows the screen instead of one cell.
//
// Each row of the region gives a line of its characters (CP437, as their
// UTF-8 glyphs) and, under it, a line of its attributes, one letter a cell
// from a legend. An attribute the legend lacks shows as '?', and a last line
// names those attributes ("? 31 79"). With an empty legend the picture has
// the character lines only. The picture starts with a line end, so that the
// expected picture can be a raw string literal whose rows start on their own
// lines:
//
//   EXPECT_EQ(ScreenPicture({20, 13, 63, 15}, {{'t', 30}, {'i', 31}}), R"(
//   ▀▀▀▀ Main Menu ▀▀▀▀
//   iiiitttttttttttiiii
//   )");
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/cell_display.h"
#include "platform/text_encoding.h"
#include "tests/unit/test_backend.h"

namespace refshift {

// The cells from column left to right, row top to bottom (1-based, inclusive).
struct ScreenRegion {
  int left = 1, top = 1, right = kDisplayColumns, bottom = kDisplayRows;
};

// Letter for each attribute a picture names.
using AttrLegend = std::map<char, Attr>;

inline std::string ScreenPicture(const ScreenRegion& region, const AttrLegend& legend = {}) {
  std::map<Attr, char> letters;
  for (const auto& [letter, attr] : legend) letters[attr] = letter;
  std::set<int> unknown;
  std::string out = "\n";
  for (int row = region.top; row <= region.bottom; ++row) {
    std::string chars, attrs;
    for (int column = region.left; column <= region.right; ++column) {
      const Cell& cell = ShownDisplay().At(column, row);
      chars.push_back(static_cast<char>(cell.ch));
      const auto it = letters.find(cell.attr);
      if (it == letters.end()) unknown.insert(cell.attr);
      attrs.push_back(it == letters.end() ? '?' : it->second);
    }
    out += Cp437ToUtf8(chars, false) + "\n";
    if (!legend.empty()) out += attrs + "\n";
  }
  if (!legend.empty() && !unknown.empty()) {
    out += "?";
    for (int attr : unknown) out += " " + std::to_string(attr);
    out += "\n";
  }
  return out;
}

}  // namespace refshift
