/*
 * Writes the status row from column 1, asking for its position at each call: a full-width
 * background pattern or the caller's text.
 */
#include "app/status_row.h"

#include <string>

#include "platform/screen_size.h"
#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"

namespace refshift {

void ShowStatusPattern() {
  PutTextAt(StatusRow(), 1, std::string(kDisplayColumns, static_cast<char>(kBackgroundChar)),
            kBackgroundAttr);
}

void ShowStatusLine(std::string_view cp437, Attr attr) { PutTextAt(StatusRow(), 1, cp437, attr); }

}  // namespace refshift
