// Padding and text routines of the user interface. Texts are at most 255
// characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace refshift {

std::string RepeatChar(int count, char ch);
std::string PadRight(std::string_view text, int width, char ch);
std::string PadCentre(std::string_view text, int width, char ch);
// mode "L", "R", "B" or "A" (either case).
std::string StripChar(std::string_view mode, char ch, std::string_view text);
// A path in at most width characters: a longer one loses its start to
// "...", and what is kept begins at a "/" where one is left, so that only
// whole names show (in 26: ".../search-2026/pubmed.txt"). A last name that
// alone is too long keeps its end.
std::string ElideStart(std::string_view path, int width);

}  // namespace refshift
