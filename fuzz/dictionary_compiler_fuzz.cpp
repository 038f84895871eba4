// Any bytes as the three dictionary lists. The make run must either refuse with one line and
// leave the compiled file as it was, or write a file that the conversion run takes without a
// refusal and that holds exactly what the lists say. The expected dictionary is worked out here
// from the list rules directly: lines end at CR LF, CR or LF, 0x1A ends a list, a line counts
// with its first 255 bytes, texts keep their first 32, the tables are in the order of the
// literal exchange sort, and a guarded line gives its word and is kept as written.
//
// Input layout: byte 0 says which lists exist (bit 0 the comment-pair list, bit 1 the keyword
// list, bit 2 the identifier list); bytes 1-2 and 3-4 are the lengths (little-endian) of the
// comment-pair and keyword lists, which follow; the identifier list is the rest.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/compiled_dictionary.h"
#include "dictionary/dictionary_compiler.h"
#include "dictionary/ident_table.h"
#include "fuzz/fuzz_files.h"
#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"
#include "text/byte_class.h"

namespace recase::fuzz {
namespace {

using testing_support::cutLines;
using testing_support::exchangeSortIdentTable;

constexpr std::size_t kLineBytes = 255;
constexpr std::string_view kUntouched = "the compiled file as it was before the make run";

// The lines of a list, each cut to its first 255 bytes: CR, LF or CR LF end a line, and a 0x1A
// ends the list.
std::vector<std::string> listLines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const auto& [text, end] : cutLines(bytes.substr(0, bytes.find('\x1A')), TextMode::Unix))
    lines.push_back(text.substr(0, kLineBytes));
  return lines;
}

bool allIdentBytes(std::string_view line) {
  if (line.empty()) return false;
  for (const char c : line)
    if (!isIdentByte(c)) return false;
  return true;
}

bool isEntryWord(std::string_view text) {
  return allIdentBytes(text) && text.size() <= kMaxIdentBytes;
}

// The word of an entry line: the whole line when it is one word, or the word before the fields
// of a guarded line ("(", "=", "#", ">WORD", "+after", "-after", "+before", "-before", one space
// before each); else empty.
std::string_view entryWordOf(std::string_view line) {
  if (isEntryWord(line)) return line;
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || !isEntryWord(line.substr(0, space))) return {};
  std::string_view rest = line.substr(space);
  while (!rest.empty()) {
    if (rest[0] != ' ') return {};
    rest.remove_prefix(1);
    const std::string_view field = rest.substr(0, rest.find(' '));
    const bool known = field == "(" || field == "=" || field == "#" || field == "+after" ||
                       field == "-after" || field == "+before" || field == "-before" ||
                       (field.starts_with('>') && isEntryWord(field.substr(1)));
    if (!known) return {};
    rest.remove_prefix(field.size());
  }
  return line.substr(0, space);
}

// What the lists describe: the dictionary, or nothing when the make run must refuse them. A
// comment-pair list with a line that begins with a space (a region or member line) is not worked
// out here: then only the identifier tables and their guarded lines are checked.
struct Expected {
  std::optional<CompiledDictionary> dictionary;
  bool commentsKnown = true;
};

// Adds to `d` the tables that `lists` describe, with their guarded lines in list order; false
// when the make run must refuse them.
bool addTables(const std::array<std::optional<std::string>, 2>& lists, CompiledDictionary& d) {
  for (std::size_t t = 0; t < 2; ++t) {
    if (!lists[t]) continue;
    std::vector<std::string> spellings;
    for (const std::string& line : listLines(*lists[t])) {  // a longer line is skipped, not cut
      const std::string_view word = entryWordOf(line);
      if (word.empty()) continue;
      spellings.emplace_back(word);
      if (word.size() != line.size()) d.guards.lines.push_back({static_cast<int>(t), line});
    }
    if (spellings.size() > kMaxTableEntries) return false;
    if (spellings.empty()) continue;
    IdentTable& table = d.tables[t];
    table.entries.assign(spellings.size() + 1, IdentEntry{});
    for (std::size_t i = 0; i < spellings.size(); ++i)
      table.entries[i + 1] = makeEntry(spellings[i]);
    exchangeSortIdentTable(table);
    for (std::size_t i = 1; i <= table.count(); ++i) {
      const auto s = static_cast<std::size_t>(
          letterSlot(static_cast<unsigned char>(table.entries[i].key.view()[0])));
      if (d.indexes[t][s].first == 0) d.indexes[t][s].first = static_cast<std::uint16_t>(i);
      ++d.indexes[t][s].count;
    }
  }
  return true;
}

Expected expectedDictionary(const std::optional<std::string>& comments,
                            const std::array<std::optional<std::string>, 2>& lists) {
  Expected expected;
  CompiledDictionary d;
  if (!comments && !lists[0] && !lists[1]) return expected;  // nothing to compile
  if (comments)
    for (const std::string& line : listLines(*comments))
      if (line.starts_with(' ')) expected.commentsKnown = false;
  if (comments && expected.commentsKnown) {
    for (const std::string& line : listLines(*comments)) {
      if (line.empty()) continue;
      if (d.comments.count == kMaxCommentPairs) return expected;
      const std::size_t space = line.find(' ');
      if (space == std::string::npos) return expected;
      CommentPair& pair = d.comments.pairs[++d.comments.count];
      pair.start.assign(std::string_view(line).substr(0, space));
      pair.end.assign(std::string_view(line).substr(space + 1));
    }
  }
  if (!addTables(lists, d)) return expected;
  expected.dictionary = std::move(d);
  return expected;
}

void checkSame(const CompiledDictionary& expected, const CompiledDictionary& read,
               bool commentsKnown) {
  if (commentsKnown) {
    if (expected.comments.count != read.comments.count) fault("the pair count differs");
    for (std::size_t k = 1; k <= expected.comments.count; ++k)
      if (expected.comments.pairs[k].start != read.comments.pairs[k].start ||
          expected.comments.pairs[k].end != read.comments.pairs[k].end)
        fault("comment pair " + std::to_string(k) + " differs");
  }
  if (expected.guards.lines.size() != read.guards.lines.size())
    fault("the number of guarded lines differs");
  for (std::size_t i = 0; i < expected.guards.lines.size(); ++i)
    if (expected.guards.lines[i].table != read.guards.lines[i].table ||
        expected.guards.lines[i].text != read.guards.lines[i].text)
      fault("guarded line " + std::to_string(i + 1) + " differs");
  for (std::size_t t = 0; t < 2; ++t) {
    const IdentTable& a = expected.tables[t];
    const IdentTable& b = read.tables[t];
    if (a.count() != b.count()) fault("table " + std::to_string(t) + ": the count differs");
    for (std::size_t i = 1; i <= a.count(); ++i)
      if (a.entries[i].spelling != b.entries[i].spelling || a.entries[i].key != b.entries[i].key)
        fault("table " + std::to_string(t) + ": entry " + std::to_string(i) + " differs");
    for (std::size_t s = 1; s <= kLetterSlots; ++s)
      if (expected.indexes[t][s].first != read.indexes[t][s].first ||
          expected.indexes[t][s].count != read.indexes[t][s].count)
        fault("table " + std::to_string(t) + ": index slot " + std::to_string(s) + " differs");
  }
}

}  // namespace
}  // namespace recase::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace recase;
  using namespace recase::fuzz;
  static const MemFile commentFile;
  static const std::array<MemFile, 2> listFiles;
  static const MemFile compiledFile;
  static const MemFile rewritten;

  std::string_view bytes = bytesOf(data, size);
  const unsigned flags = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
  auto length = [&bytes](std::size_t at) {
    if (bytes.size() < at + 2) return std::size_t{0};
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  const std::size_t commentBytes = length(1);
  const std::size_t keywordBytes = length(3);
  bytes.remove_prefix(std::min<std::size_t>(bytes.size(), 5));
  std::optional<std::string> comments;
  std::array<std::optional<std::string>, 2> lists;
  auto take = [&bytes](std::size_t n) {
    const std::string part(bytes.substr(0, std::min(n, bytes.size())));
    bytes.remove_prefix(part.size());
    return part;
  };
  const std::string commentBytesTaken = take(commentBytes);
  const std::string keywordBytesTaken = take(keywordBytes);
  if (flags & 1) comments = commentBytesTaken;
  if (flags & 2) lists[0] = keywordBytesTaken;
  if (flags & 4) lists[1] = std::string(bytes);

  if (comments) commentFile.set(*comments);
  for (std::size_t t = 0; t < 2; ++t)
    if (lists[t]) listFiles[t].set(*lists[t]);
  compiledFile.set(kUntouched);
  const std::string commentName = comments ? commentFile.name() : missingFileName();
  const std::array<std::string, 2> listNames = {lists[0] ? listFiles[0].name() : missingFileName(),
                                                lists[1] ? listFiles[1].name() : missingFileName()};

  const Expected expected = expectedDictionary(comments, lists);
  std::string refusal;
  try {
    refusal = compileDictionaries(commentName, listNames, compiledFile.name(), "recase");
  } catch (const RunFailure& failure) {
    fault("the make run failed with code " + std::to_string(failure.code));
  }
  if (!expected.commentsKnown && !refusal.empty()) {
    if (refusal.find_first_of("\r\n") != std::string::npos) fault("a refusal of several lines");
    if (compiledFile.get() != kUntouched) fault("a refusal changed the compiled file");
    return 0;
  }
  if (!expected.dictionary) {
    if (refusal.empty()) fault("lists that must be refused were compiled");
    if (refusal.find_first_of("\r\n") != std::string::npos) fault("a refusal of several lines");
    if (compiledFile.get() != kUntouched) fault("a refusal changed the compiled file");
    return 0;
  }
  if (!refusal.empty()) fault("lists that can be compiled were refused: " + refusal);

  const std::string compiled = compiledFile.get();
  if (!compiled.starts_with("File for recase        recase  ") ||
      compiled.find("\r\nNever edit this file!\r\n") == std::string::npos)
    fault("the first two lines of the compiled file are not as they should be");
  try {
    DictionaryLoad load = readCompiledDictionary(compiledFile.name());
    if (!load.refusal.empty()) fault("the compiled file is refused: " + load.refusal);
    checkSame(*expected.dictionary, load.dictionary, expected.commentsKnown);
    writeCompiledDictionary(rewritten.name(), load.dictionary, "recase");
    if (rewritten.get() != compiled) fault("writing the read dictionary gives other bytes");
  } catch (const RunFailure& failure) {
    fault("reading the compiled file failed with code " + std::to_string(failure.code));
  }
  return 0;
}
