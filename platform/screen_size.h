// The screen's size, and the rows of it that the program uses. The display
// is always kDisplayColumns x kDisplayRows cells; a terminal one row shorter
// than the display uses only the rows above the last. The status row is the
// last row in use; windows zoom, move and centre within the rows in use.
#pragma once

namespace refshift {

constexpr int kDisplayColumns = 80;
constexpr int kDisplayRows = 25;

// The rows in use, from the first: kDisplayRows unless the terminal set fewer.
int UsableRows();
// The row the status line stands on: the last row in use.
int StatusRow();
// For the terminal backend at start-up: rows is cut to 1..kDisplayRows.
void SetUsableRows(int rows);

}  // namespace refshift
