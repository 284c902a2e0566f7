#include "platform/backend.h"

#include <utility>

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

}  // namespace refshift
