/*
 * Parses one region line into the caller's CommentTable, or returns text saying why the line is
 * refused. addRegionLine cuts off the leading space and the kind, stores "mode" and "body" lines
 * itself, and hands the other kinds to fieldsOf and pairOf, which fill a local CommentPair that is
 * copied into the table once it has passed. A "mode" line looks through the pairs already stored,
 * so its nesting pair has to be added first. A refused line leaves the table as it was.
 */
#include "dictionary/region_lines.h"

#include <algorithm>
#include <vector>

#include "text/byte_class.h"

namespace recase {
namespace {

// The fields of `text` between single spaces; an empty field stands between two spaces in a
// row or after a last one.
std::vector<std::string_view> fieldsOf(std::string_view text) {
  // Empty text still gives one empty field, so the result always has a first element; "{ " gives
  // "{" and "".
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t space = text.find(' ');
    fields.push_back(text.substr(0, space));
    if (space == std::string_view::npos) return fields;
    text.remove_prefix(space + 1);
  }
}

// Takes a pair of kind `kind` from `fields` (START, END and the kind's own ones), or says what
// is wrong.
std::string pairOf(std::string_view kind, const std::vector<std::string_view>& fields,
                   CommentPair& pair) {
  auto tooLong = [](std::string_view marker) { return marker.size() > kMaxMarkerBytes; };
  const std::size_t most = kind == "line-start" ? 2 : 3;
  if (fields.size() < (kind == "line-start" ? 1 : 2) || fields.size() > most)
    return "\"" + std::string(kind) + "\" takes a start marker, an end marker" +
           (most == 3 ? " and one field more" : "");
  const std::string_view start = fields[0];
  const std::string_view end = fields.size() > 1 ? fields[1] : std::string_view{};
  const std::string_view more = fields.size() > 2 ? fields[2] : std::string_view{};
  if (start.empty()) return "the start marker is empty";
  // Lengths are checked here, ahead of the kinds, so no branch below assigns more than 32 bytes. A
  // tagged marker is measured whole, with its "~".
  if (tooLong(start) || tooLong(end) || tooLong(more)) return "a marker of more than 32 bytes";
  if (kind == "word") {
    auto isWord = [](std::string_view marker) {
      if (marker.empty()) return false;
      for (const char byte : marker)
        if (!isIdentByte(byte)) return false;
      return true;
    };
    if (!isWord(start) || !isWord(end))
      return "a word pair's markers are two words of identifier bytes";
    // A third field that is present but empty, as a trailing space leaves it, is refused; without
    // the field barredBefore is assigned empty text.
    if (fields.size() > 2 &&
        (more.empty() || std::ranges::any_of(more, [](char byte) { return isIdentByte(byte); })))
      return "the bytes that bar an end word are no identifier bytes";
    pair.kind = PairKind::Word;
    pair.barredBefore.assign(more);
  } else if (kind == "nest") {
    if (end.empty()) return "a nesting pair needs an end marker";
    if (fields.size() > 2 && more != "off") return "after a nesting pair's markers only \"off\"";
    pair.kind = PairKind::Nesting;
    // A third field can only be "off" by now, so two fields mean that the pair nests from the
    // start.
    pair.nests = fields.size() == 2;
  } else if (kind == "bounded") {
    pair.kind = PairKind::LineBounded;
    pair.continuation.assign(more);
  } else if (kind == "line-start") {
    pair.kind = PairKind::LineStart;
  } else {  // tagged
    // Whatever kind is left lands here, since addRegionLine turns unknown kinds away before the
    // call. A new pair kind in kKinds needs a branch of its own above, or it would be read as
    // tagged.
    const std::size_t open = start.find('~'), close = end.find('~');
    if (open == std::string_view::npos || close == std::string_view::npos ||
        start.find('~', open + 1) != std::string_view::npos ||
        end.find('~', close + 1) != std::string_view::npos)
      return "a tagged pair's markers hold one \"~\" each, where the tag stands";
    if (open == 0 || close == 0) return "a tagged pair's markers begin before the tag";
    pair.kind = PairKind::Tagged;
    // The "~" itself is dropped: "[~[" has open = 1 and is stored as start "[" and startAfterTag
    // "[". This branch returns early because the assignments at the end would put the whole
    // markers back.
    pair.startAfterTag.assign(start.substr(open + 1));
    pair.endAfterTag.assign(end.substr(close + 1));
    pair.tagBytes.assign(more);
    pair.start.assign(start.substr(0, open));
    pair.end.assign(end.substr(0, close));
    return {};
  }
  pair.start.assign(start);
  pair.end.assign(end);
  return {};
}

constexpr std::string_view kKinds[] = {"nest", "bounded", "line-start", "tagged",
                                       "word", "mode",    "body"};

}  // namespace

bool isRegionLine(std::string_view line) {
  if (!line.starts_with(' ')) return false;
  // Without a second space, find gives npos and substr clamps the count to the rest of the line. A
  // lone space, or two in a row, gives an empty kind, which matches nothing.
  const std::string_view kind = line.substr(1, line.find(' ', 1) - 1);
  for (const std::string_view known : kKinds)
    if (kind == known) return true;
  return false;
}

std::string addRegionLine(std::string_view line, CommentTable& table) {
  if (!line.starts_with(' ')) return "a region line begins with a space";
  line.remove_prefix(1);
  const std::size_t space = line.find(' ');
  const std::string_view kind = line.substr(0, space);
  const std::string_view rest =
      space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
  if (kind == "mode") {
    const std::size_t cut = rest.find(' ');
    const std::string_view setting = rest.substr(0, cut);
    // Cut at the first space only, so the directive's text keeps its own spaces.
    const std::string_view text =
        cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if ((setting != "on" && setting != "off") || text.empty())
      return "\"mode\" takes \"on\" or \"off\" and the directive's text";
    if (text.size() > kMaxMarkerBytes) return "a directive of more than 32 bytes";
    if (table.directiveCount == kMaxDirectives)
      return "more than " + std::to_string(kMaxDirectives) + " directives";
    int pair = 0;
    // The first matching pair in table order wins, compared byte for byte, so letter case in the
    // start marker counts. Pairs are numbered from 1, which leaves 0 free to mean that none was
    // found.
    for (int i = 1; i <= table.count && pair == 0; ++i)
      if (table.pairs[i].kind == PairKind::Nesting && text.starts_with(table.pairs[i].start.view()))
        pair = i;
    if (pair == 0) return "no nesting pair before it has a start marker that begins the directive";
    ModeDirective& directive = table.directives[static_cast<std::size_t>(table.directiveCount++)];
    directive.text.assign(text);
    directive.pair = pair;
    directive.nests = setting == "on";
    return {};
  }
  if (kind == "body") {
    bool word = !rest.empty() && rest.size() <= kMaxMarkerBytes;
    for (const char byte : rest) word = word && isIdentByte(byte);
    if (!word) return "\"body\" takes one word of at most 32 identifier bytes";
    if (table.bodyWordCount == kMaxBodyWords)
      return "more than " + std::to_string(kMaxBodyWords) + " body words";
    table.bodyWords[static_cast<std::size_t>(table.bodyWordCount++)].assign(rest);
    return {};
  }
  // The space is put back because isRegionLine expects it. "mode" and "body" have returned
  // already, so only pair kinds get past this.
  if (!isRegionLine(std::string(" ") + std::string(kind)))
    return "the kind is none of nest, bounded, line-start, tagged, word, mode and body";
  if (table.count >= kMaxCommentPairs)
    return "more than " + std::to_string(kMaxCommentPairs) + " comment pairs";
  CommentPair pair;
  const std::string why = pairOf(kind, fieldsOf(rest), pair);
  if (!why.empty()) return why;
  // Pairs fill places 1 to count, while directives and body words start at 0. Repeated pairs are
  // not looked for and take a place each.
  table.pairs[++table.count] = pair;
  return {};
}

}  // namespace recase
