#include "dictionary/dictionary_compiler.h"

#include "platform/dos_file.h"
#include "platform/fail_places.h"
#include "text/byte_class.h"
#include "text/text_search.h"

namespace recase {
namespace {

// The comment pairs of the list `name` into `table`: every non-empty line is one pair. Returns
// the refusal for a line that is no pair or for an eleventh pair, or empty.
std::string readCommentPairs(std::string_view name, CommentTable& table) {
  table = CommentTable{};
  LineReader in(name, kCommentListPlace);
  LineText line;
  for (std::size_t lineNumber = 1; !in.atEnd(); ++lineNumber) {
    in.readLine(line);
    if (line.empty()) continue;
    const std::string where = std::string(name) + " line " + std::to_string(lineNumber) + ": ";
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

// The number of identifier lines of the list `name`.
std::size_t countIdentLines(std::string_view name, FailPlace place) {
  LineReader in(name, place);
  LineText line;
  std::size_t count = 0;
  while (!in.atEnd()) {
    in.readLine(line);
    if (isIdentLine(line.view())) ++count;
  }
  in.close();
  return count;
}

// Entries 1 to count() of `table` from the identifier lines of the list `name`, in list order.
// Lines beyond the table's room (should the list have grown since it was counted) are left out.
void loadIdentLines(std::string_view name, FailPlace place, IdentTable& table) {
  LineReader in(name, place);
  LineText line;
  std::size_t loaded = 0;
  while (!in.atEnd() && loaded < table.count()) {
    in.readLine(line);
    if (isIdentLine(line.view())) table.entries[++loaded] = makeEntry(line.view());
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
  if (line.empty()) return false;
  for (const char c : line)
    if (!isIdentByte(c)) return false;
  return true;
}

std::string compileDictionaries(std::string_view commentListName,
                                const std::array<std::string, 2>& listNames,
                                std::string_view compiledName, std::string_view programName) {
  // Everything is read and checked before the compiled file is opened, so a refusal (or a
  // failure) leaves it as it was.
  CompiledDictionary dictionary;
  // A list that is there must be read: one that cannot be is a failure, never an empty list.
  if (!nameExists(commentListName) && !nameExists(listNames[0]) && !nameExists(listNames[1]))
    return listNames[0] + ", " + listNames[1] + " and " + std::string(commentListName) +
           ": none of the lists is there";
  if (nameExists(commentListName)) {
    const std::string refusal = readCommentPairs(commentListName, dictionary.comments);
    if (!refusal.empty()) return refusal;
  }
  std::array<std::size_t, 2> counts{};
  for (std::size_t t = 0; t < 2; ++t) {
    if (!nameExists(listNames[t])) continue;
    counts[t] = countIdentLines(listNames[t], kIdentListPlaces[t]);
    if (counts[t] > kMaxTableEntries)
      return listNames[t] + ": " + std::to_string(counts[t]) + " identifiers, more than the " +
             std::to_string(kMaxTableEntries) + " a table can hold";
  }
  for (std::size_t t = 0; t < 2; ++t) {
    if (counts[t] == 0) continue;  // no block, and an index of zeros
    IdentTable& table = dictionary.tables[t];
    table = allocateIdentTable(counts[t]);
    loadIdentLines(listNames[t], kIdentListPlaces[t], table);
    sortIdentTable(table);
    dictionary.indexes[t] = buildLetterIndex(table);
  }
  writeCompiledDictionary(compiledName, dictionary, programName);
  return {};
}

}  // namespace recase
