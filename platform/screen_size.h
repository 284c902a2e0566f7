// The rows of the display that the program uses. The display is always
// kDisplayColumns x kDisplayRows cells (cell_display.h); a terminal one row
// shorter than the display uses only the rows above the last. The status row
// is the last row in use; windows zoom, move and centre within the rows in
// use.
#pragma once

namespace refshift {

// The rows in use, from the first: kDisplayRows unless the terminal set fewer.
int UsableRows();
// The row the status line stands on: the last row in use.
int StatusRow();
// For the terminal backend at start-up: rows is cut to 1..kDisplayRows.
void SetUsableRows(int rows);

}  // namespace refshift
