/*
 * Takes back respellings that the dictionary's guards forbid. The constructor reduces the guard
 * lines to one guard per word, found by upper-case key behind a bit sieve. decide reads the bytes
 * around one token and answers Holds, Fails or Open. applyToPiece goes from one difference between
 * converted and original text to the next, widens it to its token and acts on that answer; apply
 * is the same walk over a whole text. The lookup map points into the list of guards, so that list
 * must stay as the constructor left it.
 */
#include "convert/guard_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dictionary/ident_table.h"
#include "text/byte_scan.h"

namespace recase {
namespace {

// Whether table `t` of `dictionary` holds an entry of key `key`, in either form of the table.
bool tableHolds(const CompiledDictionary& dictionary, std::size_t t, std::string_view key) {
  // `key` must already be in upper case. The entries of this form are numbered from 1.
  const IdentTable& table = dictionary.tables[t];
  for (std::size_t i = 1; i <= table.count(); ++i)
    if (table.entries[i].key.view() == key) return true;
  const PackedTables& packed = dictionary.packed;
  if (packed.bytes.empty()) return false;
  // The packed form is a run of words, each a length byte followed by its spelling, so a word of 3
  // letters takes 4 bytes. The spelling is raised to upper case before it is compared.
  std::size_t at = packed.begins[t];
  for (std::uint32_t i = 0; i < packed.held[t]; ++i) {
    const auto length = static_cast<unsigned char>(packed.bytes[at]);
    if (length == key.size()) {
      bool same = true;
      for (std::size_t k = 0; k < length && same; ++k)
        same = upperCaseByte(packed.bytes[at + 1 + k]) == key[k];
      if (same) return true;
    }
    at += 1 + length;
  }
  return false;
}

bool isBlankOrLineEnd(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

}  // namespace

GuardPass::GuardPass(const CompiledDictionary& dictionary) : member_(dictionary.guards.member) {
  std::vector<SpellingGuard> found[2];
  for (const GuardLine& line : dictionary.guards.lines) {
    std::string_view word;
    SpellingGuard guard;
    // A line that parseGuardedLine turns down adds no guard.
    if (parseGuardedLine(line.text, word, guard)) found[line.table == 0 ? 0 : 1].push_back(guard);
  }
  // The keywords decide a word they hold; a word guarded twice in one table keeps its first.
  for (std::size_t t = 0; t < 2; ++t)
    for (const SpellingGuard& guard : found[t]) {
      // Comparing addresses within one vector tells which guard came earlier, so the first of two
      // lines for a word wins.
      const bool taken =
          std::any_of(guards_.begin(), guards_.end(),
                      [&](const SpellingGuard& g) { return g.key.view() == guard.key.view(); }) ||
          std::any_of(found[t].begin(), found[t].end(), [&](const SpellingGuard& g) {
            return &g < &guard && g.key.view() == guard.key.view();
          });
      // An identifier's guard is dropped even when the keyword of that name has no guard of its
      // own: the keyword table decides the spelling, so the identifier's line has no say.
      if (taken || (t == 1 && tableHolds(dictionary, 0, guard.key.view()))) continue;
      guards_.push_back(guard);
    }
  // Pointers are taken only now that the list is complete: a push_back could move the guards and
  // leave them dangling.
  for (const SpellingGuard& guard : guards_) {
    byKey_.emplace(guard.key.view(), &guard);
    // For END this is 3 * 61 + 69 * 31 + 68 = 2390, so bit 22 of word 37 is set.
    const std::size_t bit = sieveBit(guard.key.view());
    sieve_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

GuardPass::Verdict GuardPass::decide(std::string_view text, std::size_t begin, std::size_t end,
                                     std::string_view before, bool more) const {
  char key[kMaxIdentBytes];
  const std::size_t length = end - begin;
  // The key buffer holds kMaxIdentBytes, so a longer token has to be answered before the copy
  // below.
  if (length > kMaxIdentBytes) return Verdict::Holds;
  for (std::size_t i = 0; i < length; ++i) key[i] = upperCaseByte(text[begin + i]);
  const SpellingGuard* guard = nullptr;
  const std::string_view token(key, length);
  // sieveBit reads the first and last byte, so the token must not be empty. A clear bit proves
  // that the word has no guard; a set bit may be a chance match, and the map settles it.
  if (const std::size_t bit = sieveBit(token); (sieve_[bit / 64] >> (bit % 64) & 1) != 0) {
    const auto found = byKey_.find(token);
    if (found != byKey_.end()) guard = found->second;
  }
  bool open = false;
  if (const char m = member_.byte; m != 0) {
    // The byte i places before the token, or 0 where the text has none.
    auto byteBefore = [&](std::size_t i) -> char {
      // With begin at 1, the byte 2 places back is the last one of `before`.
      if (begin >= i) return text[begin - i];
      const std::size_t back = i - begin;
      return back <= before.size() ? before[before.size() - back] : '\0';
    };
    // A doubled member byte, as in 1..length, is no member access. Where the text has no second
    // byte, the 0 counts as different.
    const bool after = byteBefore(1) == m && byteBefore(2) != m;
    // An entry's own setting goes first, and the dictionary's rule is asked only for AsRule.
    auto allowedAt = [](MemberSide side, bool ruleSaysNot) {
      return side == MemberSide::Applies || (side == MemberSide::AsRule && !ruleSaysNot);
    };
    if (after && !allowedAt(guard ? guard->after : MemberSide::AsRule, member_.notAfter))
      return Verdict::Fails;
    if (!allowedAt(guard ? guard->before : MemberSide::AsRule, member_.notBefore)) {
      // This case covers the texts that end too soon to tell a single member byte from a doubled
      // one, and keeps the read of text[end + 1] below within bounds.
      if (end == text.size() || (text[end] == m && end + 1 == text.size())) {
        open = more;  // at the text's end the member byte is not there (or not doubled)
        // When nothing follows, a member byte that ends the text is surely single, so "concat."
        // fails.
        if (!more && end < text.size()) return Verdict::Fails;
      } else if (text[end] == m && text[end + 1] != m) {
        return Verdict::Fails;
      }
    }
  }
  if (guard == nullptr) return open ? Verdict::Open : Verdict::Holds;
  std::size_t next = end;
  while (next < text.size() && isBlankOrLineEnd(text[next])) ++next;
  const bool byByte = guard->callOnly || guard->beforeEquals || guard->beforeNumber;
  // The blanks reached the end of the piece, and the byte that decides may still come.
  if (next == text.size() && more && (byByte || !guard->nextWord.empty())) return Verdict::Open;
  if (byByte) {
    const char byte = next < text.size() ? text[next] : ' ';
    // Whether a "=" is one "=" rests on the byte after it.
    if (guard->beforeEquals && byte == '=' && next + 1 == text.size() && more) return Verdict::Open;
    // At the end of the whole text a blank stands in, so a final "kind=" still counts as one "=".
    const char after = next + 1 < text.size() ? text[next + 1] : ' ';
    const bool call = guard->callOnly && byte == '(';
    const bool equals = guard->beforeEquals && byte == '=' && after != '=' && after != '>';
    const bool number = guard->beforeNumber && byte >= '0' && byte <= '9';
    // One of the listed conditions is enough: a guard of "( =" accepts either byte.
    if (!call && !equals && !number) return Verdict::Fails;
  }
  if (!guard->nextWord.empty()) {
    const std::string_view word = guard->nextWord.view();
    std::size_t stop = next;
    while (stop < text.size() && isIdentByte(text[stop])) ++stop;
    // A word cut off by the end of the piece may still grow. For "stop", a piece ending in "sto"
    // or "stop" stays open, one ending in "stopp" is already too long, and "stx" fails in the loop
    // below.
    if (stop == text.size() && more && stop - next <= word.size()) open = true;
    if (stop - next != word.size() && !open) return Verdict::Fails;
    for (std::size_t i = 0; i < word.size() && next + i < stop; ++i)
      if (upperCaseByte(text[next + i]) != word[i]) return Verdict::Fails;
  }
  return open ? Verdict::Open : Verdict::Holds;
}

void GuardPass::apply(std::span<char> text, std::string_view original, ScanMode mode) const {
  std::vector<OpenToken> open;
  // With `more` false, decide has no path to Open, so the list stays empty and can be dropped.
  applyToPiece(text, original, mode, {}, false, text.size(), open);
}

void GuardPass::applyToPiece(std::span<char> text, std::string_view original, ScanMode mode,
                             std::string_view before, bool more, std::size_t upTo,
                             std::vector<OpenToken>& open) const {
  if (!active()) return;
  const std::string_view converted(text.data(), text.size());
  const std::size_t size = text.size();
  std::size_t walked = 0;  // Shift-JIS: a character start at or before every token still ahead
  // Only tokens that the conversion changed are visited.
  for (std::size_t at = firstDifference(text.data(), original.data(), 0, upTo); at < upTo;) {
    std::size_t begin = at, end = at + 1;
    // In the bytes 83 61 62 the 61 is a trail byte and the token is just 62; going backwards over
    // identifier bytes would take in both.
    if (mode == ScanMode::ShiftJis) {
      // A trail byte may be a letter, so a token's start is found by a walk from a character
      // start, never backwards.
      for (;;) {
        // A lead byte as the last byte moves the walk one past the end, hence >= and not ==.
        if (walked >= size) return;
        if (!isIdentByte(text[walked])) {
          walked += isLeadByte(text[walked]) ? 2 : 1;
          continue;
        }
        std::size_t stop = walked + 1;
        while (stop < size && isIdentByte(text[stop])) ++stop;
        // The first token that ends beyond the difference is the one that holds it.
        if (stop > at) {
          begin = walked;
          end = stop;
          break;
        }
        walked = stop;
      }
      walked = end;
    } else {
      while (begin > 0 && isIdentByte(text[begin - 1])) --begin;
      while (end < size && isIdentByte(text[end])) ++end;
    }
    switch (decide(converted, begin, end, before, more)) {
      case Verdict::Holds:
        break;
      case Verdict::Fails:
        std::memcpy(text.data() + begin, original.data() + begin, end - begin);
        break;
      case Verdict::Open:
        open.push_back({begin, end});
        break;
    }
    // A token may begin before `upTo` and end beyond it, in which case the search is over.
    at = end < upTo ? firstDifference(text.data(), original.data(), end, upTo) : upTo;
  }
}

}  // namespace recase
