// The View command: a file picked in the file picker, shown in the text
// browser until the user closes it.
#pragma once

#include <string>
#include <string_view>

namespace refshift {

// The masks of the View picker: texts, import files and downloads, and
// names without an extension.
inline constexpr std::string_view kViewFileMasks =
    "*.DOC *.TXT *.TVA *.NBIB *.MEDLINE *.RIS *.CIW *.BIB *.ENW *.XML *.";

void ViewCommand();
// Shows one file in a text browser, in the colours of the display.
void BrowseFile(const std::string& name);

}  // namespace refshift
