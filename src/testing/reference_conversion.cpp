/*
 * Respells the identifiers of a text line by line in slow, literal steps and copies comment
 * regions unchanged. convertLine alternates convertCode and continueRegion or, when hasRegionKinds
 * holds, goes through convertLineByKinds and convertKinds. Open regions are kept from line to line
 * in the members, so one converter must get the lines of a text in order. applyGuardsLiterally and
 * applyOffOnLiterally put original spellings back into converted text by the original's offsets,
 * so both texts must have the same length.
 */
#include "testing/reference_conversion.h"

#include <algorithm>
#include <optional>

#include "testing/reference_tables.h"

namespace recase::testing_support {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool isTagByte(char byte, bool first, std::string_view tagBytes) {
  if (!tagBytes.empty()) return tagBytes.find(byte) != std::string_view::npos;
  return isIdentByte(byte) && !(first && byte >= '0' && byte <= '9');
}

// The length of the opening of `pair` at `at` of `line`, or kNone; the tag of a tagged one.
bool beginsIgnoringCase(std::string_view text, std::string_view prefix);

// Whether the word `word` stands at `at` of `line` as a whole identifier token, in any case.
bool wordAt(std::string_view word, std::string_view line, std::size_t at) {
  return beginsIgnoringCase(line.substr(at), word) && (at == 0 || !isIdentByte(line[at - 1])) &&
         (at + word.size() == line.size() || !isIdentByte(line[at + word.size()]));
}

// Gives the length of the whole opening: with `$` as start and startAfterTag, `$ab$` gives 4 and
// the tag `ab`, `$$` gives 2 and an empty tag. `tag` is written only when a tagged pair opens.
std::size_t openingAt(const CommentPair& pair, std::string_view line, std::size_t at,
                      std::string& tag) {
  const std::string_view rest = line.substr(at);
  const std::string_view start = pair.start.view();
  if (pair.kind == PairKind::Word) return wordAt(start, line, at) ? start.size() : kNone;
  if (rest.empty() || !rest.starts_with(start)) return kNone;
  if (pair.kind == PairKind::LineStart && at != 0) return kNone;
  if (pair.kind != PairKind::Tagged) return start.size();
  std::size_t n = start.size();
  while (n < rest.size() && n - start.size() < kMaxMarkerBytes &&
         isTagByte(rest[n], n == start.size(), pair.tagBytes.view()))
    ++n;
  if (!rest.substr(n).starts_with(pair.startAfterTag.view())) return kNone;
  tag = std::string(rest.substr(start.size(), n - start.size()));
  return n + pair.startAfterTag.size();
}

bool beginsIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (upperCaseByte(text[i]) != upperCaseByte(prefix[i])) return false;
  return true;
}

// Whether `line` ends with `continuation`, blanks after it aside.
bool endsContinued(std::string_view line, std::string_view continuation) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  // Every text ends with an empty string, so without the first test a pair that has no
  // continuation would run on past each line end.
  return !continuation.empty() && line.ends_with(continuation);
}

}  // namespace

// Cuts a run of identifier bytes, or of other bytes, off the front of `chunk`, which must not be
// empty: `ab+c` gives `ab`, `+`, `c`.
Token nextToken(std::string_view& chunk, ScanMode mode) {
  const std::size_t a = chunk.size();
  const bool ident = isIdentByte(chunk[0]);
  std::size_t n = 1;  // bytes of the token so far
  if (a >= 2) {
    for (;;) {
      // A lead byte takes its trail byte into the token, whatever the trail byte is. Identifier
      // bytes are never lead bytes, so this only ever extends a token of other bytes.
      if (mode == ScanMode::ShiftJis && isLeadByte(chunk[n - 1])) ++n;
      if (n >= a) break;
      if (isIdentByte(chunk[n]) != ident) break;
      ++n;
      if (n >= a) break;  // also when byte n is a lead byte whose trail lies past the chunk
    }
  }
  const Token token{chunk.substr(0, n), ident};
  chunk.remove_prefix(n);
  return token;
}

// Outside SingleByte mode a match begins only at the first byte of a character: in 0x83 0x7B the
// second byte equals `{` but is stepped over. Empty text gives kNone even for an empty pattern.
std::size_t walkFind(std::string_view pattern, std::string_view text, ScanMode mode) {
  if (text.empty()) return kNone;
  if (pattern.empty()) return 0;
  if (mode == ScanMode::SingleByte) return text.find(pattern);
  for (std::size_t i = 0; i < text.size(); i += isLeadByte(text[i]) ? 2 : 1)
    if (text[i] == pattern[0] && text.size() - i >= pattern.size() &&
        text.compare(i, pattern.size(), pattern) == 0)
      return i;
  return kNone;
}

// Pairs are numbered from 1, as 0 in state_ means code. comments_ is the converter's own copy,
// which findEarliestComment reorders; nests_ starts from the table and is then changed by
// directives in openPair.
ReferenceConverter::ReferenceConverter(const CompiledDictionary& dictionary, ScanMode mode)
    : dictionary_(dictionary), comments_(dictionary.comments), mode_(mode) {
  for (int k = 1; k <= std::min<int>(comments_.count, kMaxCommentPairs); ++k)
    nests_[static_cast<std::size_t>(k)] = comments_.pairs[k].nests;
}

std::string ReferenceConverter::convertLine(std::string_view line, std::vector<bool>* inRegion) {
  out_.clear();
  inRegion_.clear();
  if (hasRegionKinds(comments_)) {
    convertLineByKinds(line);
    if (inRegion) *inRegion = inRegion_;
    return out_;
  }
  while (!line.empty()) {
    if (state_ == 0) {
      convertCode(line);
    } else {
      continueRegion(line);
    }
  }
  // Unlike the plain steps, a region that runs to the end of its line closes there, also when
  // its start marker was the last thing on the line.
  if (state_ != 0 && comments_.pairs[state_].end.empty()) state_ = 0;
  if (inRegion) *inRegion = inRegion_;
  return out_;
}

void ReferenceConverter::convertCode(std::string_view& line) {
  if (comments_.count >= 1) state_ = findEarliestComment(line);
  std::size_t n = line.size();
  // The start marker is cut off with the code, so letters in it go through lookupIdent and its
  // bytes are flagged as outside the region.
  if (state_ != 0) n = found_[state_] + comments_.pairs[state_].start.size();
  std::string_view chunk = line.substr(0, n);
  line.remove_prefix(n);
  while (!chunk.empty()) {
    const Token token = nextToken(chunk, mode_);
    const CompiledDictionary& d = dictionary_;
    out_ += token.identifier
                ? lookupIdent(token.text, d.tables[0], d.indexes[0], d.tables[1], d.indexes[1])
                : token.text;
    inRegion_.insert(inRegion_.end(), token.text.size(), false);
  }
}

// Sorts pairs and places together and returns the first pair that has a place: places 7, none, 3
// become none, 3, 7, which gives 2. The new order stays for later calls. state_ is an index into
// it and remains right because convertCode runs only while no region is open. nests_ is not moved
// along; only the path by kinds reads it.
int ReferenceConverter::findEarliestComment(std::string_view line) {
  const int m = std::min<int>(comments_.count, kMaxCommentPairs);
  for (int i = 1; i <= m; ++i) found_[i] = walkFind(comments_.pairs[i].start.view(), line, mode_);
  // A pair not found counts as found before all others.
  auto later = [](std::size_t a, std::size_t b) { return a != kNone && (b == kNone || a > b); };
  for (int i = 1; i <= m - 1; ++i)
    for (int j = i + 1; j <= m; ++j)
      if (later(found_[i], found_[j])) {
        std::swap(comments_.pairs[i], comments_.pairs[j]);
        std::swap(found_[i], found_[j]);
      }
  for (int i = 1; i <= m; ++i)
    if (found_[i] != kNone) return i;
  return 0;
}

void ReferenceConverter::continueRegion(std::string_view& line) {
  const std::string_view end = comments_.pairs[state_].end.view();
  std::size_t n = line.size();
  if (end.empty()) {
    state_ = 0;
  } else if (const std::size_t q = walkFind(end, line, mode_); q != kNone) {
    n = q + end.size();
    state_ = 0;
  }
  out_ += line.substr(0, n);
  inRegion_.insert(inRegion_.end(), n, true);
  line.remove_prefix(n);
}

// `after` is the answer carried in from earlier text: blanks keep it, any other token replaces it.
// With `as` a body word, `as ` gives true, while `as (` and `as x` give false.
bool ReferenceConverter::endsWithBodyWord(std::string_view code, bool after) const {
  while (!code.empty()) {
    const Token token = nextToken(code, mode_);
    if (token.identifier) {
      after = false;
      for (int i = 0; i < comments_.bodyWordCount; ++i) {
        const std::string_view word = comments_.bodyWords[static_cast<std::size_t>(i)].view();
        if (token.text.size() == word.size() && beginsIgnoringCase(token.text, word)) after = true;
      }
    } else if (token.text.find_first_not_of(" \t") != std::string_view::npos) {
      after = false;
    }
  }
  return after;
}

void ReferenceConverter::appendCode(std::string_view code) {
  // Must come before the loop, which uses `code` up. The answer outlives the line, so a body word
  // at the end of one line counts for an opening on the next.
  afterBodyWord_ = endsWithBodyWord(code, afterBodyWord_);
  while (!code.empty()) {
    const Token token = nextToken(code, mode_);
    const CompiledDictionary& d = dictionary_;
    out_ += token.identifier
                ? lookupIdent(token.text, d.tables[0], d.indexes[0], d.tables[1], d.indexes[1])
                : token.text;
    inRegion_.insert(inRegion_.end(), token.text.size(), false);
  }
}

void ReferenceConverter::appendRegion(std::string_view text) {
  out_ += text;
  inRegion_.insert(inRegion_.end(), text.size(), true);
}

// With `as` a body word and `$$` a tagged pair, `as $$ x $$ y` goes in three parts: convertKinds
// returns 5, just after the opening, with bodyClose_ set; the closing is found 3 bytes on, so ` x
// ` is converted as code; the rest is converted from 10.
void ReferenceConverter::convertLineByKinds(std::string_view line) {
  // A code body ends at the first place of its closing, whatever is open inside it then.
  std::size_t pos = 0;
  for (;;) {
    if (bodyClose_.empty()) {
      pos = convertKinds(line, pos);
      if (bodyClose_.empty()) break;
      continue;
    }
    const std::size_t q = walkFind(bodyClose_, line.substr(pos), mode_);
    if (q == kNone) {
      convertKinds(line, pos);
      break;
    }
    // The line is cut at its end but keeps its beginning, because openingAt tests for place 0 and
    // wordAt looks at the byte before the word.
    convertKinds(line.substr(0, pos + q), pos);
    appendRegion(bodyClose_);
    pos += q + bodyClose_.size();
    bodyClose_.clear();
    state_ = 0;
    inner_ = 0;
    afterBodyWord_ = false;
  }
  if (state_ == 0) return;
  // The line end closes the innermost open pair if that has no end marker, or is line bounded and
  // not continued. Tagged pairs are excepted, as their closing is the one built in close_. When an
  // inner pair closes, the word region around it stays open.
  const CommentPair& open = comments_.pairs[inner_ != 0 ? inner_ : state_];
  if ((open.kind != PairKind::Tagged && open.end.empty()) ||
      (open.kind == PairKind::LineBounded && !endsContinued(line, open.continuation.view()))) {
    if (inner_ != 0) {
      inner_ = 0;
      depth_ = 1;
    } else {
      state_ = 0;
    }
  }
}

void ReferenceConverter::openPair(int pair, std::string_view line, std::size_t at,
                                  const std::string& tag) {
  const int m = std::min<int>(comments_.count, kMaxCommentPairs);
  // The first directive that matches sets the nesting of every Nesting pair. This happens before
  // the region is scanned, so it already governs the comment that holds it, and it lasts until
  // another directive.
  for (int i = 0; i < comments_.directiveCount; ++i) {
    const ModeDirective& directive = comments_.directives[static_cast<std::size_t>(i)];
    if (directive.pair == pair && beginsIgnoringCase(line.substr(at), directive.text.view())) {
      for (int k = 1; k <= m; ++k)
        if (comments_.pairs[k].kind == PairKind::Nesting)
          nests_[static_cast<std::size_t>(k)] = directive.nests;
      break;
    }
  }
  const CommentPair& opened = comments_.pairs[pair];
  depth_ = 1;
  // With `$` as end and endAfterTag, the opening `$ab$` is closed by `$ab$`, not by a `$$` inside.
  close_ = std::string(opened.end.view()) + tag + std::string(opened.endAfterTag.view());
}

std::size_t ReferenceConverter::regionThrough(int pair, std::string_view rest) {
  const CommentPair& open = comments_.pairs[pair];
  if (open.kind == PairKind::Tagged) {
    const std::size_t q = walkFind(close_, rest, mode_);
    return q == kNone ? kNone : q + close_.size();
  }
  if (open.end.empty()) return rest.size();
  if (open.kind == PairKind::Nesting && nests_[static_cast<std::size_t>(pair)]) {
    // depth_ outlives the call, so nesting may span lines. From depth 1, `a{b}c}` goes to 2, 1, 0
    // and gives 6; `a{b}` comes back to 1 and gives kNone. As the end is tested first, a pair with
    // equal markers closes instead of nesting.
    for (std::size_t at = 0; at < rest.size();) {
      if (rest.substr(at).starts_with(open.end.view())) {
        at += open.end.size();
        if (--depth_ == 0) return at;
      } else if (rest.substr(at).starts_with(open.start.view())) {
        at += open.start.size();
        ++depth_;
      } else {
        at += mode_ == ScanMode::ShiftJis && isLeadByte(rest[at]) ? 2 : 1;
      }
    }
    return kNone;
  }
  const std::size_t q = walkFind(open.end.view(), rest, mode_);
  return q == kNone ? kNone : q + open.end.size();
}

// Converts from `pos` and gives the line's length or, when a tagged opening begins a code body,
// the place after that opening, so that the caller can look for the body's closing before anything
// in it is read.
std::size_t ReferenceConverter::convertKinds(std::string_view line, std::size_t pos) {
  const int m = std::min<int>(comments_.count, kMaxCommentPairs);
  auto step = [&](std::size_t at) {
    return mode_ == ScanMode::ShiftJis && isLeadByte(line[at]) ? 2 : 1;
  };
  while (pos < line.size()) {
    if (state_ == 0) {
      // Every pair's first opening on the walk by characters from pos; the earliest wins.
      std::size_t best = kNone, bestLength = 0;
      int pair = 0;
      std::string bestTag;
      for (int k = 1; k <= m; ++k) {
        // Only places before the best so far are tried, so at one place the pair earlier in the
        // table wins: with `(` as pair 1 and `(*` as pair 2, the text `(*` opens pair 1.
        for (std::size_t at = pos; at < line.size() && (best == kNone || at < best);
             at += step(at)) {
          std::string tag;
          const std::size_t length = openingAt(comments_.pairs[k], line, at, tag);
          if (length == kNone) continue;
          best = at;
          bestLength = length;
          bestTag = tag;
          pair = k;
          break;
        }
      }
      if (pair == 0) {
        appendCode(line.substr(pos));
        break;
      }
      const CommentPair& opened = comments_.pairs[pair];
      // Whether a body word stands before the opening, blanks, line ends and whole regions
      // between; a region passes that on to the code after it, a word pair its start word.
      const bool before = endsWithBodyWord(line.substr(pos, best - pos), afterBodyWord_);
      // Plain and word markers pass as code, so a start word may be respelled; the markers of
      // other kinds are copied unchanged.
      if (opened.kind == PairKind::Plain || opened.kind == PairKind::Word) {
        appendCode(line.substr(pos, best + bestLength - pos));
      } else {
        appendCode(line.substr(pos, best - pos));
        appendRegion(line.substr(best, bestLength));
      }
      const bool body = opened.kind == PairKind::Tagged && before && bodyClose_.empty();
      afterBodyWord_ = opened.kind == PairKind::Word
                           ? endsWithBodyWord(line.substr(best, bestLength), false)
                           : before && !body;
      if (body) {
        // Not inside a body: there a tagged pair is one region, whatever word is before it.
        bodyClose_ =
            std::string(opened.end.view()) + bestTag + std::string(opened.endAfterTag.view());
        return best + bestLength;
      }
      openPair(pair, line, best, bestTag);
      state_ = pair;
      pos = best + bestLength;
      continue;
    }
    const CommentPair& open = comments_.pairs[state_];
    const std::string_view rest = line.substr(pos);
    if (open.kind == PairKind::Word && inner_ == 0) {
      // The first place from pos where the end word stands, not right after a barred byte, or
      // where another pair opens (the end word first at one place, then the table's order).
      std::size_t at = pos;
      int pair = 0;
      std::size_t length = kNone;
      std::string tag;
      // With the pairs `asm`/`end` and `{`/`}`, the region of `asm { end } end` stops at `{`,
      // which becomes inner_, so the `end` inside is not seen; after `}` the search resumes and
      // stops at the second `end`.
      for (; at < line.size(); at += step(at)) {
        if (wordAt(open.end.view(), line, at) &&
            (at == 0 || open.barredBefore.view().find(line[at - 1]) == kNone))
          break;
        for (int k = 1; k <= m && pair == 0; ++k)
          if (comments_.pairs[k].kind != PairKind::Word &&
              (length = openingAt(comments_.pairs[k], line, at, tag)) != kNone)
            pair = k;
        if (pair != 0) break;
      }
      // A lead byte that ends the line makes the last step go one past it, so `at` may exceed the
      // size.
      if (at >= line.size()) {
        appendRegion(rest);
        break;
      }
      if (pair == 0) {  // the end word stays code text: the region ends before it
        appendRegion(line.substr(pos, at - pos));
        state_ = 0;
        pos = at;
        continue;
      }
      appendRegion(line.substr(pos, at + length - pos));
      openPair(pair, line, at, tag);
      inner_ = pair;
      pos = at + length;
      continue;
    }
    // An inner pair is closed before the word region around it, which then goes on; closing an
    // outer pair returns to code.
    const std::size_t through = regionThrough(inner_ != 0 ? inner_ : state_, rest);
    if (through == kNone) {
      appendRegion(rest);
      break;
    }
    appendRegion(rest.substr(0, through));
    if (inner_ != 0) {
      inner_ = 0;
      depth_ = 1;
    } else {
      state_ = 0;
    }
    pos += through;
  }
  return line.size();
}

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && beginsIgnoringCase(a, b);
}

// Whether the guard of `guard` (a parsed guarded line, or none) and `rule` let the token at
// [begin, end) of `text` be respelled.
bool guardHolds(const SpellingGuard* guard, const MemberRule& rule, std::string_view text,
                std::size_t begin, std::size_t end) {
  // A neighbouring byte counts only right beside the token and not doubled: with `.`, the word
  // `Name` stands after it in `a.Name` but not in `1..Name`. A zero byte switches this test off.
  if (rule.byte != 0) {
    const std::string twice(2, rule.byte);
    const bool rightAfter = begin >= 1 && text[begin - 1] == rule.byte &&
                            !(begin >= 2 && text.substr(begin - 2, 2) == twice);
    const bool rightBefore =
        end < text.size() && text[end] == rule.byte && text.substr(end, 2) != twice;
    const MemberSide after = guard != nullptr ? guard->after : MemberSide::AsRule;
    const MemberSide before = guard != nullptr ? guard->before : MemberSide::AsRule;
    // The word's own guard outranks the rule: Never bars, AsRule asks the rule, and any other
    // value lets the token pass this test.
    if (rightAfter &&
        (after == MemberSide::Never || (after == MemberSide::AsRule && rule.notAfter)))
      return false;
    if (rightBefore &&
        (before == MemberSide::Never || (before == MemberSide::AsRule && rule.notBefore)))
      return false;
  }
  if (guard == nullptr) return true;
  std::string_view rest = text.substr(end);
  while (!rest.empty() && std::string_view(" \t\r\n").find(rest[0]) != kNone) rest.remove_prefix(1);
  const bool call = guard->callOnly && rest.starts_with('(');
  const bool equals = guard->beforeEquals && rest.starts_with('=') && !rest.starts_with("==") &&
                      !rest.starts_with("=>");
  const bool number = guard->beforeNumber && !rest.empty() && rest[0] >= '0' && rest[0] <= '9';
  // The three conditions are alternatives: with callOnly and beforeEquals set, `Name (` and `Name
  // = 1` pass but `Name == 1` does not. With none set, nothing is asked.
  if ((guard->callOnly || guard->beforeEquals || guard->beforeNumber) && !call && !equals &&
      !number)
    return false;
  if (!guard->nextWord.empty()) {
    std::size_t n = 0;
    while (n < rest.size() && isIdentByte(rest[n])) ++n;
    if (!sameIgnoringCase(rest.substr(0, n), guard->nextWord.view())) return false;
  }
  return true;
}

}  // namespace

void applyOffOnLiterally(std::string_view original, std::string& converted, TextMode textMode) {
  auto endsLine = [&](char c) { return c == '\r' || (c == '\n' && textMode == TextMode::Unix); };
  auto markerAt = [&](std::size_t at, std::string_view word) {
    const std::string marker = "recase: " + std::string(word);
    if (original.substr(at, marker.size()) != marker) return false;
    if (at > 0 && isIdentByte(original[at - 1])) return false;
    const std::size_t after = at + marker.size();
    // Refusing `-` keeps `recase: off-line` from counting as `recase: off`, which would restore
    // everything after it.
    return after == original.size() || (!isIdentByte(original[after]) && original[after] != '-');
  };
  bool off = false;
  for (std::size_t at = 0; at < original.size(); ++at) {
    if (!off && markerAt(at, "off")) off = true;
    if (!off && markerAt(at, "off-line")) {
      // The whole line is restored, including the part before the marker, which the loop has
      // already passed. Outside Unix mode a lone LF does not bound it.
      std::size_t begin = at, end = at;
      while (begin > 0 && !endsLine(original[begin - 1])) --begin;
      while (end < original.size() && !endsLine(original[end])) ++end;
      for (std::size_t k = begin; k < end; ++k) converted[k] = original[k];
    }
    if (off && markerAt(at, "on")) {
      // `recase: on` is 10 bytes long: they are restored as well, then 9 and the loop's own step
      // move past them.
      for (std::size_t k = at; k < at + 10; ++k) converted[k] = original[k];
      off = false;
      at += 9;
      continue;
    }
    if (off) converted[at] = original[at];
  }
}

// Takes back respellings that the guards forbid. It needs the text whole, not line by line, since
// guardHolds skips line ends to see what follows a word.
void applyGuardsLiterally(const CompiledDictionary& dictionary, std::string_view original,
                          std::string& converted, ScanMode mode) {
  std::string_view rest = original;
  std::size_t at = 0;
  while (!rest.empty()) {
    const Token token = nextToken(rest, mode);
    const std::size_t begin = at, end = at + token.text.size();
    at = end;
    if (!token.identifier || converted.substr(begin, end - begin) == token.text) continue;
    bool keyword = false;
    const IdentTable& keywords = dictionary.tables[0];
    for (std::size_t i = 1; i <= keywords.count(); ++i)
      keyword = keyword || sameIgnoringCase(keywords.entries[i].key.view(), token.text);
    std::optional<SpellingGuard> guard;
    // The first line that parses, names this word and is of the right table gives the guard; later
    // ones are ignored. Without one, the member rule alone decides.
    for (const GuardLine& line : dictionary.guards.lines) {
      std::string_view word;
      SpellingGuard parsed;
      if (guard || (line.table == 0) != keyword || !parseGuardedLine(line.text, word, parsed) ||
          !sameIgnoringCase(word, token.text))
        continue;
      guard = parsed;
    }
    if (!guardHolds(guard ? &*guard : nullptr, dictionary.guards.member, original, begin, end))
      converted.replace(begin, end - begin, token.text);
  }
}

// Keeps each line's own end, so that joining the pieces gives the text back. `a` LF `b` CR LF `c`
// makes three lines in Unix mode and two in Dos mode. A line end at the very end adds no empty
// line.
std::vector<std::pair<std::string, std::string>> cutLines(std::string_view text,
                                                          TextMode textMode) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || (c == '\n' && textMode == TextMode::Unix)) {
      const bool withLf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      lines.emplace_back(line, withLf ? "\r\n" : std::string(1, c));
      line.clear();
      i += withLf ? 1 : 0;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.emplace_back(line, "");
  return lines;
}

}  // namespace recase::testing_support
