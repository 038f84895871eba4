// Any bytes as the compiled dictionary file. The reader must end in one of three ways: the
// fatal failure for a bad number (106), a one-line refusal, or a dictionary that the conversion
// can use without reading outside its tables. A dictionary it takes is also written back and
// read again, and the fast lookup must give what the reference lookup gives, also over the
// packed tables that the conversion reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dictionary/compiled_dictionary.h"
#include "dictionary/ident_table.h"
#include "dictionary/spelling_index.h"
#include "fuzz/fuzz_files.h"
#include "testing/reference_tables.h"
#include "text/byte_class.h"

namespace recase::fuzz {
namespace {

using testing_support::lookupIdent;

void checkUsable(const CompiledDictionary& d) {
  if (d.comments.count > kMaxCommentPairs) fault("more than 10 comment pairs taken");
  for (std::size_t t = 0; t < 2; ++t) {
    const IdentTable& table = d.tables[t];
    for (std::size_t i = 1; i <= table.count(); ++i)
      if (table.entries[i].key.view() != upperCase(table.entries[i].spelling.view()))
        fault("a key is not the upper case of its spelling");
    for (std::size_t s = 1; s <= kLetterSlots; ++s) {
      const LetterSlot slot = d.indexes[t][s];
      if (slot.count == 0) continue;
      if (slot.first < 1 || std::size_t{slot.first} + slot.count - 1 > table.count())
        fault("an index run outside its table was taken");
    }
  }
}

bool isIdentToken(std::string_view token) {
  if (token.empty()) return false;
  for (const char c : token)
    if (!isIdentByte(c)) return false;
  return true;
}

// Looks `token` up both ways; they must agree.
void compareLookups(const CompiledDictionary& d, const SpellingIndex& index,
                    std::string_view token) {
  if (!isIdentToken(token)) return;
  const std::string_view expected =
      lookupIdent(token, d.tables[0], d.indexes[0], d.tables[1], d.indexes[1]);
  const char* found = index.find(token);
  const bool expectFound = expected.data() != token.data();
  if (expectFound != (found != nullptr) ||
      (found && std::string_view(found, token.size()) != expected))
    fault("SpellingIndex and lookupIdent differ for '" + std::string(token) + "'");
}

// Tokens from `d`'s tables and from the file's bytes, looked up in `index` and in `d`.
void checkLookups(const CompiledDictionary& d, const SpellingIndex& index, std::string_view bytes) {
  std::size_t asked = 0;
  for (const IdentTable& table : d.tables)
    for (std::size_t i = 1; i <= table.count() && asked < 2000; ++i) {
      const std::string spelling(table.entries[i].spelling.view());
      if (!isIdentToken(spelling)) continue;
      ++asked;
      compareLookups(d, index, spelling);
      compareLookups(d, index, upperCase(spelling));
      std::string lower = spelling;
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      compareLookups(d, index, lower);
    }
  // Runs of identifier bytes of the file itself, found or not.
  std::size_t i = 0;
  for (std::size_t tokens = 0; i < bytes.size() && tokens < 300;) {
    if (!isIdentByte(bytes[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < bytes.size() && isIdentByte(bytes[j])) ++j;
    compareLookups(d, index, bytes.substr(i, j - i));
    ++tokens;
    i = j;
  }
}

void checkSame(const CompiledDictionary& a, const CompiledDictionary& b) {
  if (a.comments.count != b.comments.count) fault("the pair count changed on reading back");
  for (std::size_t k = 1; k <= a.comments.count; ++k)
    if (a.comments.pairs[k].start != b.comments.pairs[k].start ||
        a.comments.pairs[k].end != b.comments.pairs[k].end)
      fault("a comment pair changed on reading back");
  for (std::size_t t = 0; t < 2; ++t) {
    if (a.tables[t].count() != b.tables[t].count()) fault("a table count changed");
    for (std::size_t i = 1; i <= a.tables[t].count(); ++i)
      if (a.tables[t].entries[i].spelling != b.tables[t].entries[i].spelling ||
          a.tables[t].entries[i].key != b.tables[t].entries[i].key)
        fault("an entry changed on reading back");
    for (std::size_t s = 1; s <= kLetterSlots; ++s)
      if (a.indexes[t][s].first != b.indexes[t][s].first ||
          a.indexes[t][s].count != b.indexes[t][s].count)
        fault("an index line changed on reading back");
  }
}

}  // namespace
}  // namespace recase::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace recase;
  using namespace recase::fuzz;
  static const MemFile file;
  static const MemFile rewritten;
  const std::string_view bytes = bytesOf(data, size);
  file.set(bytes);

  DictionaryLoad load;
  try {
    load = readCompiledDictionary(file.name());
  } catch (const RunFailure& failure) {
    checkFailureCode(failure, {kErrorBadNumber}, "readCompiledDictionary");
    return 0;
  }
  DictionaryLoad packed;
  try {
    packed = readCompiledDictionary(file.name(), TableForm::Packed);
  } catch (const RunFailure& failure) {
    fault("only the packed read failed, with code " + std::to_string(failure.code));
  }
  if (packed.refusal != load.refusal) fault("the two reads refuse differently");
  if (!load.refusal.empty()) {
    if (!load.refusal.starts_with(file.name())) fault("a refusal that does not name the file");
    if (load.refusal.find_first_of("\r\n") != std::string::npos)
      fault("a refusal of more than one line");
    return 0;
  }
  checkUsable(load.dictionary);
  checkLookups(load.dictionary, SpellingIndex(load.dictionary), bytes);
  checkLookups(load.dictionary, SpellingIndex(packed.dictionary), bytes);

  try {
    writeCompiledDictionary(rewritten.name(), load.dictionary, "recase");
    DictionaryLoad again = readCompiledDictionary(rewritten.name());
    if (!again.refusal.empty()) fault("a dictionary written back is refused: " + again.refusal);
    checkSame(load.dictionary, again.dictionary);
  } catch (const RunFailure& failure) {
    fault("writing back and reading again failed with code " + std::to_string(failure.code));
  }
  return 0;
}
