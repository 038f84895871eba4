// Guards: where an entry of the identifier lists applies. A guarded line of a list is the word,
// then fields each after one space:
//   "("          the entry applies only before "(" (blanks and line ends between allowed)
//   "="          the entry applies only before one "=" (not "==" nor "=>")
//   "#"          the entry applies only before a number (a digit)
//                (blanks and line ends between allowed in all three; given together, "(", "="
//                and "#" let the entry apply before any of them)
//   ">WORD"      the entry applies only before the identifier WORD (in any letter case; blanks
//                and line ends between allowed)
//   "+after"     the entry applies right after the member byte, "-after" it does not
//   "+before"    the entry applies right before the member byte, "-before" it does not
// The member byte is a setting of the comment-pair list, the line " member BYTE" with, after
// it, "-after" and/or "-before": where an entry that says nothing of its own does not apply.
// A member byte doubled ("..") is no member access. Today's identifier lines never hold a
// space, and today's comment-pair lists never a " member" line, so no list written before means
// anything else by one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/ident_table.h"
#include "platform/byte_text.h"

namespace recase {

// Where an entry applies next to the member byte: as the dictionary's member rule says, always,
// or never.
enum class MemberSide : std::uint8_t { AsRule, Applies, Never };

struct SpellingGuard {
  ByteText<kMaxIdentBytes> key;       // upper case of the entry's word
  bool callOnly = false;              // only before "("
  bool beforeEquals = false;          // only before one "="
  bool beforeNumber = false;          // only before a digit (with the two above: before any)
  ByteText<kMaxIdentBytes> nextWord;  // upper case; empty: any next word
  MemberSide after = MemberSide::AsRule, before = MemberSide::AsRule;
};

struct MemberRule {
  char byte = 0;  // 0: none
  bool notAfter = false, notBefore = false;
};

// A guarded line as the compiled file keeps it: its table (0 keywords, 1 identifiers) and the
// line as written.
struct GuardLine {
  int table = 0;
  std::string text;
};

struct SpellingGuards {
  MemberRule member;
  std::string memberLine;  // as written; empty when there is none
  std::vector<GuardLine> lines;
  bool empty() const { return member.byte == 0 && lines.empty(); }
};

// The word of a guarded line and its guard, when `line` is one: a word of up to 32 identifier
// bytes, then one or more well-formed fields; else nothing.
bool parseGuardedLine(std::string_view line, std::string_view& word, SpellingGuard& guard);

// True when `line` is a member line (" member" with or without more after it).
bool isMemberLine(std::string_view line);

// Takes the member line `line` into `rule`; returns the refusal, or empty.
std::string parseMemberLine(std::string_view line, MemberRule& rule);

}  // namespace recase
