/*
 * Keeps one current session, installed by the program's units, and handles its files at start and
 * end. StartSession must follow SessionStartup, as it reaches the session through TheSession. The
 * import file can be given up twice: by a failing run, then again at SessionEnd.
 */
#include "app/session.h"

#include <cstring>

#include "platform/context_state.h"
#include "platform/io_result.h"
#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"

namespace refshift {

namespace {
constinit ContextState<Session> g_session;
}  // namespace

Session& TheSession() { return g_session.Get(); }

void SessionStartup(Session& session) { g_session.Install(session); }

void SessionEnd(Session& session) {
  // CloseSessionFiles works on the installed session, so it must run before Uninstall and only
  // when that is this one.
  if (g_session.Has() && &g_session.Get() == &session) CloseSessionFiles();
  g_session.Uninstall(session);
}

void StartSession() {
  Session& s = TheSession();
  ClearRecord(s.conversion.record);
  s.conversion.recordCount = 0;
  s.conversion.shortenedCount = 0;
  s.conversion.currentTag = TagKind::kNone;
  s.conversion.inputType.Clear();
  s.conversion.subjectText.Clear();
  s.conversion.lineCount = 0;
  s.conversion.input = &s.inputFile;
  s.conversion.output = &s.outputFile;
}

void CloseSessionFiles() {
  Session& s = TheSession();
  if (s.inputFile.IsOpen()) s.inputFile.Close();
  // An output still open here is given up.
  s.outputFile.Abandon();
  IgnoreResult(s.outputPlace.Discard(),
               "a run that failed has discarded its output and reported what was left; after "
               "a finished run nothing is pending");
}

std::string DiscardSessionOutput() {
  Session& s = TheSession();
  s.outputFile.Abandon();
  const IoStatus discarded = s.outputPlace.Discard();
  if (discarded.ok()) return {};
  const IoError& left = discarded.error();
  // Starts with a separator because callers append it directly to their own error text.
  return "; " + left.what + ": " + std::strerror(left.errorNumber);
}

void CloseTopWindows(int n) {
  for (int i = 0; i < n; ++i) CloseWindow();
}

}  // namespace refshift
