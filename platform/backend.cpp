#include "platform/backend.h"

#include <utility>

#include "platform/signals.h"

namespace refshift {

namespace {
std::unique_ptr<Backend>& Slot() {
  static std::unique_ptr<Backend> backend;
  return backend;
}
}  // namespace

Backend& CurrentBackend() { return *Slot(); }
void SetBackend(std::unique_ptr<Backend> backend) { Slot() = std::move(backend); }
bool HasBackend() { return Slot() != nullptr; }

void Backend::ActOnSignals() { ClearSignalNote(); }

}  // namespace refshift
