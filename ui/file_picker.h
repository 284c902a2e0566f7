// The file picker: the files of a directory that match space-separated
// masks, shown by the list engine in a stretchable window with a message
// line describing the highlighted file. Enter, a click or a double click
// chooses (the mouse wheel only moves the highlight, as Up and Down do); Esc
// or the close icon cancels, as LastKey tells.
// With the directory bit in the attribute set the folders are listed too,
// as "name/" before the files: Enter or a double click on one lists that
// folder (a single click only highlights it). The current directory of the
// program never changes.
//
// The directory text is the path of the current directory with "/"
// appended, and follows the folders walked into; the chosen name is that
// text followed by the entry's name, of any length. The title shows the
// caller's text and then the folder listed (its start left out when it is
// too long). "No Files" ends the picker only in the folder it started in;
// in any other it gives the alert tone, as a file that the caller's check
// refuses does (with the reason on the message line).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/file_entry_list.h"
#include "ui/list_view.h"

namespace refshift {

class FilePicker : public ListView {
 public:
  FilePicker();
  ~FilePicker() override;

  int KeyHook(std::int32_t item, WindowEvent& event) override;
  std::string MessageText(std::int32_t item) override;
  std::string CellText(std::int32_t item, int from, int to) override;
  bool ItemFlag(std::int32_t item, int bit) override;
  void SetItemFlag(std::int32_t item, int bit, bool value) override;
  void SetAllFlags(bool value) override;

  StretchWindow& PickerWindow() { return window; }
  FileEntryList& PickerEntries() { return entries; }
  void SetTagging(bool on) { tagging = on; }
  // Stores the masks ("*.*" when empty) and attributes, takes the current
  // directory as the directory text unless a mask carries its own path
  // ("/"), sets the title and reads the directory.
  void SetMasks(std::string_view masks, std::uint16_t attributes);
  // The title: the text, then the folder listed.
  void SetCallerTitle(std::string_view text);
  // A check of a file when it is chosen (its name with the directory):
  // an errno refuses it and the picker stays, 0 takes it.
  void SetFileCheck(std::function<int(const std::string&)> check) { fileCheck_ = std::move(check); }
  // Runs the list; the current directory is the same afterwards.
  void RunPicker();
  // The directory text followed by the highlighted entry's name.
  std::string ChosenName();
  // Whether the highlighted entry stands for "no file matched".
  bool ChoseNoFiles() const;
  // Puts the highlight on the first file, after the folders (on the first
  // entry when there are only folders).
  void HighlightFirstFile();
  bool IsFolder(std::int32_t item) const;
  const std::string& DirectoryText() const { return directory; }

  FileEntryList entries;
  std::string directory;
  int longestName = 0;  // of the names read

 private:
  // Whether the item may end the picker; gives the alert tone (and the
  // reason on the message line) when it may not.
  bool MayChoose(std::int32_t item);
  void ShowPathTitle();
  // A folder that could not be read still leads back up.
  void AddParentWhenUnreadable();
  // Reads the entries and measures their names; with unreadable (an errno)
  // the directory is not searched and the list says why.
  void ReadEntries(int unreadable = 0);
  // Lists the folder of the item ("..": the one above, with the folder it
  // came from highlighted); the directory text follows.
  void EnterFolder(std::int32_t item);
  // The item on the page, highlighted (drawn by the next ShowList).
  void Highlight(std::int32_t item);

  std::string callerTitle_;
  std::string startDirectory_;  // where "No Files" ends the picker
  std::function<int(const std::string&)> fileCheck_;
  std::int32_t noteItem_ = 0;  // the item whose message line holds note_
  std::string note_;
};

// The current directory's path, of any length; empty when it cannot be had.
std::string CurrentDirectory();

}  // namespace refshift
