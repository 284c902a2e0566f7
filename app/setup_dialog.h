// The conversion set-up dialog: the input file from the file picker, the
// name of the import file and an optional subject; then both files are
// opened. Also PickFile, the one way the program runs the file picker.
#pragma once

#include <string>
#include <string_view>

#include "platform/cell_display.h"

namespace refshift {

// The picker's and the viewer's window on a colour display: frame and text
// light grey on blue, the title and the icons bright white on blue.
inline constexpr Attr kFileWindowText = MakeAttr(7, 1);
inline constexpr Attr kFileWindowTitle = MakeAttr(15, 1);

// The chosen file with its directory, or the empty text when cancelled.
// With mustOpen, a file that cannot be opened for reading when it is chosen
// is refused with a note, and the picker stays.
std::string PickFile(std::string_view masks, std::string_view title, bool mustOpen = false);

// The masks of the Process picker: the names that downloads come under
// (PubMed's citation-manager download is a .nbib file), and names without an
// extension.
inline constexpr std::string_view kInputFileMasks =
    "*.DOC *.TXT *.PRN *.OUT *.NBIB *.MEDLINE *.RIS *.CIW *.BIB *.ENW *.XML *.";

// On return the intro box is closed, the explanation box is open (one
// session window) and both files are open. Ends the program when no input
// file was chosen.
void RunSetupDialog();

}  // namespace refshift
