/*
 * Gives a backend without a terminal its default: noted signals are dropped.
 */
#include "platform/backend.h"

#include "platform/signals.h"

namespace refshift {

void Backend::ActOnSignals() { ClearSignalNote(); }

}  // namespace refshift
