// Unified diffs of two versions of a text, as patch and git apply take them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace recase {

// The unified diff that turns `oldText` into `newText`, for the file `name`: a "--- a/NAME" and a
// "+++ b/NAME" line (NAME as git writes it: quoted where it needs that, without a leading "/"),
// then hunks with up to `context` lines of context on each side; empty when the texts are equal.
// Lines end at LF and keep every other byte (CR included); a last line without LF is followed by
// "\ No newline at end of file". When both texts have the same number of lines (as when only
// letter case changed), line k is set against line k; otherwise the shortest script is sought up
// to a bound, past which the lines between the common first and last ones are given as all taken
// out and all put in, so time stays linear in the length for a fixed bound.
std::string unifiedDiff(std::string_view name, std::string_view oldText, std::string_view newText,
                        std::size_t context = 3);

// The file name `name` as a line of the program shows it: as it is, or, when it holds a control
// byte (or begins with a double quote), in double quotes with C escapes as the diff's file lines
// write it ("a\033[2Jb.pas"), so that one name is one line and no byte of it reaches a terminal
// as a command.
std::string shownName(std::string_view name);

}  // namespace recase
