#include "ui/file_picker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/io_result.h"
#include "platform/text_encoding.h"
#include "ui/colour_scheme.h"
#include "ui/screen_writer.h"

namespace refshift {

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// The whole path of the folder that a relative text names, found from a
// descriptor of it (a path through a removed folder has no other); empty when
// it cannot be had.
std::string PathOfFolder(const std::string& text) {
  const int fd = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  CloseUnwritten(fd);
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size() || buffer[0] != '/') return {};
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  // A removed folder's link names it with this mark after its old path.
  constexpr std::string_view kRemoved = " (deleted)";
  if (path.size() > kRemoved.size() && path.ends_with(kRemoved)) return {};
  return path;
}

}  // namespace

FilePicker::FilePicker() {
  messageLine = true;
  directoryColouring = true;
  columnWidthRequest = 15;
  window.SetCoords(10, 5, 71, 20, frame::kSingle);
}

FilePicker::~FilePicker() = default;

std::string FilePicker::CellText(std::int32_t item, int from, int to) {
  ItemNode* node = entries.NodeAt(item);
  if (node != nullptr) entries.MarkCurrent(node, item);
  std::string text = entries.NodeText(node, from, to);
  if (entries.FlagBit(node, DirFlag)) text += '/';
  return text;
}

std::string FilePicker::MessageText(std::int32_t item) {
  if (item == noteItem_ && !note_.empty()) return note_;
  ItemNode* node = entries.NodeAt(item);
  if (node != nullptr) entries.MarkCurrent(node, item);
  // One name width for the whole listing, so that the columns after the
  // name stand still while the highlight moves.
  constexpr int kAfterName = 32;  // size, date, time and attributes
  return entries.EntryLine(node, std::min(longestName, InteriorWidth() - kAfterName));
}

bool FilePicker::ItemFlag(std::int32_t item, int bit) {
  return entries.FlagBit(entries.NodeAt(item), bit);
}

void FilePicker::SetItemFlag(std::int32_t item, int bit, bool value) {
  entries.SetFlagBit(entries.NodeAt(item), bit, value);
}

void FilePicker::SetAllFlags(bool value) {
  for (ItemNode* node = entries.First(); node != nullptr; node = node->next) {
    entries.SetFlagBit(node, TagFlag, value);
  }
  DrawPage();
}

bool FilePicker::MayChoose(std::int32_t item) {
  const ItemNode* node = entries.NodeAt(item);
  int refused = 0;
  if (entries.IsNoFilesEntry(node)) {
    // Nothing to choose here, but "../" leads on.
    if (directory == startDirectory_) return true;
  } else if (fileCheck_) {
    refused = fileCheck_(directory + entries.RealName(node));
    if (refused == 0) return true;
    noteItem_ = item;
    note_ = std::string("Cannot open this file: ") + std::strerror(refused);
  } else {
    return true;
  }
  AlertTone();
  return false;
}

int FilePicker::KeyHook(std::int32_t item, WindowEvent& event) {
  KeyCode& key = event.code;
  // The end key (F10) chooses a file as Enter does, and on a folder lists
  // it as Enter does: it never ends the picker on a folder.
  if (key == key::kEnter || key == ColourScheme().endKey) {
    if (IsFolder(item)) {
      EnterFolder(item);
      return kRefresh;
    }
    if (!MayChoose(item)) return kRefresh;
    return key == key::kEnter ? kChoose : kCarryOn;  // the list ends on F10
  }
  if ((key == key::kLeftClick && !tagging) || key == key::kLeftDouble) {
    const int hit = HitCell(event.position.column, event.position.row);
    if (hit == 0) return kCarryOn;
    const std::int32_t hitItem = topItem + hit - 1;
    if (!IsFolder(hitItem)) {
      if (!MayChoose(hitItem)) {
        MoveWithin(hit);
        return kRefresh;
      }
      if (key == key::kLeftDouble) return kCarryOn;  // the list chooses it
      MoveWithin(hit);
      return kChoose;
    }
    // A click on a folder highlights it; a double click lists it.
    if (key == key::kLeftClick) {
      MoveWithin(hit);
      key = 0;
      return kCarryOn;
    }
    EnterFolder(hitItem);
    return kRefresh;
  }
  return kCarryOn;
}

void FilePicker::ReadEntries(int unreadable) {
  if (unreadable != 0)
    entries.MarkUnreadable(unreadable);
  else
    entries.ReadDirectory();
  itemCount = entries.ItemCount();
  longestName = 0;
  for (const ItemNode* node = entries.First(); node != nullptr; node = node->next) {
    longestName = std::max(longestName, static_cast<int>(entries.NodeText(node, 1, 255).size()));
  }
}

bool FilePicker::IsFolder(std::int32_t item) const {
  return entries.FlagBit(entries.NodeAt(item), DirFlag);
}

void FilePicker::HighlightFirstFile() {
  std::int32_t first = 1;
  while (first < itemCount && IsFolder(first)) ++first;
  if (IsFolder(first)) first = 1;  // folders only
  Highlight(first);
}

void FilePicker::Highlight(std::int32_t item) {
  // On the first page when it fits there, else at the top of a page.
  Layout();
  topItem = 1;
  highlighted = 1;
  if (item <= UsableCells()) {
    highlighted = static_cast<int>(item);
  } else {
    topItem = item;
  }
}

void FilePicker::EnterFolder(std::int32_t item) {
  const std::string name = entries.RealName(entries.NodeAt(item));
  std::string cameFrom;
  if (name != "..") {
    directory += name + "/";
  } else {
    // "/work/search/" goes back to "/work/", with "search" highlighted.
    std::string parent = directory;
    if (!parent.empty() && parent.back() == '/') parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    const std::string last = slash == std::string::npos ? parent : parent.substr(slash + 1);
    if (parent.empty() || last == "..") {
      // A relative directory text (the start folder's path could not be
      // had: it was removed) goes further up, as a whole path where the
      // folder above has one.
      directory += "../";
      const std::string whole = PathOfFolder(directory);
      if (!whole.empty()) directory = whole.back() == '/' ? whole : whole + "/";
    } else {
      cameFrom = last;
      directory.resize(slash == std::string::npos ? 0 : slash + 1);
    }
  }
  entries.SetFolder(directory);
  ReadEntries();
  AddParentWhenUnreadable();
  entries.SortList(entries.SortKey(), entries.Ascending());
  note_.clear();
  ShowPathTitle();
  window.RepaintFrame();
  std::int32_t target = 1;
  if (!cameFrom.empty()) {
    std::int32_t n = 1;
    for (const ItemNode* node = entries.First(); node != nullptr; node = node->next, ++n) {
      if (entries.FlagBit(node, DirFlag) && entries.RealName(node) == cameFrom) {
        target = n;
        break;
      }
    }
  }
  Highlight(target);
}

void FilePicker::AddParentWhenUnreadable() {
  // A folder that cannot be read (gone, closed to the user, or readable
  // but not searchable) still leads back up.
  if (entries.ReadError() == 0 || directory == "/" ||
      !(entries.SearchAttributes() & attr::kDirectory))
    return;
  entries.AddParentEntry();
  itemCount = entries.ItemCount();
}

void FilePicker::ShowPathTitle() {
  if (callerTitle_.empty()) return;
  window.SetPathTitle(callerTitle_, LocaleToCp437(directory) + " ");
}

void FilePicker::SetCallerTitle(std::string_view text) {
  callerTitle_ = std::string(text);
  ShowPathTitle();
}

void FilePicker::SetMasks(std::string_view masks, std::uint16_t attributes) {
  const std::string text = masks.empty() ? std::string("*.*") : std::string(masks);
  entries.SetSearch(text, attributes);
  std::string title;
  int unreadable = 0;
  if (text.find('/') == std::string::npos) {
    directory = CurrentDirectory();
    // A directory whose path cannot be had, or is too long for a name in it
    // to be opened, is not searched.
    if (directory.empty()) unreadable = errno != 0 ? errno : ENOENT;
    if (directory.size() + 1 >= PATH_MAX) unreadable = ENAMETOOLONG;
    if (!directory.empty() && directory.back() != '/') directory += '/';
    title = LocaleToCp437(directory) + text;
  } else {
    title = text;
  }
  window.SetTitle(title);
  ReadEntries(unreadable);
  AddParentWhenUnreadable();
  startDirectory_ = directory;
  ShowPathTitle();
  loaded = true;
}

void FilePicker::RunPicker() {
  const std::string remembered = CurrentDirectory();
  RunList();
  if (!remembered.empty()) {
    IgnoreResult(chdir(remembered.c_str()),
                 "the folder the picker started in went or was closed meanwhile: the program "
                 "stays in the folder the user was in, and every name the picker gives is whole");
  }
}

std::string FilePicker::ChosenName() {
  return directory + entries.RealName(entries.NodeAt(HighlightedItem()));
}

bool FilePicker::ChoseNoFiles() const {
  return entries.IsNoFilesEntry(entries.NodeAt(HighlightedItem()));
}

}  // namespace refshift
