// The program's own lines on standard error, so that they never go into the output.
#pragma once

#include <string>
#include <string_view>

namespace recase {

// The line end of a run's messages: CR LF in the conversion, make and help runs, LF in the runs
// on paths and the language server.
enum class LineEnd { CrLf, Lf };

// Chooses the line end of every message of the run, once, before its first message (until then
// it is CR LF).
void setMessageLineEnd(LineEnd end);

// Writes `line` and the run's line end to standard error at once; a failure to write is ignored,
// since there is nowhere left to say so.
void writeMessage(std::string_view line);

// Writes `bytes` to standard error as they are (a progress count that a later write clears); a
// failure to write is ignored, and once the reader of a pipe there is gone (EPIPE) nothing more
// is written.
void writeStandardErrorBytes(std::string_view bytes);

bool standardErrorIsTerminal();
bool standardInputIsTerminal();

// The system's words for an errno ("Permission denied").
std::string errorText(int error);

}  // namespace recase
