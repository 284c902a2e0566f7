// Wildcard masks, name splitting and the entry description on any names and
// any entry fields: nothing may crash, and
// - SplitName gives pieces of the name that put it back together;
// - a mask matches without regard to the case of letters, every name
//   matches itself as a mask, and "*.*" matches every name;
// - EntryLine of a real entry is 44 characters for a name of at most 12
//   (40 when the packed month is not 1 to 12, whose part is left out), the
//   name padded in front, the attribute letters at the end; of the entry of
//   an empty search "No matching files found";
// - EntryAt gives back what was added, and a sort by any key keeps every
//   entry and leaves no neighbours out of order (unless the list is already
//   marked as sorted that way).
//
// Input: a mask, then entries (name, attributes, time, size, discovery
// number), then a sort key and direction.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/file_entry_list.h"

namespace {

using namespace refshift;

std::string FoldCase(std::string_view s, bool upper) {
  std::string r(s);
  for (char& c : r) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

void CheckSplit(std::string_view name) {
  std::string_view part, ext;
  SplitName(name, part, ext);
  if (name == "." || name == "..") {
    if (!part.empty() || !ext.empty()) std::abort();
    return;
  }
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    if (part != name || !ext.empty()) std::abort();
  } else {
    if (ext.find('.') != std::string_view::npos) std::abort();
    if (std::string(part) + "." + std::string(ext) != name) std::abort();
  }
}

void CheckMatch(std::string_view mask, std::string_view name) {
  const bool m = MaskMatches(mask, name);
  if (MaskMatches(FoldCase(mask, true), FoldCase(name, false)) != m) std::abort();
  if (MaskMatches(FoldCase(mask, false), FoldCase(name, true)) != m) std::abort();
  if (!MaskMatches(name, name)) std::abort();
  if (!MaskMatches("*.*", name)) std::abort();
}

void CheckLine(const FileEntry& e, const std::string& line) {
  if (e.found == 0 && e.name == "No Files") {
    if (line != "No matching files found") std::abort();
    return;
  }
  // A time of 0 (the ".." of a folder that could not be read) shows as
  // blanks as wide as a whole date.
  const unsigned month = (e.time >> 21) & 0x0F;
  const std::size_t dateTime = e.time == 0 || (month >= 1 && month <= 12) ? 32 : 28;
  const std::size_t name = std::max<std::size_t>(e.name.size(), 12);
  if (line.size() != name + dateTime) std::abort();
  if (e.name.size() <= 12 && line.size() != (dateTime == 32 ? 44u : 40u)) std::abort();
  if (line.compare(0, e.name.size(), e.name) != 0) std::abort();
  if (line.find_first_not_of(' ', e.name.size()) < 12) std::abort();
  const std::string_view end = std::string_view(line).substr(line.size() - 4);
  if (end[0] != ((e.attributes & 0x01) ? 'R' : ' ') ||
      end[1] != ((e.attributes & 0x02) ? 'H' : ' ') ||
      end[2] != ((e.attributes & 0x04) ? 'S' : ' ') ||
      end[3] != ((e.attributes & 0x20) ? 'A' : ' '))
    std::abort();
  const char half = line[line.size() - 6];
  if (e.time == 0) {
    if (half != ' ') std::abort();
  } else if (half != ((((e.time >> 11) & 0x1F) > 12) ? 'p' : 'a')) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string mask = in.ConsumeRandomLengthString(40);
  CheckSplit(mask);

  FileEntryList list;
  std::vector<FileEntry> added;
  while (in.remaining_bytes() > 4 && added.size() < 48) {
    FileEntry e;
    e.name = in.ConsumeRandomLengthString(300);
    e.attributes = in.ConsumeIntegral<std::uint8_t>();
    e.time = in.ConsumeIntegral<std::uint32_t>();
    e.size = in.ConsumeIntegral<std::int32_t>();
    e.found = in.ConsumeBool() ? 0 : in.ConsumeIntegral<std::int32_t>();
    if (in.ConsumeBool()) e.name = "No Files";

    CheckSplit(e.name);
    CheckMatch(mask, e.name);
    if (list.AddEntry(e) != ItemList::kAdded) std::abort();
    // A name keeps at most 255 bytes.
    if (e.name.size() > 255) e.name.resize(255);
    if (list.EntryAt(list.ItemCount()) != e) std::abort();
    CheckLine(e, list.EntryLine(list.Current()));
    added.push_back(e);
  }
  if (list.EntryLine(nullptr) != "") std::abort();

  const int key = in.ConsumeIntegralInRange(0, 5);
  const bool ascending = in.ConsumeBool();
  // A list is marked as in discovery order from its creation on, and adding
  // entries leaves the mark alone: that sort does nothing.
  const bool markedSorted = list.Sorted() && key == list.SortKey() && ascending == list.Ascending();
  list.SortList(key, ascending);
  if (list.ItemCount() != static_cast<std::int32_t>(added.size())) std::abort();
  std::vector<std::int32_t> before, after;
  for (const FileEntry& e : added) before.push_back(e.found);
  for (std::int32_t n = 1; n <= list.ItemCount(); ++n) {
    after.push_back(list.EntryAt(n).found);
    if (n > 1 && !markedSorted && list.CompareNodes(list.NodeAt(n - 1), list.NodeAt(n), ascending))
      std::abort();
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  if (before != after) std::abort();
  return 0;
}
