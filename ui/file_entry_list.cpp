#include "ui/file_entry_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/text_encoding.h"

namespace refshift {

namespace {

// The payload of every node: all entries have the same size, so that a sort
// exchanges them in place. A name has at most 255 bytes on this system. The
// name is kept twice: as it is on disk (in the locale's encoding), to open
// the file by, and as it is shown (decoded into CP437), by which it is
// matched, sorted and drawn.
constexpr std::size_t kNameRoom = 255;
struct PackedEntry {
  std::int64_t size;
  std::int32_t found;
  std::uint32_t time;
  std::uint8_t attributes;
  std::uint8_t nameLength;
  std::uint8_t shownLength;
  char name[kNameRoom];
  char shown[kNameRoom];
};

const PackedEntry* Packed(const ItemNode* node) {
  if (node == nullptr || node->size != static_cast<std::int32_t>(sizeof(PackedEntry))) {
    return nullptr;
  }
  return reinterpret_cast<const PackedEntry*>(node->Payload());
}

std::string_view RealNameOf(const PackedEntry& e) { return std::string_view(e.name, e.nameLength); }
std::string_view NameOf(const PackedEntry& e) { return std::string_view(e.shown, e.shownLength); }

constexpr const char* kNoFilesName = "No Files";

bool IsNoFiles(const PackedEntry& e) { return e.found == 0 && NameOf(e) == kNoFilesName; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool PartMatches(std::string_view mask, std::string_view part) {
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '*') return true;
    if (i >= part.size()) return false;
    if (mask[i] != '?' && Upper(mask[i]) != Upper(part[i])) return false;
  }
  return part.size() == mask.size();
}

// Texts compared by character code over the shorter length, then by length.
int CompareText(std::string_view a, std::string_view b) { return a.compare(b); }

// A size in the eight columns of the entry line: in bytes while it has at
// most eight digits, else in whole KiB, MiB, GiB or TiB with the unit's
// letter (a first eight digits alone would read as a size ten or more
// times too small).
std::string SizeText(std::int64_t bytes) {
  std::string text = std::to_string(bytes);
  for (const char unit : {'K', 'M', 'G', 'T'}) {
    if (text.size() <= 8) break;
    bytes /= 1024;
    text = std::to_string(bytes) + unit;
  }
  return text;
}

// "Jan 01,2026 12:00a": month, day, year, hour, minute and a or p.
constexpr std::size_t kDateWidth = 18;

std::string TwoDigits(unsigned value, char pad) {
  std::string s = std::to_string(value);
  if (s.size() < 2) s.insert(s.begin(), 2 - s.size(), pad);
  return s;
}

}  // namespace

FileEntry NoFilesEntry() {
  FileEntry e;
  e.name = kNoFilesName;
  return e;
}

std::uint32_t PackDosTime(std::time_t moment) {
  std::tm t{};
  if (localtime_r(&moment, &t) == nullptr) return (1u << 21) | (1u << 16);  // 1 Jan 1980
  int year = t.tm_year + 1900;
  int month = t.tm_mon + 1, day = t.tm_mday, hour = t.tm_hour, minute = t.tm_min;
  int second = std::min(t.tm_sec, 59);
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  return (static_cast<std::uint32_t>(year - 1980) << 25) |
         (static_cast<std::uint32_t>(month) << 21) | (static_cast<std::uint32_t>(day) << 16) |
         (static_cast<std::uint32_t>(hour) << 11) | (static_cast<std::uint32_t>(minute) << 5) |
         static_cast<std::uint32_t>(second / 2);
}

void SplitName(std::string_view name, std::string_view& namePart, std::string_view& extension) {
  if (name == "." || name == "..") {
    namePart = {};
    extension = {};
    return;
  }
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    namePart = name;
    extension = {};
  } else {
    namePart = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
}

bool MaskMatches(std::string_view mask, std::string_view name) {
  std::string_view maskName, maskExt, nameName, nameExt;
  SplitName(mask, maskName, maskExt);
  SplitName(name, nameName, nameExt);
  return PartMatches(maskName, nameName) && PartMatches(maskExt, nameExt);
}

// --- FileEntryList ------------------------------------------------------------

FileEntryList::FileEntryList() = default;

void FileEntryList::SetSearch(std::string_view masks, std::uint16_t attributes) {
  masks_ = masks.empty() ? std::string("*.*") : std::string(masks);
  attributes_ = attributes;
}

int FileEntryList::AddEntry(const FileEntry& entry) {
  PackedEntry packed{};
  packed.size = entry.size;
  packed.found = entry.found;
  packed.time = entry.time;
  packed.attributes = entry.attributes;
  const std::size_t length = std::min(entry.name.size(), kNameRoom);
  packed.nameLength = static_cast<std::uint8_t>(length);
  std::memcpy(packed.name, entry.name.data(), length);
  const std::string shown = LocaleToCp437(std::string_view(entry.name).substr(0, length));
  const std::size_t shownLength = std::min(shown.size(), kNameRoom);
  packed.shownLength = static_cast<std::uint8_t>(shownLength);
  std::memcpy(packed.shown, shown.data(), shownLength);
  return AddItem(&packed, static_cast<std::int32_t>(sizeof packed));
}

FileEntry FileEntryList::EntryOf(const ItemNode* node) const {
  FileEntry e;
  const PackedEntry* p = Packed(node);
  if (p == nullptr) return e;
  e.name.assign(RealNameOf(*p));
  e.attributes = p->attributes;
  e.time = p->time;
  e.size = p->size;
  e.found = p->found;
  return e;
}

FileEntry FileEntryList::EntryAt(std::int32_t n) const { return EntryOf(NodeAt(n)); }

std::string FileEntryList::NodeText(const ItemNode* node, int, int) {
  const PackedEntry* p = Packed(node);
  return p == nullptr ? std::string() : std::string(NameOf(*p));
}

std::string FileEntryList::RealName(const ItemNode* node) const {
  const PackedEntry* p = Packed(node);
  return p == nullptr ? std::string() : std::string(RealNameOf(*p));
}

void FileEntryList::SwapNodes(ItemNode* a, ItemNode* b) { ExchangePayloads(a, b); }

bool FileEntryList::CompareNodes(const ItemNode* a, const ItemNode* b, bool ascending) {
  // Directories stand before the files under every key and direction.
  const bool aFolder = FlagBit(a, DirFlag), bFolder = FlagBit(b, DirFlag);
  if (aFolder != bFolder) return bFolder;
  const PackedEntry* x = Packed(ascending ? a : b);
  const PackedEntry* y = Packed(ascending ? b : a);
  if (x == nullptr || y == nullptr) return false;
  std::string_view xName, xExt, yName, yExt;
  SplitName(NameOf(*x), xName, xExt);
  SplitName(NameOf(*y), yName, yExt);
  switch (SortKey()) {
    case OrderFound:
      return x->found > y->found;
    case OrderName: {
      const int c = CompareText(xName, yName);
      return c != 0 ? c > 0 : CompareText(xExt, yExt) > 0;
    }
    case OrderExtension: {
      const int c = CompareText(xExt, yExt);
      return c != 0 ? c > 0 : CompareText(xName, yName) > 0;
    }
    case OrderSize:
      return x->size > y->size;
    case OrderTime:
      return static_cast<std::int32_t>(x->time) > static_cast<std::int32_t>(y->time);
    default:
      return false;
  }
}

void FileEntryList::SetFolder(std::string_view folder) {
  folder_ = std::string(folder);
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

void FileEntryList::SearchPass(std::uint16_t attributes, bool directoryPass) {
  std::vector<std::string> searched;  // the directory pass lists each directory once
  std::size_t at = 0;
  while (at < masks_.size()) {
    if (masks_[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(masks_.find(' ', at), masks_.size());
    const std::string_view word = std::string_view(masks_).substr(at, end - at);
    at = end;

    // A word may carry its own path: everything up to its last "/". A
    // relative one, like a word without a path, is taken in the folder.
    const std::size_t slash = word.rfind('/');
    std::string prefix(slash == std::string_view::npos ? std::string_view()
                                                       : word.substr(0, slash + 1));
    if (prefix.empty() || prefix[0] != '/') prefix.insert(0, folder_);
    const std::string_view mask = slash == std::string_view::npos ? word : word.substr(slash + 1);
    if (directoryPass) {
      if (std::find(searched.begin(), searched.end(), prefix) != searched.end()) continue;
      searched.push_back(prefix);
    }
    const std::string place = prefix.empty() ? std::string(".") : prefix;
    DIR* dir = opendir(place.c_str());
    if (dir == nullptr) {
      if (passError_ == 0) passError_ = errno;
      continue;
    }
    std::vector<std::string> names;
    while (const dirent* d = readdir(dir)) {
      // The masks select files; the directory pass takes every directory.
      if (directoryPass || MaskMatches(mask, LocaleToCp437(d->d_name)))
        names.emplace_back(d->d_name);
    }
    closedir(dir);
    // The search returns a directory's matching entries in name order.
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
      if (name == ".") continue;
      const std::string path = prefix + name;
      struct stat st;
      if (stat(path.c_str(), &st) != 0) {
        // A directory that may be read but not searched names its entries
        // and lets none of them be looked at.
        if (errno == EACCES && passError_ == 0) passError_ = EACCES;
        continue;
      }
      std::uint8_t bits;
      if (S_ISREG(st.st_mode)) {
        bits = attr::kArchive;
        if (access(path.c_str(), W_OK) != 0) bits |= attr::kReadOnly;
      } else if (S_ISDIR(st.st_mode)) {
        // Whether files can be made in a directory is not its read-only
        // bit: a directory of someone else's downloads is listed as well.
        bits = attr::kDirectory;
        // The root's ".." is the root itself.
        struct stat self;
        if (name == ".." && stat(place.c_str(), &self) == 0 && self.st_dev == st.st_dev &&
            self.st_ino == st.st_ino) {
          continue;
        }
      } else {
        continue;  // devices, pipes and sockets are never entries
      }
      if (name[0] == '.' && name != "..") bits |= attr::kHidden;
      // Ordinary files always; hidden entries and directories only when
      // their bits are searched for.
      if ((bits & attr::kHidden) && !(attributes & attr::kHidden)) continue;
      if ((bits & attr::kDirectory) && !(attributes & attr::kDirectory)) continue;
      if (directoryPass && bits != attr::kDirectory) continue;

      FileEntry e;
      e.name = name;
      e.attributes = bits;
      e.time = PackDosTime(st.st_mtime);
      e.size = st.st_size;
      e.found = ItemCount() + 1;
      const std::int32_t before = ItemCount();
      AddEntry(e);
      if (ItemCount() > before) SetFlagBit(Current(), DirFlag, directoryPass);
    }
  }
}

void FileEntryList::ReadDirectory() {
  if (ItemCount() > 0) ClearList();
  std::int32_t folders = 0;
  passError_ = 0;
  if (attributes_ & attr::kDirectory) {
    SearchPass(attr::kDirectory, true);
    folders = ItemCount();
    SearchPass(attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive, false);
  } else {
    SearchPass(attributes_, false);
  }
  // Nothing at all could be listed because a directory could not be read:
  // the reason is kept for the "No Files" entry.
  readError_ = ItemCount() == 0 ? passError_ : 0;
  // No file matched: the folders are listed, and "No Files" says so.
  if (ItemCount() == folders) AddEntry(NoFilesEntry());
  SetSorted(SortKey() == OrderFound && Ascending());
}

void FileEntryList::MarkUnreadable(int err) {
  if (ItemCount() > 0) ClearList();
  AddEntry(NoFilesEntry());
  readError_ = err;
  SetSorted(SortKey() == OrderFound && Ascending());
}

void FileEntryList::AddParentEntry() {
  FileEntry parent;
  parent.name = "..";
  parent.attributes = attr::kDirectory;
  parent.found = ItemCount() + 1;
  if (AddEntry(parent) != kAdded) return;
  SetFlagBit(Current(), DirFlag, true);
  SetSorted(false);
}

bool FileEntryList::IsNoFilesEntry(const ItemNode* node) const {
  const PackedEntry* p = Packed(node);
  return p != nullptr && IsNoFiles(*p);
}

std::string FileEntryList::EntryLine(const ItemNode* node, int nameWidth) const {
  const PackedEntry* p = Packed(node);
  if (p == nullptr) return {};
  if (IsNoFiles(*p)) {
    if (readError_ != 0)
      return std::string("Cannot read this directory: ") + std::strerror(readError_);
    return "No matching files found";
  }
  static const char* const kMonths[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                        "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  const std::size_t width = static_cast<std::size_t>(std::max(12, nameWidth));
  std::string line(NameOf(*p));
  if (nameWidth > 0 && line.size() > width) {
    line.resize(width - 1);
    line += '~';
  }
  if (line.size() < width) line.append(width - line.size(), ' ');

  const std::string size =
      (p->attributes & attr::kDirectory) ? std::string("<DIR>") : SizeText(p->size);
  line.append(8 - size.size(), ' ');
  line += size;
  line += ' ';

  // No date is known for the ".." of a folder that could not be read.
  const std::uint32_t t = p->time;
  if (t == 0) {
    line.append(kDateWidth, ' ');
  } else {
    const unsigned minute = (t >> 5) & 0x3F, hour = (t >> 11) & 0x1F;
    const unsigned day = (t >> 16) & 0x1F, month = (t >> 21) & 0x0F, year = 1980 + (t >> 25);
    if (month >= 1 && month <= 12) line += kMonths[month - 1];
    line += TwoDigits(day, '0');
    line += ',';
    line += std::to_string(year);
    line += ' ';
    line += TwoDigits(hour > 12 ? hour - 12 : hour, ' ');
    line += ':';
    line += TwoDigits(minute, '0');
    line += hour > 12 ? 'p' : 'a';
  }
  line += ' ';
  line += (p->attributes & attr::kReadOnly) ? 'R' : ' ';
  line += (p->attributes & attr::kHidden) ? 'H' : ' ';
  line += (p->attributes & attr::kSystem) ? 'S' : ' ';
  line += (p->attributes & attr::kArchive) ? 'A' : ' ';
  return line;
}

}  // namespace refshift
