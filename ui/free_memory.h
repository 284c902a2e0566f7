// How much memory the user interface may still claim for windows, screen
// copies and menu items. Memory is not expected to run short on the
// machines the program runs on, so the amount is a large constant; tests set
// a small one to walk the shortage paths (the two-tone signal of a move or
// resize, the fatal message of a window that cannot save what it covers).
#pragma once

#include <cstdint>

namespace refshift {

// Bytes that one saved screen cell costs (a character and an attribute).
constexpr std::int64_t kCellBytes = 2;

std::int64_t FreeMemory();
// True when at least bytes are free.
bool MemoryFor(std::int64_t bytes);
// Pretends that only bytes are free; a negative value ends the pretence.
void SetFreeMemoryForTesting(std::int64_t bytes);

}  // namespace refshift
