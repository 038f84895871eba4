#include "dictionary/dictionary_compiler.h"

#include <algorithm>
#include <vector>

#include "dictionary/region_lines.h"
#include "platform/fail_places.h"
#include "platform/input_file.h"
#include "platform/name_probes.h"
#include "text/byte_class.h"
#include "text/text_search.h"

namespace recase {
namespace {

// A line of a list as a message shows it: control bytes as "?", so that the message stays one
// line and sends nothing to a terminal, and cut after kShownBytes bytes.
std::string shownLine(std::string_view line) {
  constexpr std::size_t kShownBytes = 64;
  std::string shown;
  for (const char byte : line.substr(0, kShownBytes)) {
    const auto b = static_cast<unsigned char>(byte);
    shown += b < 0x20 || b == 0x7F ? '?' : byte;
  }
  if (line.size() > kShownBytes) shown += "...";
  return shown;
}

// The comment pairs of the list `name` into `table`: every non-empty line is one pair, or, where
// it begins with a space, a member line, a run-time-name line or a region line, which also goes
// to `regionLines`. Returns the refusal
// for a line that is neither or for an eleventh pair, or empty.
std::string readCommentPairs(std::string_view name, CommentTable& table,
                             std::vector<RegionLine>& regionLines, SpellingGuards& guards,
                             RuntimeNames& runtimeNames) {
  table = CommentTable{};
  LineReader in(name, kCommentListPlace);
  LineText line;
  for (std::size_t lineNumber = 1; !in.atEnd(); ++lineNumber) {
    in.readLine(line);
    if (line.empty()) continue;
    const std::string where = std::string(name) + " line " + std::to_string(lineNumber) + ": ";
    if (isMemberLine(line.view())) {
      if (!guards.memberLine.empty()) return where + "a second member line";
      const std::string why = parseMemberLine(line.view(), guards.member);
      if (!why.empty()) return where + "\"" + shownLine(line.view()) + "\": " + why;
      guards.memberLine = std::string(line.view());
      continue;
    }
    if (isRuntimeNamesLine(line.view())) {
      RuntimeNameRule rule;
      const std::string why = parseRuntimeNamesLine(line.view(), rule);
      if (!why.empty()) return where + "\"" + shownLine(line.view()) + "\": " + why;
      runtimeNames.lines.emplace_back(line.view());
      runtimeNames.rules.push_back(std::move(rule));
      continue;
    }
    if (isRegionLine(line.view())) {
      const int before = table.count;
      const std::string why = addRegionLine(line.view(), table);
      if (!why.empty()) return where + "\"" + shownLine(line.view()) + "\": " + why;
      regionLines.push_back({table.count == before ? 0 : table.count, std::string(line.view())});
      continue;
    }
    if (table.count == kMaxCommentPairs)
      return where + "more than " + std::to_string(kMaxCommentPairs) + " comment pairs";
    const std::optional<CommentPair> pair = splitCommentPair(line.view());
    if (!pair)
      return where + "\"" + std::string(line.view()) +
             "\" is not a start marker, a space and an end marker";
    table.pairs[++table.count] = *pair;
  }
  in.close();
  return {};
}

// The word of `line` when it is an identifier line or a guarded line; else empty.
std::string_view entryWord(std::string_view line) {
  if (isIdentLine(line)) return line;
  std::string_view word;
  SpellingGuard guard;
  return parseGuardedLine(line, word, guard) ? word : std::string_view{};
}

// The number of identifier lines and guarded lines of the list `name`. Every other non-empty
// line is named to `noteSkipped`, when it is given.
std::size_t countIdentLines(std::string_view name, FailPlace place,
                            const SkippedLineNote& noteSkipped) {
  LineReader in(name, place);
  LineText line;
  std::size_t count = 0;
  for (std::size_t lineNumber = 1; !in.atEnd(); ++lineNumber) {
    in.readLine(line);
    if (!entryWord(line.view()).empty()) {
      ++count;
    } else if (!line.empty() && noteSkipped) {
      const std::string_view text = line.view();
      const bool identBytesOnly =
          std::all_of(text.begin(), text.end(), [](char c) { return isIdentByte(c); });
      noteSkipped(std::string(name) + " line " + std::to_string(lineNumber) + ": \"" +
                  shownLine(line.view()) + "\" " +
                  (identBytesOnly ? "is longer than " + std::to_string(kMaxIdentBytes) + " bytes"
                                  : std::string("is not an identifier")) +
                  "; skipped");
    }
  }
  in.close();
  return count;
}

// Entries 1 to count() of `table` from the identifier lines and guarded lines of the list
// `name`, in list order; each guarded line goes to `guards` too, as table `t`'s. Lines beyond
// the table's room (should the list have grown since it was counted) are left out.
void loadIdentLines(std::string_view name, FailPlace place, IdentTable& table, int t,
                    SpellingGuards& guards) {
  LineReader in(name, place);
  LineText line;
  std::size_t loaded = 0;
  while (!in.atEnd() && loaded < table.count()) {
    in.readLine(line);
    const std::string_view word = entryWord(line.view());
    if (word.empty()) continue;
    table.entries[++loaded] = makeEntry(word);
    if (word.size() != line.view().size()) guards.lines.push_back({t, std::string(line.view())});
  }
  in.close();
}

}  // namespace

std::optional<CommentPair> splitCommentPair(std::string_view line) {
  const std::size_t space = findText(" ", line);
  // No space, or a space first: no start marker.
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  CommentPair pair;
  pair.start.assign(line.substr(0, space));
  pair.end.assign(line.substr(space + 1));
  return pair;
}

bool isIdentLine(std::string_view line) {
  if (line.empty() || line.size() > kMaxIdentBytes) return false;
  for (const char c : line)
    if (!isIdentByte(c)) return false;
  return true;
}

std::string compileDictionaries(std::string_view commentListName,
                                const std::array<std::string, 2>& listNames,
                                std::string_view compiledName, std::string_view programName,
                                const SkippedLineNote& noteSkipped) {
  // Everything is read and checked before the compiled file is opened, so a refusal (or a
  // failure) leaves it as it was.
  CompiledDictionary dictionary;
  // A list that is there must be read: one that cannot be is a failure, never an empty list.
  if (!nameExists(commentListName) && !nameExists(listNames[0]) && !nameExists(listNames[1]))
    return listNames[0] + ", " + listNames[1] + " and " + std::string(commentListName) +
           ": none of the lists is there";
  if (nameExists(commentListName)) {
    const std::string refusal =
        readCommentPairs(commentListName, dictionary.comments, dictionary.regionLines,
                         dictionary.guards, dictionary.runtimeNames);
    if (!refusal.empty()) return refusal;
  }
  std::array<std::size_t, 2> counts{};
  for (std::size_t t = 0; t < 2; ++t) {
    if (!nameExists(listNames[t])) continue;
    counts[t] = countIdentLines(listNames[t], kIdentListPlaces[t], noteSkipped);
    if (counts[t] > kMaxTableEntries)
      return listNames[t] + ": " + std::to_string(counts[t]) + " identifiers, more than the " +
             std::to_string(kMaxTableEntries) + " a table can hold";
  }
  for (std::size_t t = 0; t < 2; ++t) {
    if (counts[t] == 0) continue;  // no block, and an index of zeros
    IdentTable& table = dictionary.tables[t];
    table = allocateIdentTable(counts[t]);
    loadIdentLines(listNames[t], kIdentListPlaces[t], table, static_cast<int>(t),
                   dictionary.guards);
    sortIdentTable(table);
    dictionary.indexes[t] = buildLetterIndex(table);
  }
  writeCompiledDictionary(compiledName, dictionary, programName);
  return {};
}

}  // namespace recase
