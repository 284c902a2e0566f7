// The View command: a file picked in the file picker, shown in the text
// browser until the user closes it.
#pragma once

#include <string>

namespace refshift {

void ViewCommand();
// Shows one file in a text browser; the program passes 3 as display hint.
void BrowseFile(const std::string& name, int hint);

}  // namespace refshift
