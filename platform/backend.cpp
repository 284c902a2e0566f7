#include "platform/backend.h"

#include "platform/context_state.h"
#include "platform/signals.h"

namespace refshift {

namespace {
constinit ContextState<Backend> g_backend;
}  // namespace

Backend& CurrentBackend() { return g_backend.Get(); }
void InstallBackend(Backend& backend) { g_backend.Install(backend); }
void UninstallBackend(const Backend& backend) { g_backend.Uninstall(backend); }

void Backend::ActOnSignals() { ClearSignalNote(); }

}  // namespace refshift
