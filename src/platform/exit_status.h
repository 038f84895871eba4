// Every exit status of the program, in one list: those of the runs, the error codes of the fatal
// report, and the one of Ctrl-C.
#pragma once

namespace recase {

// The runs.
inline constexpr int kStatusConverted = 0;
inline constexpr int kStatusHelp = 1;      // -H, -?, /?, /H
inline constexpr int kStatusLongHelp = 0;  // --help
inline constexpr int kStatusCompiled = 2;  // the make run -M
inline constexpr int kStatusNoInput = 13;
inline constexpr int kStatusSameFile = 14;
inline constexpr int kStatusRefused = 15;       // a dictionary or its lists refused
inline constexpr int kStatusChangesFound = 1;   // --check, --diff: some file would change;
                                                // --learn --report: some identifier is listed
inline constexpr int kStatusFilesFailed = 16;   // some path was refused or could not be done
inline constexpr int kStatusUsage = 64;         // options that do not go together, or unknown
inline constexpr int kStatusServerDone = 0;     // --lsp: "exit" after "shutdown"
inline constexpr int kStatusServerCut = 1;      // --lsp: the input or output ended first, or
                                                // "exit" came before "shutdown"
inline constexpr int kStatusInterrupted = 255;  // Ctrl-C

// The error codes of the fatal report, which the run ends with (see errorCodeFor).
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorDiskFull = 101;
inline constexpr int kErrorBadNumber = 106;  // a number in the compiled dictionary is no number
inline constexpr int kErrorWriteProtected = 150;
inline constexpr int kErrorGeneralFailure = 162;
inline constexpr int kErrorNoHeap = 203;  // no memory for an identifier table

}  // namespace recase
