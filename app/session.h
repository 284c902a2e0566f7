// The state of one session of the program, shared by the commands, and two
// small routines that every command uses to tidy the screen.
#pragma once

#include <string>

#include "convert/conversion.h"
#include "platform/replacing_output.h"
#include "platform/text_file.h"
#include "textwin/window_stack.h"

namespace refshift {

// The session's boxes (intro, explanation and prompt): black on cyan in a
// single frame, with a light grey shadow below and to the right, opening by
// exploding from the centre.
constexpr WindowStyle kSessionBox{.textAttr = MakeAttr(0, 3),
                                  .frameAttr = MakeAttr(0, 3),
                                  .frameStyle = frame::kSingle,
                                  .shadowAttr = 7,
                                  .shadow = WindowShadow::kLowerRight,
                                  .opening = WindowOpening::kExplode};

struct Session {
  // InputType, SubjectText, LineCount, RecordCount, the pending record and
  // the parser's state; its Input and Output point at the files below.
  ConversionState conversion;
  // The chosen files. Paths are kept whole: nothing that is opened is cut.
  std::string inputFileName;
  std::string outputFileName;
  ConversionInput inputFile;
  TextWriter outputFile;
  // Where OutputFile goes: a temporary file beside OutputFileName that takes
  // its name when the run has written it whole.
  ReplacingOutput outputPlace;
  // The file last chosen for viewing.
  std::string viewFileName;
};

// The session of the running program, which its units own (StartUnits).
Session& TheSession();
// Start-up, after the user interface: session becomes TheSession;
// SessionEnd, when session goes, closes its files (CloseSessionFiles).
void SessionStartup(Session& session);
void SessionEnd(Session& session);
// Session start: the record cleared, counts and texts emptied.
void StartSession();
// Closes the input and output files when they are open. Closing an output
// that a run left open when it ended early reports nothing: that run ended
// with its own report; its temporary file is removed.
void CloseSessionFiles();
// The import file is given up, what is buffered unwritten, and its
// temporary file removed (and the file its open created) when the program
// is ended before the run is complete (a signal, an error): an earlier file
// of its name stays as it was. Gives what an error report adds: the
// temporary file that could not be removed, or nothing.
std::string DiscardSessionOutput();

// Closes the n top windows of the text window layer. Every way out of the
// program closes the OpenWindowCount() windows the session has open.
void CloseTopWindows(int n);

}  // namespace refshift
