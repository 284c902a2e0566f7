#include "ui/file_picker.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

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

FilePicker::FilePicker() {
  messageLine = true;
  directoryColouring = true;
  columnWidthRequest = 15;
  window.SetCoords(10, 5, 71, 20, 1);
}

FilePicker::~FilePicker() = default;

std::string FilePicker::CellText(std::int32_t item, int from, int to) {
  ItemNode* node = entries.NodeAt(item);
  if (node != nullptr) entries.MarkCurrent(node, item);
  return entries.NodeText(node, from, to);
}

std::string FilePicker::MessageText(std::int32_t item) {
  ItemNode* node = entries.NodeAt(item);
  if (node != nullptr) entries.MarkCurrent(node, item);
  return entries.EntryLine(node);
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

int FilePicker::KeyHook(std::int32_t, KeyCode& key, int column, int row) {
  if (key == key::kEnter) return kChoose;
  if (key == key::kLeftClick && !tagging) {
    const int hit = HitCell(column, row);
    if (hit != 0) {
      MoveWithin(hit);
      return kChoose;
    }
  }
  return kCarryOn;
}

void FilePicker::SetMasks(std::string_view masks, std::uint16_t attributes) {
  const std::string text = masks.empty() ? std::string("*.*") : std::string(masks);
  entries.SetSearch(text, attributes);
  std::string title;
  if (text.find('/') == std::string::npos) {
    directory = CurrentDirectory();
    if (!directory.empty() && directory.back() != '/') directory += '/';
    title = directory + text;
  } else {
    title = text;
  }
  window.SetTitle(title);
  entries.ReadDirectory();
  itemCount = entries.ItemCount();
  loaded = true;
}

void FilePicker::RunPicker() {
  const std::string remembered = CurrentDirectory();
  RunList();
  if (!remembered.empty() && chdir(remembered.c_str()) != 0) {
    // A failure to change back is ignored.
  }
}

std::string FilePicker::ChosenName() { return directory + CellText(HighlightedItem(), 1, 255); }

}  // namespace refshift
