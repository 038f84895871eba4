/*
 * Parses two kinds of list line into plain structs: a word with its guard fields, and the member
 * byte with its defaults. Both parsers reset their output before reading fields and fill it as
 * they go, so the output counts only when parsing succeeds. The kinds cannot be confused, since a
 * guarded line needs a word before its first space and a member line begins with a space.
 */
#include "dictionary/spelling_guards.h"

#include "text/byte_class.h"

namespace recase {
namespace {

bool isWord(std::string_view text) {
  if (text.empty() || text.size() > kMaxIdentBytes) return false;
  for (const char c : text)
    if (!isIdentByte(c)) return false;
  return true;
}

std::string upperOf(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(upperCaseByte(c));
  return upper;
}

constexpr std::string_view kMemberWord = " member";

}  // namespace

bool parseGuardedLine(std::string_view line, std::string_view& word, SpellingGuard& guard) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || !isWord(line.substr(0, space))) return false;
  word = line.substr(0, space);
  guard = SpellingGuard{};
  // isWord has held the word to kMaxIdentBytes, the capacity of key; nextWord below relies on the
  // same test.
  guard.key.assign(upperOf(word));
  std::string_view rest = line.substr(space + 1);
  // At least one round runs, so a word followed by a lone space meets an empty field and is
  // refused. A later field overrides an earlier one on the same side: "+after -after" ends as
  // Never.
  for (;;) {
    const std::size_t next = rest.find(' ');
    const std::string_view field = rest.substr(0, next);
    if (field == "(") {
      guard.callOnly = true;
    } else if (field == "=") {
      guard.beforeEquals = true;
    } else if (field == "#") {
      guard.beforeNumber = true;
    } else if (field.starts_with('>') && isWord(field.substr(1))) {
      guard.nextWord.assign(upperOf(field.substr(1)));
    } else if (field == "+after" || field == "-after") {
      guard.after = field[0] == '+' ? MemberSide::Applies : MemberSide::Never;
    } else if (field == "+before" || field == "-before") {
      guard.before = field[0] == '+' ? MemberSide::Applies : MemberSide::Never;
    } else {
      return false;
    }
    if (next == std::string_view::npos) return true;
    rest.remove_prefix(next + 1);
  }
}

bool isMemberLine(std::string_view line) {
  return line.starts_with(kMemberWord) &&
         (line.size() == kMemberWord.size() || line[kMemberWord.size()] == ' ');
}

std::string parseMemberLine(std::string_view line, MemberRule& rule) {
  rule = MemberRule{};
  if (!isMemberLine(line)) return "a member line begins with \" member\"";
  std::string_view rest = line.substr(kMemberWord.size());
  // For " member . -after" rest is " . -after": the byte stands at 1, and a space or the end must
  // follow at 2, so that two bytes together are refused.
  if (rest.size() < 2 || rest[0] != ' ' || (rest.size() > 2 && rest[2] != ' '))
    return "\"member\" takes one byte, then \"-after\" and/or \"-before\"";
  rule.byte = rest[1];
  if (isIdentByte(rule.byte) || rule.byte == ' ' || rule.byte == '\t')
    return "a member byte is no identifier byte and no blank";
  rest.remove_prefix(2);
  while (!rest.empty()) {
    rest.remove_prefix(1);
    const std::size_t next = rest.find(' ');
    const std::string_view field = rest.substr(0, next);
    if (field == "-after")
      rule.notAfter = true;
    else if (field == "-before")
      rule.notBefore = true;
    else
      return "after the member byte only \"-after\" and \"-before\"";
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
  }
  return {};
}

}  // namespace recase
