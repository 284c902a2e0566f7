#include "platform/cell_display.h"

namespace refshift {

CellDisplay& Display() {
  static CellDisplay display;
  return display;
}

}  // namespace refshift
