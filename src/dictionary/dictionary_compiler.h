// The make run: the three lists compiled into the compiled dictionary file.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dictionary/compiled_dictionary.h"

namespace recase {

// Splits a comment-pair line at its first space: the start marker before it, the end marker
// after it (empty when the space is the last byte). Nothing when the line has no space or
// begins with one. Markers are cut to 32 bytes.
std::optional<CommentPair> splitCommentPair(std::string_view line);

// True for a non-empty line of identifier bytes only, at most 32 of them: a longer line, cut to
// an entry's 32 bytes, would respell another identifier.
bool isIdentLine(std::string_view line);

// Takes the one-line note for a line of an identifier list that is skipped, such as
// `mylang.KEY line 7: "LEFT$" is not an identifier; skipped`.
using SkippedLineNote = std::function<void(const std::string&)>;

// The whole make run. Returns an empty text when the compiled file was written, otherwise the
// one-line refusal (none of the three lists is there, a comment-pair line that cannot be split,
// more than 10 pairs, more than 65535 identifiers in a list); then the compiled file is left as
// it was. A missing list counts as empty; a list that is there but cannot be read (no
// permission, a directory) is a file failure, fatal as all others are. `programName` is what line 1
// of the compiled file names. A guarded line (dictionary/spelling_guards.h) is an entry with its
// guard, and a member line of the comment-pair list the member rule. Each non-empty line of an
// identifier list that is neither an identifier line nor a guarded line is named to
// `noteSkipped`, when it is given.
std::string compileDictionaries(std::string_view commentListName,
                                const std::array<std::string, 2>& listNames,
                                std::string_view compiledName, std::string_view programName,
                                const SkippedLineNote& noteSkipped = {});

}  // namespace recase
