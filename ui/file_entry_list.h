// The directory entries that the file picker offers: a list of FileEntry
// records filled from a directory search for space-separated wildcard masks,
// sortable by discovery, name, extension, size and time, with the one-line
// description of an entry.
//
// The search is this system's own (POSIX directories): a mask word may carry
// a path ("dir/*.TXT" searches dir), names are matched under the DOS
// wildcard rules without regard to case, and the DOS attribute bits are
// derived from the file: a name beginning with "." is hidden, a file the
// user may not write is read-only, every regular file has the archive bit,
// nothing is a system file or a volume label. Only regular files (after
// following symbolic links) are ever listed, and directories only when the
// directory bit is searched for; directories, sorted before the files under
// every key, are never read-only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "ui/item_list.h"

namespace refshift {

// Sort keys of a FileEntryList.
enum SortKey : int {
  OrderFound = 0,
  OrderName = 1,
  OrderExtension = 2,
  OrderSize = 3,
  OrderTime = 4,
};

// DOS attribute bits.
namespace attr {
constexpr std::uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolume = 0x08,
                       kDirectory = 0x10, kArchive = 0x20;
}  // namespace attr

struct FileEntry {
  std::string name;             // the whole name, however long
  std::uint8_t attributes = 0;  // DOS attribute bits
  std::uint32_t time = 0;       // packed DOS date and time
  std::int64_t size = 0;        // bytes
  std::int32_t found = 0;       // discovery number

  bool operator==(const FileEntry&) const = default;
};

// The entry of a search that found nothing: name "No Files", all else 0.
FileEntry NoFilesEntry();

// Packed DOS date and time (bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours,
// 16-20 day, 21-24 month, 25-31 years since 1980) of a moment in local time;
// moments before 1980 or after 2107 are clamped to those years' ends.
std::uint32_t PackDosTime(std::time_t moment);

// The name part and extension by which names are matched and sorted: what
// stands before the last "." and what follows it ("." and ".." have empty
// ones; a name without "." has no extension).
void SplitName(std::string_view name, std::string_view& namePart, std::string_view& extension);

// The DOS wildcard rules: "*" matches the rest of its part, "?" any one
// character, letters match without regard to case.
bool MaskMatches(std::string_view mask, std::string_view name);

class FileEntryList : public ItemList {
 public:
  FileEntryList();

  // Stores the masks ("*.*" when empty) and the attribute set.
  void SetSearch(std::string_view masks, std::uint16_t attributes);
  const std::string& SearchMasks() const { return masks_; }
  std::uint16_t SearchAttributes() const { return attributes_; }
  // The directory that mask words without a path of their own, or with a
  // relative one, are searched in; empty for the current directory.
  // Stored with "/" appended.
  void SetFolder(std::string_view folder);
  const std::string& Folder() const { return folder_; }
  // Refills the list from the directory search. With the directory bit in
  // the attribute set, every directory of the searched places comes first,
  // whatever the masks ("." never, ".." except in the root), then the files
  // that match. "No Files" stands after them when no file matched.
  void ReadDirectory();
  // Adds a ".." folder entry (for a folder that could not be read); the
  // list is no longer taken as sorted.
  void AddParentEntry();
  // Whether the node holds the entry of a search that found no file.
  bool IsNoFilesEntry(const ItemNode* node) const;
  // Why the search found nothing when a directory could not be read (the
  // errno), or 0; the "No Files" entry's line then gives the reason.
  int ReadError() const { return readError_; }
  // Empties the list to the "No Files" entry of a directory that cannot be
  // read for the reason err.
  void MarkUnreadable(int err);

  // Copy of entry n; an empty entry when there is none.
  FileEntry EntryAt(std::int32_t n) const;
  FileEntry EntryOf(const ItemNode* node) const;
  // The one-line description of the entry. The name is padded to 12
  // columns; with a nameWidth it takes that many (at least 12), and a
  // longer one is cut and ends in a "~".
  std::string EntryLine(const ItemNode* node, int nameWidth = 0) const;
  // Adds one entry after the current node (status of AddItem).
  int AddEntry(const FileEntry& entry);

  bool CompareNodes(const ItemNode* a, const ItemNode* b, bool ascending) override;
  // All entries have the same size: exchanged in place with their flags.
  void SwapNodes(ItemNode* a, ItemNode* b) override;
  // The entry's name as it is on disk (in the locale's encoding), to open
  // the file by.
  std::string RealName(const ItemNode* node) const;
  // The entry's name as it is shown (decoded from the locale's encoding into
  // CP437: in a UTF-8 locale the two bytes of an e with an acute accent
  // show as that one character),
  // which the masks and the sort keys look at; from and to are ignored.
  std::string NodeText(const ItemNode* node, int from, int to) override;

 private:
  void SearchPass(std::uint16_t attributes, bool directoryPass);

  std::string masks_ = "*.*";
  std::string folder_;
  std::uint16_t attributes_ = attr::kReadOnly | attr::kArchive;
  int readError_ = 0;
  int passError_ = 0;  // the first directory of the search that failed
};

}  // namespace refshift
