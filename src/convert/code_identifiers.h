// The identifier tokens of a file's code text, as the conversion of the file meets them.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text_mode.h"
#include "dictionary/compiled_dictionary.h"
#include "text/byte_class.h"

namespace recase {

// Receives the identifier tokens of a file's code text in their order: the token, its offset in
// the file and the number of its line (from 1).
class IdentifierSink {
 public:
  virtual void identifier(std::string_view token, std::size_t offset, std::size_t line) = 0;

 protected:
  ~IdentifierSink() = default;
};

// Goes over whole files as the conversion of each file on its own goes over it (region state
// code text and the comment pairs in the table's order at the file's start) and hands every
// identifier token that the conversion would look up to a sink: the runs of identifier bytes of
// code text, start markers included, never a byte of a region; in Shift-JIS never a trail byte.
// In DOS text a CR ends a line, in Unix text a LF, a CR LF or a CR alone.
class CodeIdentifiers {
 public:
  CodeIdentifiers(const CommentTable& comments, ScanMode mode, TextMode textMode);

  // All of `text`, a whole file. Time is linear in its size.
  void walk(std::string_view text, IdentifierSink& sink) const;

 private:
  void walkRuns(std::string_view text, IdentifierSink& sink) const;
  void walkLines(std::string_view text, IdentifierSink& sink) const;
  std::size_t regionEnd(std::string_view text, std::size_t from, int pair) const;
  int pairAt(std::string_view text, std::size_t at) const;

  CommentTable comments_;
  ScanMode mode_;
  TextMode textMode_;
  bool byRuns_ = false;  // no pair's order can matter: one pass, not line by line
};

}  // namespace recase
