// How the lines of a text file end, as it is read and written.
#pragma once

namespace recase {

enum class TextMode {
  // DOS text: a CR ends a line, and a LF right after it belongs to that line end; a LF anywhere
  // else is a byte of the line. 0x1A or the physical end ends the file. Every line is written
  // followed by CR LF.
  Dos,
  // Unix text: a LF, a CR LF or a CR alone ends a line; 0x1A is an ordinary byte. Every line is
  // written with the line end it had.
  Unix,
  // The program's own files (configuration, help, lists, compiled dictionary): as Dos, and a LF
  // alone ends a line too.
  Control,
};

}  // namespace recase
