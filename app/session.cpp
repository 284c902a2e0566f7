#include "app/session.h"

#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"

namespace refshift {

Session& TheSession() {
  static Session session;
  return session;
}

void StartSession() {
  Session& s = TheSession();
  ClearRecord(s.Conversion.Record);
  s.Conversion.RecordCount = 0;
  s.Conversion.ShortenedCount = 0;
  s.Conversion.CurrentTag = TagKind::kNone;
  s.Conversion.InputType.Clear();
  s.Conversion.SubjectText.Clear();
  s.Conversion.LineCount = 0;
  s.Conversion.Input = &s.InputFile;
  s.Conversion.Output = &s.OutputFile;
}

void CloseSessionFiles() {
  Session& s = TheSession();
  if (s.InputFile.IsOpen()) s.InputFile.Close();
  // An output still open here is given up.
  s.OutputFile.Abandon();
  s.OutputPlace.Discard();
}

void CloseTopWindows(int n) {
  for (int i = 0; i < n; ++i) CloseWindow();
}

}  // namespace refshift
