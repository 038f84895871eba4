// The region lines of a comment-pair list: pairs of the kinds beyond the plain pair, and the
// directives that switch a nesting pair. A region line begins with a space, which no
// comment-pair line may, so no list written before means anything else by one.
#pragma once

#include <string>
#include <string_view>

#include "dictionary/compiled_dictionary.h"

namespace recase {

// Takes the region line `line` into `table`: a pair as pair count + 1, or a directive. The line
// is a space, a kind and its fields, each after one space:
//   " nest START END"          a nesting pair; with " off" after END it nests only once a
//                              directive says so
//   " bounded START END"       a line-bounded pair; a further field is its continuation marker
//   " line-start START END"    a pair whose start marker counts at a line's start only; END may
//                              be empty (the line's end closes the region)
//   " tagged START END"        a tagged pair: START and END each hold one "~", where the tag
//                              stands; a further field lists the bytes a tag is made of
//   " word START END"          a pair of two words, each counting only as a whole token in any
//                              letter case; both are code text, the text between is the region
//   " mode on TEXT"            a directive, met where the nesting pair before it whose start
//   " mode off TEXT"           marker begins TEXT opens with TEXT (which may hold spaces); it
//                              switches every nesting pair
//   " body WORD"               a word (identifier bytes, either case) after which, blanks,
//                              line ends and whole regions between, a tagged pair opens a code
//                              body: its text is converted as code, with its own regions; a
//                              tagged pair inside a body is one region, whatever stands before
// Returns the refusal (what is wrong with the line), or empty when it was taken. A table that
// is full (10 pairs, 10 directives or 10 body words) refuses a further one.
std::string addRegionLine(std::string_view line, CommentTable& table);

// True when `line` is a space and one of the kinds above, with or without more after it: a
// region line, well-formed or not. Every other line beginning with a space is, as always, no
// comment-pair line.
bool isRegionLine(std::string_view line);

}  // namespace recase
