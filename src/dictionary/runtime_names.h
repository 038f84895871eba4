// Names a program keeps at run time: a setting of the comment-pair list that says where the
// language declares them, so that a check can name the declarations a run would respell. A line
//   " runtime-names WORD"            names the identifier right after the word WORD (letters in
//                                    either case; blanks and line ends between allowed)
//   " runtime-names OPEN... CLOSE"   names the identifiers of a list between the texts OPEN
//                                    (one or more, blanks and line ends between allowed) and the
//                                    text CLOSE: two or more identifiers, "," between them,
//                                    blanks anywhere
// Pascal: " runtime-names = ( )" for enumeration values, " runtime-names property" for
// properties. Today's comment-pair lists never hold such a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace recase {

struct RuntimeNameRule {
  std::string afterWord;             // upper case; empty for a list rule
  std::vector<std::string> opening;  // a list rule's opening texts, in order
  std::string closing;
};

// The run-time-name lines of a comment-pair list, as written, and their rules.
struct RuntimeNames {
  std::vector<std::string> lines;
  std::vector<RuntimeNameRule> rules;
  bool empty() const { return lines.empty(); }
};

// True when `line` is a run-time-name line (" runtime-names" with or without more after it).
bool isRuntimeNamesLine(std::string_view line);

// Takes the run-time-name line `line` into `rule`; returns the refusal, or empty.
std::string parseRuntimeNamesLine(std::string_view line, RuntimeNameRule& rule);

}  // namespace recase
