#include "app/setup_dialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/session.h"
#include "app/status_row.h"
#include "convert/citation_conversion.h"
#include "convert/input_kind.h"
#include "convert/string_helpers.h"
#include "platform/io_result.h"
#include "platform/program_exit.h"
#include "platform/replacing_output.h"
#include "platform/text_encoding.h"
#include "textwin/box_drawing.h"
#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"
#include "ui/colour_scheme.h"
#include "ui/file_entry_list.h"
#include "ui/file_picker.h"
#include "ui/key_input.h"
#include "ui/line_editor.h"
#include "ui/text_utils.h"

namespace refshift {

namespace {

// The columns of the prompt box's lines, from the second one inside.
constexpr int kPromptWidth = 70;

std::string PickerHelpLine() {
  std::string line = " ";
  line += static_cast<char>(27);
  line += static_cast<char>(24);
  line += static_cast<char>(25);
  line += static_cast<char>(26);
  line += " = move highlight bar     Esc = exit     Return/Double Click = select file ";
  return line;
}

// The status row's key help, and its note on an output name that is
// refused.
constexpr Attr kHelpAttr = MakeAttr(0, 3);
constexpr Attr kNoteAttr = MakeAttr(0, 3);

// Why an output name cannot be taken (typed as it was, and with its forced
// extension), or nullptr: the note for the status row. What the name alone
// tells is found out here, when the answer is given, not after the subject.
const char* OutputNameNote(const std::string& typed, const std::string& output,
                           const std::string& input) {
  constexpr const char* kDirectory =
      " That names a directory: give a file name for the output file";
  if (!HasFileNamePart(typed)) return kDirectory;
  if (IsSameFile(input, output))
    return " That is the file to be processed: give another name for the output file";
  const IoStatus problem = OutputNameProblem(output);
  if (problem.ok()) return nullptr;
  switch (problem.error().errorNumber) {
    case EISDIR:
      return kDirectory;
    case ENOENT:
      return " That directory does not exist: give another name for the output file";
    case ENOTDIR:
      return " That path goes through a file, not a directory: give another name";
    case ENAMETOOLONG:
      return " That name is too long for its directory: give a shorter name";
    case EROFS:
      return " That directory is on a read-only disk: give another name for the output file";
    default:
      return " That directory cannot be written: give another name for the output file";
  }
}

// Why the import file could not be opened under a name that passed
// OutputNameNote: the kernel refused the open (another user's link or file
// in a directory with the sticky bit, a file that may not be written), no
// process reads a FIFO, a socket. The note for the status row.
std::string OutputOpenNote(const IoError& error, const std::string& output) {
  switch (error.errorNumber) {
    case EACCES:
    case EPERM: {
      // In a shared directory (with the sticky bit, as /tmp) another user's
      // link is not followed and another user's file not opened for us.
      struct stat name, dir;
      const std::string parent = std::filesystem::path(output).parent_path().string();
      if (::lstat(output.c_str(), &name) == 0 && name.st_uid != ::geteuid() &&
          ::stat(parent.empty() ? "." : parent.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX))
        return " That is another user's file or link in a shared folder: give another name";
      return " That file may not be written: give another name for the output file";
    }
    case ENXIO:
      return " No process reads that FIFO, or it is a socket: give another name";
    default: {
      std::string note =
          " That file cannot be opened (" + std::string(std::strerror(error.errorNumber));
      return note + "): give another name";
    }
  }
}

// One answer typed into a field of its own form.
std::string AskField(int column, int row, int width) {
  EditText buffer;
  KeyCode key = 0;
  SetFieldStyle({.editAttr = MakeAttr(0, 7),
                 .afterAttr = MakeAttr(15, 1),
                 .fill = ' ',
                 .escEndsEditing = false});
  AddTextField(column, row, width, buffer);
  RunFields(key);
  return buffer.str();
}

}  // namespace

std::string PickFile(std::string_view masks, std::string_view title, bool mustOpen) {
  std::string result;
  KeyCode last;
  {
    FilePicker picker;
    picker.PickerWindow().SetColours(kFileWindowText, kFileWindowText, kFileWindowTitle,
                                     kFileWindowTitle);
    picker.PickerWindow().SetCoords(4, 3, 78, 20, frame::kDoubleSides);
    ShowStatusLine(PickerHelpLine(), kHelpAttr);
    picker.SetMasks(
        masks, attr::kHidden | attr::kSystem | attr::kVolume | attr::kArchive | attr::kDirectory);
    picker.SetCallerTitle(title);
    if (mustOpen) {
      picker.SetFileCheck([](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return errno;
        CloseUnwritten(fd);
        return 0;
      });
    }
    picker.PickerEntries().SortList(OrderName, true);
    picker.SetTagging(false);
    picker.HighlightFirstFile();
    picker.RunPicker();
    picker.PickerWindow().RemoveWindow();
    // "No Files" is no file: nothing chosen (a folder never ends the
    // picker, yet it is no file either).
    if (!picker.ChoseNoFiles() && !picker.IsFolder(picker.HighlightedItem())) {
      result = picker.ChosenName();
    }
    last = picker.LastKey();
  }  // The picker and its entries are freed here.
  if (last == key::kEsc || last == key::kCloseIcon) {
    result.clear();
    ShowStatusPattern();
  }
  return result;
}

namespace {

// Ends the program on a failure of the input once the import file is open:
// the import file is given up first, and what was left of it is told.
[[noreturn]] void InputFailed(const IoError& e) {
  const std::string left = DiscardSessionOutput();
  RuntimeError(e.errorNumber, e.what + left);
}

// The subject, then the input opened and its kind read again.
void AskSubjectAndOpenInput() {
  Session& s = TheSession();
  for (int row = 2; row <= 4; ++row) WriteAt(row, 2, Blanks(kPromptWidth));
  WriteAt(2, 2, "You may enter a SUBJECT field in the box below. The text will appear");
  WriteAt(3, 2, "exactly as typed in ALL records. Press return now for no subject.");
  WriteAt(5, 2, "SUBJECT? ");
  s.conversion.subjectText = AskField(14, 21, 30);

  if (const IoStatus opened = s.inputFile.Open(s.inputFileName); !opened.ok())
    InputFailed(opened.error());
  // The kind as the file is read now (the same, for a file that did not
  // change meanwhile and is no pipe).
  try {
    const Detection detected = DetectConversionKind(s.inputFile);
    s.conversion.inputType = InputKindName(detected.kind);
    s.conversion.inputHasText = !detected.empty;
  } catch (const IoError& e) {
    InputFailed(e);
  }
  // The output's name may have become the input since the import file was
  // opened: the run would replace the input's name with the import file.
  if (IsSameFile(s.inputFile.Descriptor(), s.outputFileName)) {
    AppendExitOutput("REFSHIFT: ");
    AppendExitName(s.outputFileName);
    AppendExitOutput(" is the file to be processed, ");
    AppendExitName(s.inputFileName);
    AppendExitOutput("; nothing was written\n");
    EndProgram(1);
  }
}

}  // namespace

void RunSetupDialog() {
  Session& s = TheSession();
  CloseWindow();  // the intro box

  s.inputFileName = PickFile(kInputFileMasks, " Select Input File ", true);
  ShowStatusPattern();
  if (s.inputFileName.empty()) {
    CloseTopWindows(OpenWindowCount());
    ClearScreen();
    CursorNormal();
    StdoutWriteLine("REFSHIFT  Execution halted. No input file selected.");
    EndProgram(0);
  }

  // The explanation box.
  OpenWindow({.top = 4, .left = 4, .height = 9, .width = 74}, kSessionBox);
  TitleWindow(TitlePlace::kLeft, MakeAttr(1, 3), " REFSHIFT ");
  TitleWindow(TitlePlace::kRight, 49, " Orvante Software ");
  WriteCentred(2, "You must now give a name to your output (TVA) file.  REFSHIFT will");
  WriteCentred(3, "force the TVA extension on this file; thus you need only enter up");
  WriteCentred(4, "to an eight letter filename. You will then have the option of adding");
  WriteCentred(5, "a subject field to all records created during this session.");
  WriteCentred(7, "To skip adding a subject, simply press return at SUBJECT? prompt");

  // The prompt box, which names the kind of download the file is.
  s.conversion.inputType = InputKindName(DetectFileKind(s.inputFileName).kind);
  OpenWindow({.top = 16, .left = 3, .height = 8, .width = 75}, kSessionBox);
  // The line ends inside the 70 columns that the prompts blank: a longer
  // path loses its start.
  const std::string processed =
      std::string("[").append(s.conversion.inputType.view()) + "] File to be processed: ";
  WriteAt(2, 2,
          processed + ElideStart(LocaleToCp437(s.inputFileName),
                                 kPromptWidth - static_cast<int>(processed.size())));

  // Asked again for an empty name without a word, and with the alert tone
  // and a note for a name that cannot be written. The import file is opened
  // here, when the name is given, so that whatever refuses the open (the
  // kernel's rules for links and files in shared directories among them) is
  // told now, not after the subject, and the file opened is the one that is
  // written: nothing is checked that could change before the open. Until
  // the run is complete an earlier file stays as it was, and a file this
  // open created goes again if the program ends before that.
  bool noted = false;
  for (;;) {
    WriteAt(4, 2, Blanks(kPromptWidth));
    WriteAt(4, 2, "Name for Output File (TVA extension automatic): ");
    const std::string typed = AskField(53, 20, 8);
    if (typed.empty()) continue;
    // The name is typed in CP437; the file is created under it in the
    // locale's encoding (typed as an n and an e with marks, it is
    // "\u00F1\u00E9.TVA" in a UTF-8 locale).
    s.outputFileName = Cp437ToLocale(ForceExtension(typed, "TVA"));
    std::string line;
    if (const char* const note = OutputNameNote(typed, s.outputFileName, s.inputFileName)) {
      line = note;
    } else if (const IoStatus opened = s.outputPlace.Open(s.outputFileName, s.outputFile);
               !opened.ok()) {
      line = OutputOpenNote(opened.error(), s.outputFileName);
    } else {
      break;
    }
    AlertTone();
    line.resize(kDisplayColumns, ' ');
    ShowStatusLine(line, kNoteAttr);
    noted = true;
  }
  if (noted) ShowStatusPattern();

  // From here on the import file is open: whatever ends the program before
  // the run (the break key at the subject, a failure of the input) gives it
  // up first.
  try {
    AskSubjectAndOpenInput();
  } catch (const ProgramEnd&) {
    DiscardSessionOutput();
    throw;
  }
  CloseWindow();  // the prompt box
}

}  // namespace refshift
