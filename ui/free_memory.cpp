/*
 * Measures requests against one program-wide figure: 2^40 bytes, or the forced amount while that
 * is zero or more.
 */
#include "ui/free_memory.h"

namespace refshift {

namespace {

constexpr std::int64_t kPlenty = std::int64_t{1} << 40;
std::int64_t g_forced = -1;

}  // namespace

std::int64_t FreeMemory() { return g_forced >= 0 ? g_forced : kPlenty; }

bool MemoryFor(std::int64_t bytes) { return FreeMemory() >= bytes; }

void SetFreeMemoryForTesting(std::int64_t bytes) { g_forced = bytes < 0 ? -1 : bytes; }

}  // namespace refshift
