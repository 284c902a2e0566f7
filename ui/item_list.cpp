#include "ui/item_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace refshift {

namespace {

// Arena chunks are 1 MiB; blocks above a sixteenth of that get a chunk of
// their own so that a chunk never wastes more than that at its end.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kOwnChunkAbove = kChunkBytes / 16;
// A node's block always has room for the address of a separate payload.
constexpr std::size_t kMinPayloadRoom = sizeof(void*);

constexpr std::size_t RoundUp8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

std::size_t BlockBytes(std::int32_t size) {
  const std::size_t payload = size > 0 ? static_cast<std::size_t>(size) : 0;
  return sizeof(ItemNode) + RoundUp8(std::max(payload, kMinPayloadRoom));
}

// Simulated lack of memory (test hook).
int gFailAfter = 0;
int gFailStatus = 0;

int SimulatedFailure() {
  if (gFailStatus == 0) return 0;
  if (gFailAfter > 0) {
    --gFailAfter;
    return 0;
  }
  return gFailStatus;
}

// The bytes of a node's block after its header.
unsigned char* Room(ItemNode* node) { return reinterpret_cast<unsigned char*>(node + 1); }
const unsigned char* Room(const ItemNode* node) {
  return reinterpret_cast<const unsigned char*>(node + 1);
}

unsigned char* SeparateBlock(const ItemNode* node) {
  unsigned char* block;
  std::memcpy(&block, Room(node), sizeof block);
  return block;
}

}  // namespace

static_assert(sizeof(ItemNode) == 24, "a node header is three words");

struct ItemList::Chunk {
  Chunk* next;
  std::size_t bytes;  // usable bytes after this header
};

// --- ItemNode -------------------------------------------------------------

unsigned char* ItemNode::Payload() {
  if (size <= 0) return nullptr;
  if (storage == kSeparate) return SeparateBlock(this);
  return Room(this);
}

const unsigned char* ItemNode::Payload() const {
  if (size <= 0) return nullptr;
  if (storage == kSeparate) return SeparateBlock(this);
  return Room(this);
}

std::string_view ItemNode::PayloadView() const {
  const unsigned char* p = Payload();
  if (p == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(size));
}

// --- ItemList -------------------------------------------------------------

ItemList::ItemList() = default;

ItemList::~ItemList() { ClearList(); }

void ItemList::SimulateNoMemory(int after, int status) {
  gFailAfter = after > 0 ? after : 0;
  gFailStatus = (status == kNoNodeMemory || status == kNoPayloadMemory) ? status : 0;
}

bool ItemList::CompareNodes(const ItemNode*, const ItemNode*, bool) { return false; }

void ItemList::SwapNodes(ItemNode* a, ItemNode* b) { ExchangePayloads(a, b); }

std::string ItemList::NodeText(const ItemNode*, int, int) { return {}; }

void* ItemList::Allocate(std::size_t bytes) {
  bytes = RoundUp8(bytes);
  if (bytes <= freeLeft_) {
    void* p = free_;
    free_ += bytes;
    freeLeft_ -= bytes;
    return p;
  }
  auto ownChunk = [&]() -> void* {
    void* raw = std::malloc(sizeof(Chunk) + bytes);
    if (raw == nullptr) return nullptr;
    Chunk* c = static_cast<Chunk*>(raw);
    c->bytes = bytes;
    // Kept behind the newest chunk so that its free room stays in use.
    if (chunks_ != nullptr) {
      c->next = chunks_->next;
      chunks_->next = c;
    } else {
      c->next = nullptr;
      chunks_ = c;
    }
    reserved_ += sizeof(Chunk) + bytes;
    return c + 1;
  };
  if (bytes > kOwnChunkAbove) return ownChunk();
  void* raw = std::malloc(kChunkBytes);
  if (raw == nullptr) return ownChunk();
  Chunk* c = static_cast<Chunk*>(raw);
  c->bytes = kChunkBytes - sizeof(Chunk);
  c->next = chunks_;
  chunks_ = c;
  reserved_ += kChunkBytes;
  free_ = reinterpret_cast<char*>(c + 1) + bytes;
  freeLeft_ = c->bytes - bytes;
  return c + 1;
}

int ItemList::AddItem(const void* bytes, std::int32_t size) {
  if (size < 0) size = 0;
  const int simulated = SimulatedFailure();
  if (simulated == kNoNodeMemory) return kNoNodeMemory;

  void* block = nullptr;
  bool withPayload = size > 0 && simulated == 0;
  if (withPayload) block = Allocate(BlockBytes(size));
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
    node->prev = current_;
    node->next = current_->next;
    if (current_->next != nullptr) {
      current_->next->prev = node;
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

void ItemList::MarkCurrent(ItemNode* node, std::int32_t n) {
  current_ = node;
  position_ = n;
}

void ItemList::CopyPayload(const ItemNode* node, void* destination) const {
  if (node == nullptr) return;
  const unsigned char* p = node->Payload();
  if (p != nullptr) std::memcpy(destination, p, static_cast<std::size_t>(node->size));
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
  std::int32_t gap = count_ / 2;
  while (gap > 0) {
    bool swapped = false;
    ItemNode* a = first_;
    ItemNode* b = NodeAt(1 + gap);
    for (std::int32_t i = 0; i < count_ - gap; ++i) {
      if (CompareNodes(a, b, ascending)) {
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
    for (ItemNode* n = first_; n != nullptr; n = n->next) {
      if (n->storage == ItemNode::kSeparate) std::free(SeparateBlock(n));
    }
    separate_ = 0;
  }
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    std::free(chunks_);
    chunks_ = next;
  }
  free_ = nullptr;
  freeLeft_ = 0;
  reserved_ = 0;
}

void ItemList::ClearList() {
  FreeAll();
  first_ = last_ = current_ = nullptr;
  count_ = 0;
  position_ = 0;
}

void ItemList::ExchangePayloads(ItemNode* a, ItemNode* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  std::swap(a->flags, b->flags);
  if (a->size == b->size) {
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
    if (a->storage != ItemNode::kSeparate) std::free(fromA);
    std::swap(a->flags, b->flags);
    throw;
  }
  auto give = [this](ItemNode* n, unsigned char* block, std::int32_t size) {
    const bool wasSeparate = n->storage == ItemNode::kSeparate && n->size > 0;
    n->size = size;
    if (block == nullptr) {
      n->storage = ItemNode::kInline;
      if (wasSeparate) --separate_;
      return;
    }
    n->storage = ItemNode::kSeparate;
    std::memcpy(Room(n), &block, sizeof block);
    if (!wasSeparate) ++separate_;
  };
  const std::int32_t sizeA = a->size;
  const std::int32_t sizeB = b->size;
  give(a, fromB, sizeB);
  give(b, fromA, sizeA);
}

// --- StringList -------------------------------------------------------------

int StringList::AddString(std::string_view text) {
  return AddItem(text.data(), static_cast<std::int32_t>(text.size()));
}

std::string StringList::NodeText(const ItemNode* node, int from, int to) {
  if (from < 0) from = 0;
  if (to < 0) to = 0;
  if ((from == 0 && to == 0) || from > to) {
    from = 1;
    to = 255;
  } else if (to - from > 254) {
    to = from + 254;
  }
  if (node == nullptr || !node->HasPayload() || from > node->size) return {};
  if (to > node->size) to = node->size;
  if (from == 0) from = 1;
  return std::string(node->PayloadView().substr(static_cast<std::size_t>(from - 1),
                                                static_cast<std::size_t>(to - from + 1)));
}

bool StringList::CompareNodes(const ItemNode* a, const ItemNode* b, bool ascending) {
  const std::string x = NodeText(a, 1, 255);
  const std::string y = NodeText(b, 1, 255);
  return ascending ? x > y : y > x;
}

void StringList::SwapNodes(ItemNode* a, ItemNode* b) { ExchangePayloads(a, b); }

}  // namespace refshift
