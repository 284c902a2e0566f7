// Doubly linked lists of byte payloads that remember a current node, so that
// a display asking for neighbouring items one after another never walks far.
// StringList holds one line of text per node (the text browser); the
// directory entries of the file picker live in FileEntryList
// (ui/file_entry_list.h).
//
// Memory: a node and its payload are one block carved from the list's own
// arena, a range of address space that the list reserves once and makes
// usable in growing steps (large steps use huge pages where the system
// offers them), freed all at once by ClearList. A node costs its 16-byte
// header plus its payload rounded up to 4 bytes (at least 8 bytes of room),
// with no per-block allocator overhead: a line of 60 characters takes 76
// bytes. The links between nodes are 32-bit distances, which is what keeps
// the header small; they reach across the arena's 8 GiB, the most one list
// can hold (beyond it AddItem reports no memory for a node).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace refshift {

// Flag bits of a node.
constexpr int TagFlag = 0;  // item marked by the user
constexpr int DirFlag = 1;  // entry is a directory

struct ItemNode;

// A reference from one node to another, read and assigned like a node
// pointer. It holds the distance from itself to the node in 4-byte steps (0:
// none), so it means something only where it stands: it cannot be copied,
// only converted to a pointer.
class NodeLink {
 public:
  NodeLink() = default;
  NodeLink(const NodeLink&) = delete;
  NodeLink& operator=(const NodeLink&) = delete;

  NodeLink& operator=(ItemNode* node) {
    Set(node);
    return *this;
  }
  operator ItemNode*() const { return Get(); }
  ItemNode* operator->() const { return Get(); }

  ItemNode* Get() const {
    if (steps_ == 0) return nullptr;
    return reinterpret_cast<ItemNode*>(reinterpret_cast<std::uintptr_t>(this) +
                                       static_cast<std::uintptr_t>(std::intptr_t{steps_} * 4));
  }
  void Set(ItemNode* node) {
    steps_ = node == nullptr ? 0
                             : static_cast<std::int32_t>((reinterpret_cast<std::intptr_t>(node) -
                                                          reinterpret_cast<std::intptr_t>(this)) /
                                                         4);
  }

 private:
  std::int32_t steps_ = 0;
};

struct ItemNode {
  NodeLink next;           // following node; none at the end
  NodeLink prev;           // preceding node; none at the start
  std::int32_t size = 0;   // bytes in the payload; 0 when there is none
  std::uint8_t flags = 0;  // bits 0-7

  // Where the payload lives: in the node's own block (right after this
  // header) or, after an exchange of payloads of different sizes, in a
  // separate block whose address the node's block holds.
  enum : std::uint8_t { kInline = 0, kSeparate = 1 };
  std::uint8_t storage = kInline;

  // The payload's bytes, aligned to 4; nullptr when size is 0.
  unsigned char* Payload() { return const_cast<unsigned char*>(std::as_const(*this).Payload()); }
  const unsigned char* Payload() const {
    if (size <= 0) return nullptr;
    const auto* room = reinterpret_cast<const unsigned char*>(this + 1);
    if (storage == kInline) return room;
    const unsigned char* block;
    std::memcpy(&block, room, sizeof block);
    return block;
  }
  bool HasPayload() const { return size > 0; }
  std::string_view PayloadView() const {
    const unsigned char* p = Payload();
    if (p == nullptr) return {};
    return std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(size));
  }
};

class ItemList {
 public:
  ItemList();
  // Destroy: ClearList, then release the list.
  virtual ~ItemList();
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  // Operations a derived list replaces.
  // True when node a, which stands before node b, must come after it for
  // the list's sort key and the given direction. The plain list never
  // reorders.
  virtual bool CompareNodes(const ItemNode* a, const ItemNode* b, bool ascending);
  // Exchanges the payloads and the flags of the two nodes; the nodes stay
  // where they are.
  virtual void SwapNodes(ItemNode* a, ItemNode* b);
  // The text a display shows for the node; empty for the plain list.
  virtual std::string NodeText(const ItemNode* node, int from, int to);

  // Status of AddItem.
  enum : int { kAdded = 0, kNoNodeMemory = 1, kNoPayloadMemory = 2 };
  // Inserts a node after the current node; the new node becomes current.
  int AddItem(const void* bytes, std::int32_t size);

  std::int32_t ItemCount() const { return count_; }
  std::int32_t LongestItem() const { return longest_; }
  // Node number n counted from 1; nullptr outside 1..count. Walks from the
  // nearest of the first, last and current nodes; does not move current.
  ItemNode* NodeAt(std::int32_t n) const;
  // Records node as the current node with position n.
  void MarkCurrent(ItemNode* node, std::int32_t n) {
    current_ = node;
    position_ = n;
  }
  // False (and ignored) for bit numbers outside 0-7 or a missing node.
  bool FlagBit(const ItemNode* node, int bit) const;
  void SetFlagBit(ItemNode* node, int bit, bool value);
  void SortList(int key, bool ascending);
  // Frees every node and payload; the sort state and longest size remain.
  void ClearList();

  ItemNode* First() const { return first_; }
  ItemNode* Last() const { return last_; }
  ItemNode* Current() const { return current_; }
  std::int32_t Position() const { return position_; }
  int SortKey() const { return sortKey_; }
  bool Ascending() const { return ascending_; }
  bool Sorted() const { return sorted_; }

  // Bytes the list holds from the system for its nodes and payloads (the
  // usable part of its arena).
  std::size_t ReservedBytes() const { return committed_; }

  // Test hook: after `after` more AddItem calls that succeed, every AddItem
  // of any list acts as if memory ran out, with status 1 (no node) or 2 (no
  // payload). Status 0 switches the simulation off.
  static void SimulateNoMemory(int after, int status);

 protected:
  // Appends items after the last node, with the effect of AddItem for each
  // in turn, for as long as read(bytes, size) gives one (true) and AddItem
  // would give status 0; gives that status, or the first other one, at
  // which it stops (as AddItem leaves the list). Every item given must be
  // followed by kReadSlack readable bytes, so that it can be copied in whole
  // 32-byte blocks. For filling a list fast: the list's counts stay in
  // registers and each item is one header and one copy.
  static constexpr std::size_t kReadSlack = 32;
  template <typename Read>
  int AppendItems(Read&& read);

  void SetSorted(bool sorted) { sorted_ = sorted; }
  // Exchanges payloads of any sizes (new exactly sized blocks when the
  // sizes differ) and the flag bytes.
  void ExchangePayloads(ItemNode* a, ItemNode* b);

 private:
  // A block of at least `bytes` (a multiple of 4) from the arena; nullptr
  // when no memory can be had.
  void* Allocate(std::size_t bytes) {
    if (bytes <= committed_ - used_) {
      void* p = base_ + used_;
      used_ += bytes;
      return p;
    }
    return Grow(bytes);
  }
  void* Grow(std::size_t bytes);
  void FreeAll();
  // Stores the state that AppendItems kept in registers.
  void EndAppend(char* free, ItemNode* last, std::int32_t count, std::int32_t longest) {
    used_ = static_cast<std::size_t>(free - base_);
    last_ = current_ = last;
    count_ = position_ = count;
    longest_ = longest;
  }

  // Block bytes of a node with a payload of the given size.
  static std::size_t BlockBytes(std::size_t size) {
    return sizeof(ItemNode) + ((std::max(size, kMinPayloadRoom) + 3) & ~std::size_t{3});
  }
  // A node's block always has room for the address of a separate payload.
  static constexpr std::size_t kMinPayloadRoom = sizeof(void*);

  // Simulated lack of memory (the test hook).
  static inline int simulatedAfter_ = 0;
  static inline int simulatedStatus_ = 0;

  ItemNode* first_ = nullptr;
  ItemNode* last_ = nullptr;
  ItemNode* current_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t position_ = 0;
  std::uint8_t sortKey_ = 0;
  bool ascending_ = true;
  bool sorted_ = true;
  std::int32_t longest_ = 0;

  // Arena: span_ bytes of address space from base_, of which the first
  // committed_ are usable and the first used_ handed out.
  char* base_ = nullptr;
  std::size_t span_ = 0;
  std::size_t committed_ = 0;
  std::size_t used_ = 0;
  std::int32_t separate_ = 0;  // nodes whose payload lives in its own block
};

// Characters from..to of a line, as a StringList's NodeText gives them: a
// negative from or to counts as 0; both 0, or from > to, mean 1 to 255; at
// most 255 characters; empty when from lies past the line's end.
std::string LineSlice(std::string_view line, int from, int to);

class StringList : public ItemList {
 public:
  // AddItem with the text's characters and its length.
  int AddString(std::string_view text) {
    return AddItem(text.data(), static_cast<std::int32_t>(text.size()));
  }

  // AddString for every text that read(text) gives (true) until it gives
  // none or a status other than 0, which is returned. Every text must be
  // followed by kReadSlack readable bytes. Fast while the list is filled
  // from its end (the current node is the last one).
  using ItemList::kReadSlack;
  template <typename Read>
  int AddStrings(Read&& read) {
    return AppendItems([&read](const void*& bytes, std::size_t& size) {
      std::string_view text;
      if (!read(text)) return false;
      bytes = text.data();
      size = text.size();
      return true;
    });
  }

  // Characters from..to of the line (at most 255): negative bounds count as
  // 0; both 0 or from > to mean 1..255; a span of more than 255 is cut.
  std::string NodeText(const ItemNode* node, int from, int to) override;
  bool CompareNodes(const ItemNode* a, const ItemNode* b, bool ascending) override;
  void SwapNodes(ItemNode* a, ItemNode* b) override;
};

template <typename Read>
int ItemList::AppendItems(Read&& read) {
  // Items too large for the block copy, the first node, a current node
  // other than the last and a simulated shortage go through AddItem.
  constexpr std::size_t kLargestCopied = 256;
  constexpr std::size_t kFastRoom = sizeof(ItemNode) + kLargestCopied;
  const void* bytes;
  std::size_t size;
  while (current_ == nullptr || current_ != last_ || simulatedStatus_ != 0) {
    if (!read(bytes, size)) return kAdded;
    const int status = AddItem(bytes, static_cast<std::int32_t>(size));
    if (status != kAdded) return status;
  }
  ItemNode* last = last_;
  std::int32_t count = count_;
  std::int32_t longest = longest_;
  char* free = base_ + used_;
  const char* limit = base_ + committed_;
  try {
    while (read(bytes, size)) {
      if (size > kLargestCopied || static_cast<std::size_t>(limit - free) < kFastRoom) {
        EndAppend(free, last, count, longest);
        const int status = AddItem(bytes, static_cast<std::int32_t>(size));
        if (status != kAdded) return status;
        last = last_;
        count = count_;
        longest = longest_;
        free = base_ + used_;
        limit = base_ + committed_;
        continue;
      }
      const auto n = static_cast<std::int32_t>(size);
      auto* node = new (free) ItemNode;
      node->prev = last;
      node->size = n;
      last->next = node;
      auto* room = reinterpret_cast<unsigned char*>(node + 1);
      const auto* from = static_cast<const unsigned char*>(bytes);
      for (std::size_t i = 0; i < size; i += 32) std::memcpy(room + i, from + i, 32);
      free += BlockBytes(size);
      last = node;
      ++count;
      longest = std::max(longest, n);
    }
  } catch (...) {
    EndAppend(free, last, count, longest);  // what read() threw leaves a whole list
    throw;
  }
  EndAppend(free, last, count, longest);
  return kAdded;
}

}  // namespace refshift
