// Doubly linked lists of byte payloads that remember a current node, so that
// a display asking for neighbouring items one after another never walks far.
// StringList holds one line of text per node (the text browser); the
// directory entries of the file picker live in FileEntryList
// (ui/file_entry_list.h).
//
// Memory: a node and its payload are one block carved from the list's own
// arena (large chunks, freed all at once by ClearList), so a node costs its
// 24-byte header plus its payload rounded up to 8 bytes, with no per-block
// allocator overhead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace refshift {

// Flag bits of a node.
constexpr int TagFlag = 0;  // item marked by the user
constexpr int DirFlag = 1;  // entry is a directory

struct ItemNode {
  ItemNode* next = nullptr;  // none at the end
  ItemNode* prev = nullptr;  // none at the start
  std::int32_t size = 0;     // bytes in the payload; 0 when there is none
  std::uint8_t flags = 0;    // bits 0-7

  // The payload's bytes; nullptr when size is 0.
  unsigned char* Payload();
  const unsigned char* Payload() const;
  bool HasPayload() const { return size > 0; }
  std::string_view PayloadView() const;

  // Where the payload lives: in the node's own block (right after this
  // header) or, after an exchange of payloads of different sizes, in a
  // separate block whose address the node's block holds.
  enum : std::uint8_t { kInline = 0, kSeparate = 1 };
  std::uint8_t storage = kInline;
};

class ItemList {
 public:
  ItemList();
  // Destroy: ClearList, then release the list.
  virtual ~ItemList();
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  // Virtual operations, in slot order.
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
  void MarkCurrent(ItemNode* node, std::int32_t n);
  // Copies the payload's bytes to destination when the node has a payload.
  void CopyPayload(const ItemNode* node, void* destination) const;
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

  // Bytes the list holds from the system for its nodes and payloads.
  std::size_t ReservedBytes() const { return reserved_; }

  // Test hook: after `after` more AddItem calls that succeed, every AddItem
  // of any list acts as if memory ran out, with status 1 (no node) or 2 (no
  // payload). Status 0 switches the simulation off.
  static void SimulateNoMemory(int after, int status);

 protected:
  void SetSorted(bool sorted) { sorted_ = sorted; }
  // Exchanges payloads of any sizes (new exactly sized blocks when the
  // sizes differ) and the flag bytes.
  void ExchangePayloads(ItemNode* a, ItemNode* b);

 private:
  void* Allocate(std::size_t bytes);
  void FreeAll();

  ItemNode* first_ = nullptr;
  ItemNode* last_ = nullptr;
  ItemNode* current_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t position_ = 0;
  std::uint8_t sortKey_ = 0;
  bool ascending_ = true;
  bool sorted_ = true;
  std::int32_t longest_ = 0;

  // Arena: a chain of chunks; blocks are carved from the newest one.
  struct Chunk;
  Chunk* chunks_ = nullptr;
  char* free_ = nullptr;
  std::size_t freeLeft_ = 0;
  std::size_t reserved_ = 0;
  std::int32_t separate_ = 0;  // nodes whose payload lives in its own block
};

class StringList : public ItemList {
 public:
  // AddItem with the text's characters and its length.
  int AddString(std::string_view text);

  // Characters from..to of the line (at most 255): negative bounds count as
  // 0; both 0 or from > to mean 1..255; a span of more than 255 is cut.
  std::string NodeText(const ItemNode* node, int from, int to) override;
  bool CompareNodes(const ItemNode* a, const ItemNode* b, bool ascending) override;
  void SwapNodes(ItemNode* a, ItemNode* b) override;
};

}  // namespace refshift
