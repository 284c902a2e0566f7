/*
 * Keeps a doubly linked list whose nodes lie in one reserved span of address space. Grow reserves
 * the span at first need and makes it usable step by step; AddItem links each new node behind the
 * current one. Sorting exchanges payloads and leaves the nodes in place, and payloads of unequal
 * size then move to heap blocks whose addresses are kept in the nodes. FreeAll must therefore free
 * those blocks before it unmaps the span, which ends the life of all nodes at once.
 */
#include "ui/item_list.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/io_result.h"

namespace refshift {

namespace {

// The arena's address space: as much as the links reach (a signed 32-bit
// count of 4-byte steps spans 8 GiB), less when the system gives less.
constexpr std::size_t kLinkReach =
    static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{8} << 30, SIZE_MAX / 2 + 1));
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Steps in which the arena is made usable: doubling from 64 KiB, so that a
// short list holds little, up to 8 MiB; 2 MiB multiples from 2 MiB on, so
// that every huge page of the usable part lies wholly inside it.
constexpr std::size_t kFirstStep = std::size_t{64} << 10;
constexpr std::size_t kLargestStep = std::size_t{8} << 20;

// The next multiple of grain, or n itself when it is one: 70000 with a grain of 65536 gives
// 131072.
constexpr std::size_t RoundUp(std::size_t n, std::size_t grain) {
  return (n + grain - 1) / grain * grain;
}

std::size_t PageSize() {
  static const std::size_t page = [] {
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
  }();
  return page;
}

// Address space that a limit on it leaves to this process; SIZE_MAX when
// there is no limit.
std::size_t AddressSpaceLeft() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  std::size_t inUse = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    unsigned long pages = 0;
    // The first number in statm is the size of the process's address space in pages. If it cannot
    // be read, inUse stays 0 and the whole limit counts as left.
    if (std::fscanf(statm, "%lu", &pages) == 1) inUse = pages * PageSize();
    IgnoreResult(std::fclose(statm), "nothing was written through it");
  }
  const auto cap = static_cast<std::size_t>(limit.rlim_cur);
  return cap > inUse ? cap - inUse : 0;
}

// Reserves address space without memory behind it: span bytes, aligned to a
// huge page when that large. Under a limit on the address space it takes at
// most three quarters of what is left, for the rest of the program needs
// some; it falls back to smaller spans when the system refuses. nullptr
// when not even 64 KiB is had.
char* ReserveSpan(std::size_t& span) {
  std::size_t want = kLinkReach;
  const std::size_t left = AddressSpaceLeft();
  if (left != SIZE_MAX) {
    const std::size_t share = left / 4 * 3;
    want = std::min(want, share / kFirstStep * kFirstStep);
    // Gives up one huge page so that the slack added below still fits the share: a share of 100
    // MiB gives 98 MiB and 2 MiB of slack.
    if (want >= 2 * kHugePage) want = want / kHugePage * kHugePage - kHugePage;
  }
  // Each refusal halves the wish, kept to multiples of 64 KiB; the loop ends once it falls below
  // one such step.
  for (; want >= kFirstStep; want = want / 2 / kFirstStep * kFirstStep) {
    const std::size_t slack = want >= kHugePage ? kHugePage : 0;
    // PROT_NONE makes the span unusable until Grow opens a part of it with mprotect.
    void* raw = ::mmap(nullptr, want + slack, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) continue;
    char* start = static_cast<char*>(raw);
    char* base = start;
    if (slack > 0) {
      // One extra huge page guarantees an aligned start within the mapping. The ends before base
      // and after base + want are then given back, so exactly want bytes stay mapped and FreeAll
      // can unmap them with span_ alone.
      base = reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
      // munmap of a part of a mapping just made fails only for bad arguments.
      if (base > start)
        IgnoreResult(::munmap(start, static_cast<std::size_t>(base - start)), "a valid range");
      char* end = base + want;
      char* rawEnd = start + want + slack;
      if (rawEnd > end)
        IgnoreResult(::munmap(end, static_cast<std::size_t>(rawEnd - end)), "a valid range");
#ifdef MADV_HUGEPAGE
      IgnoreResult(::madvise(base, want, MADV_HUGEPAGE), "a hint; refused where not offered");
#endif
    }
    span = want;
    return base;
  }
  return nullptr;
}

// The bytes of a node's block after its header.
unsigned char* Room(ItemNode* node) { return reinterpret_cast<unsigned char*>(node + 1); }
const unsigned char* Room(const ItemNode* node) {
  return reinterpret_cast<const unsigned char*>(node + 1);
}

unsigned char* SeparateBlock(const ItemNode* node) {
  unsigned char* block;
  // Copied bytewise because a node is aligned to 4 bytes only, which may be too little for reading
  // a pointer directly. The result means something only for a node marked kSeparate with a size
  // above zero.
  std::memcpy(&block, Room(node), sizeof block);
  return block;
}

}  // namespace

static_assert(sizeof(ItemNode) == 16 && alignof(ItemNode) == 4,
              "a node header is four 32-bit words");

// --- ItemList -------------------------------------------------------------

ItemList::ItemList() = default;

ItemList::~ItemList() { ClearList(); }

void ItemList::SimulateNoMemory(int after, int status) {
  // The first after calls of AddItem go through as usual; every later one meets the simulated
  // shortage until this is called again. A status that is neither of the two codes switches it
  // off.
  simulatedAfter_ = after > 0 ? after : 0;
  simulatedStatus_ = (status == kNoNodeMemory || status == kNoPayloadMemory) ? status : 0;
}

// True means that a, the earlier node, must change places with b. This default never asks for a
// swap, so sorting leaves the order as it is.
bool ItemList::CompareNodes(const ItemNode*, const ItemNode*, bool) { return false; }

void ItemList::SwapNodes(ItemNode* a, ItemNode* b) { ExchangePayloads(a, b); }

std::string ItemList::NodeText(const ItemNode*, int, int) { return {}; }

void* ItemList::Grow(std::size_t bytes) {
  if (base_ == nullptr) {
    base_ = ReserveSpan(span_);
    if (base_ == nullptr) return nullptr;
  }
  // Compared by subtraction, since used_ + bytes could overflow for a huge request.
  if (bytes > span_ - used_) return nullptr;
  const std::size_t need = used_ + bytes;
  // The step equals what is already usable, within its bounds: 64 KiB grows to 128 KiB, then 256
  // KiB, but 16 MiB only to 24 MiB.
  const std::size_t step = std::clamp(committed_, kFirstStep, kLargestStep);
  std::size_t target = std::max(need, committed_ + step);
  target = std::min(RoundUp(target, target >= kHugePage ? kHugePage : kFirstStep), span_);
  auto commit = [this](std::size_t upTo) {
    // mprotect needs a start on a page boundary, which the rounding of every target preserves. A
    // refusal leaves committed_ unchanged, so the smaller request can be tried from the same
    // place.
    if (::mprotect(base_ + committed_, upTo - committed_, PROT_READ | PROT_WRITE) != 0) {
      return false;
    }
    committed_ = upTo;
    return true;
  };
  // When the full step is refused, just what this block needs.
  if (!commit(target) && !commit(std::min(RoundUp(need, PageSize()), span_))) return nullptr;
  void* p = base_ + used_;
  used_ = need;
  return p;
}

int ItemList::AddItem(const void* bytes, std::int32_t size) {
  if (size < 0) size = 0;
  int simulated = simulatedStatus_;
  if (simulated != 0 && simulatedAfter_ > 0) {
    --simulatedAfter_;
    simulated = 0;
  }
  if (simulated == kNoNodeMemory) return kNoNodeMemory;

  void* block = nullptr;
  bool withPayload = size > 0 && simulated == 0;
  if (withPayload) block = Allocate(BlockBytes(static_cast<std::size_t>(size)));
  // Without room for the payload the node is still added, empty. kNoPayloadMemory thus means that
  // the list has grown by one, kNoNodeMemory that it is unchanged.
  if (block == nullptr) {
    withPayload = false;
    block = Allocate(BlockBytes(0));
    if (block == nullptr) return kNoNodeMemory;
  }

  ItemNode* node = new (block) ItemNode;
  if (first_ == nullptr) {
    first_ = last_ = node;
    position_ = 1;
  } else {
    // Inserts behind the current node, not at the end: with node 2 of 3 current, the new one
    // becomes number 3 and the old third number 4. This relies on current_ being set whenever the
    // list has a node.
    node->prev = current_;
    ItemNode* after = current_->next;
    if (after != nullptr) {
      node->next = after;
      after->prev = node;
    } else {
      last_ = node;
    }
    current_->next = node;
    ++position_;
  }
  current_ = node;
  ++count_;

  if (size > 0 && !withPayload) return kNoPayloadMemory;
  if (size > 0) {
    std::memcpy(Room(node), bytes, static_cast<std::size_t>(size));
    node->size = size;
    longest_ = std::max(longest_, size);
  }
  return kAdded;
}

// Walks from whichever of first, last and current is nearest: for n = 60 of 100 with the current
// node at 50, ten steps instead of 59 or 40. position_ must match current_ for this to be right.
// The current node is not moved.
ItemNode* ItemList::NodeAt(std::int32_t n) const {
  if (n < 1 || n > count_) return nullptr;
  ItemNode* node = first_;
  std::int32_t at = 1;
  std::int32_t distance = n - 1;
  if (count_ - n < distance) {
    node = last_;
    at = count_;
    distance = count_ - n;
  }
  if (current_ != nullptr) {
    const std::int32_t fromCurrent = n > position_ ? n - position_ : position_ - n;
    if (fromCurrent < distance) {
      node = current_;
      at = position_;
    }
  }
  for (; at < n; ++at) node = node->next;
  for (; at > n; --at) node = node->prev;
  return node;
}

bool ItemList::FlagBit(const ItemNode* node, int bit) const {
  if (node == nullptr || bit < 0 || bit > 7) return false;
  return (node->flags >> bit) & 1u;
}

void ItemList::SetFlagBit(ItemNode* node, int bit, bool value) {
  if (node == nullptr || bit < 0 || bit > 7) return;
  const auto mask = static_cast<std::uint8_t>(1u << bit);
  if (value) {
    node->flags = static_cast<std::uint8_t>(node->flags | mask);
  } else {
    node->flags = static_cast<std::uint8_t>(node->flags & ~mask);
  }
}

void ItemList::SortList(int key, bool ascending) {
  if (key == sortKey_ && ascending == ascending_ && sorted_) return;
  if (count_ < 2) {
    sorted_ = true;
    return;
  }
  sortKey_ = static_cast<std::uint8_t>(key);
  ascending_ = ascending;
  // Passes at one gap repeat until one of them swaps nothing, then the gap is halved: 10 nodes use
  // gaps 5, 2 and 1. CompareNodes must answer false for equal nodes, or a pass would swap them for
  // ever.
  std::int32_t gap = count_ / 2;
  while (gap > 0) {
    bool swapped = false;
    ItemNode* a = first_;
    ItemNode* b = NodeAt(1 + gap);
    for (std::int32_t i = 0; i < count_ - gap; ++i) {
      if (CompareNodes(a, b, ascending)) {
        // Must exchange contents, not links: a and b go on as places in the list, gap nodes apart.
        SwapNodes(a, b);
        swapped = true;
      }
      a = a->next;
      b = b->next;
    }
    if (!swapped) gap /= 2;
  }
  sorted_ = true;
}

void ItemList::FreeAll() {
  if (separate_ > 0) {
    // The walk reads nodes inside the span, so it has to finish before munmap.
    for (ItemNode* n = first_; n != nullptr; n = n->next) {
      if (n->storage == ItemNode::kSeparate && n->size > 0) std::free(SeparateBlock(n));
    }
    separate_ = 0;
  }
  if (base_ != nullptr)
    IgnoreResult(::munmap(base_, span_), "the whole mapping made: a valid range");
  // With base_ null again, the next Grow reserves a fresh span.
  base_ = nullptr;
  span_ = committed_ = used_ = 0;
}

void ItemList::ClearList() {
  // Comes before the links are reset, because FreeAll walks from first_. Any ItemNode pointer a
  // caller still holds is invalid afterwards.
  FreeAll();
  first_ = last_ = current_ = nullptr;
  count_ = 0;
  position_ = 0;
}

void ItemList::ExchangePayloads(ItemNode* a, ItemNode* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  std::swap(a->flags, b->flags);
  if (a->size == b->size) {
    // Equal sizes are swapped in place and need no memory, so this path cannot throw.
    if (a->size > 0) std::swap_ranges(a->Payload(), a->Payload() + a->size, b->Payload());
    return;
  }
  // Sizes differ: each payload moves into a block of its own, exactly sized
  // (a payload already in a block of its own moves with it).
  auto take = [](ItemNode* n) -> unsigned char* {
    if (n->size <= 0) return nullptr;
    if (n->storage == ItemNode::kSeparate) return SeparateBlock(n);
    auto* copy = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(n->size)));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, Room(n), static_cast<std::size_t>(n->size));
    return copy;
  };
  unsigned char* fromA = nullptr;
  unsigned char* fromB = nullptr;
  try {
    fromA = take(a);
    fromB = take(b);
  } catch (...) {
    // Only a copy made by take is freed; a block that a already owned is still its payload. With
    // the flags swapped back, both nodes are as they were before the call.
    if (a->storage != ItemNode::kSeparate) std::free(fromA);
    std::swap(a->flags, b->flags);
    throw;
  }
  auto give = [this](ItemNode* n, unsigned char* block, std::int32_t size) {
    // Read before size and storage change, so that separate_ stays the number of nodes owning a
    // block.
    const bool wasSeparate = n->storage == ItemNode::kSeparate && n->size > 0;
    n->size = size;
    if (block == nullptr) {
      n->storage = ItemNode::kInline;
      if (wasSeparate) --separate_;
      return;
    }
    n->storage = ItemNode::kSeparate;
    // The address goes into the node's own room, so even a node added without a payload needs
    // space for a pointer behind its header.
    std::memcpy(Room(n), &block, sizeof block);
    if (!wasSeparate) ++separate_;
  };
  // Both sizes are kept first, because the first give overwrites a->size.
  const std::int32_t sizeA = a->size;
  const std::int32_t sizeB = b->size;
  give(a, fromB, sizeB);
  give(b, fromA, sizeA);
}

// --- StringList -------------------------------------------------------------

std::string LineSlice(std::string_view line, int from, int to) {
  if (from < 0) from = 0;
  if (to < 0) to = 0;
  // Positions count from 1 and include both ends: 2 to 4 of "abcdef" is "bcd". Both zero, or from
  // beyond to, asks for the first 255 characters.
  if ((from == 0 && to == 0) || from > to) {
    from = 1;
    to = 255;
  } else if (to - from > 254) {
    to = from + 254;
  }
  if (static_cast<std::size_t>(from) > line.size()) return {};
  if (static_cast<std::size_t>(to) > line.size()) to = static_cast<int>(line.size());
  if (from == 0) from = 1;
  return std::string(
      line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
}

std::string StringList::NodeText(const ItemNode* node, int from, int to) {
  if (node == nullptr || !node->HasPayload()) return {};
  return LineSlice(node->PayloadView(), from, to);
}

bool StringList::CompareNodes(const ItemNode* a, const ItemNode* b, bool ascending) {
  const std::string x = NodeText(a, 1, 255);
  const std::string y = NodeText(b, 1, 255);
  // Strict in both directions, so equal texts never swap and SortList comes to an end. Lines that
  // differ only after character 255 count as equal.
  return ascending ? x > y : y > x;
}

void StringList::SwapNodes(ItemNode* a, ItemNode* b) { ExchangePayloads(a, b); }

}  // namespace refshift
