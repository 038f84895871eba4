// Any bytes as the input of a conversion, with a small dictionary and comment table taken from
// the first bytes, in both scan modes and both text modes. Checked for every run:
//   - in Unix text the output has the input's length and equals it after upper-casing both;
//   - every byte that is not a letter, and every byte inside a comment or string region, comes
//     out unchanged (in DOS text, line by line, each line followed by CR LF);
//   - the output is what a plain reference conversion gives, and a LineConverter that keeps the
//     pairs' order leaves them, and its region state, as the reference does after every line.
//     The reference follows the conversion rules step by step on the rest of each line (marker
//     searches by walking the text and tokens cut one by one, from scratch for every piece), so
//     it shares none of the converter's shortcuts.
//
// Input layout: a dictionary part, a NUL byte, then the input text (without a NUL byte the whole
// is the input, with an empty dictionary). The dictionary part holds lines ending with LF:
// "C" start marker, a space, end marker (no space: an empty end marker) for a comment pair;
// "R" and a region line (a space, a kind and its fields, as a comment-pair list writes it);
// "K" spelling for a keyword; "I" spelling for an identifier; "G", a table's digit (0 keywords,
// 1 identifiers) and a guarded line, whose word the table takes too; "M" and a member line (as
// " member . -after"); "S" and a decimal number n (at
// most 65535) puts a long line before the input so that its byte n comes first in the reader's
// second block of 256 KiB, where a line end may be cut apart; other lines are passed over.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/convert_file.h"
#include "convert/line_converter.h"
#include "dictionary/compiled_dictionary.h"
#include "dictionary/ident_table.h"
#include "dictionary/region_lines.h"
#include "dictionary/spelling_guards.h"
#include "fuzz/fuzz_files.h"
#include "testing/reference_conversion.h"
#include "text/byte_class.h"

namespace recase::fuzz {
namespace {

using testing_support::applyGuardsLiterally;
using testing_support::applyOffOnLiterally;
using testing_support::cutLines;
using testing_support::ReferenceConverter;

constexpr std::size_t kMaxEntries = 64;
constexpr std::size_t kReaderBlock = 256 * 1024;  // what the input reader reads at a time

// The dictionary of the setup lines, and the shift that an "S" line asks for.
CompiledDictionary dictionaryFrom(std::string_view setup, std::optional<std::size_t>& shift) {
  CompiledDictionary d;
  std::array<std::vector<std::string_view>, 2> spellings;
  while (!setup.empty()) {
    const std::size_t lf = setup.find('\n');
    const std::string_view line = setup.substr(0, lf);
    setup.remove_prefix(lf == std::string_view::npos ? setup.size() : lf + 1);
    if (line.empty()) continue;
    const std::string_view rest = line.substr(1);
    if (line[0] == 'C' && d.comments.count < kMaxCommentPairs) {
      const std::size_t space = rest.find(' ');
      CommentPair& pair = d.comments.pairs[++d.comments.count];
      pair.start.assign(rest.substr(0, space));
      if (space != std::string_view::npos) pair.end.assign(rest.substr(space + 1));
    } else if (line[0] == 'R') {
      addRegionLine(rest, d.comments);  // a malformed line adds nothing
    } else if (line[0] == 'K' && spellings[0].size() < kMaxEntries) {
      spellings[0].push_back(rest);
    } else if (line[0] == 'I' && spellings[1].size() < kMaxEntries) {
      spellings[1].push_back(rest);
    } else if (line[0] == 'G' && rest.size() > 1 && (rest[0] == '0' || rest[0] == '1')) {
      const std::size_t t = rest[0] == '0' ? 0 : 1;
      std::string_view word;
      SpellingGuard guard;
      if (parseGuardedLine(rest.substr(1), word, guard) && spellings[t].size() < kMaxEntries) {
        d.guards.lines.push_back({static_cast<int>(t), std::string(rest.substr(1))});
        spellings[t].push_back(word);
      }
    } else if (line[0] == 'M') {
      MemberRule rule;
      if (parseMemberLine(rest, rule).empty()) {
        d.guards.member = rule;
        d.guards.memberLine = rest;
      }
    } else if (line[0] == 'S') {
      shift = 0;
      for (std::size_t i = 0; i < rest.size() && i < 5 && rest[i] >= '0' && rest[i] <= '9'; ++i)
        *shift = *shift * 10 + static_cast<std::size_t>(rest[i] - '0');
      *shift = std::min<std::size_t>(*shift, 65535);
    }
  }
  for (std::size_t t = 0; t < 2; ++t) {
    if (spellings[t].empty()) continue;
    d.tables[t] = allocateIdentTable(spellings[t].size());
    for (std::size_t i = 0; i < spellings[t].size(); ++i)
      d.tables[t].entries[i + 1] = makeEntry(spellings[t][i]);
    sortIdentTable(d.tables[t]);
    d.indexes[t] = buildLetterIndex(d.tables[t]);
  }
  return d;
}

// A letter that no marker holds.
std::optional<char> unusedLetter(const CommentTable& comments) {
  for (const char letter :
       std::string_view("xyzabcdefghijklmnopqrstuvwXYZABCDEFGHIJKLMNOPQRSTUVW")) {
    bool used = false;
    for (std::size_t k = 1; k <= comments.count; ++k)
      used = used || comments.pairs[k].start.view().find(letter) != std::string_view::npos ||
             comments.pairs[k].end.view().find(letter) != std::string_view::npos;
    if (!used) return letter;
  }
  return std::nullopt;
}

// The lines of the input as the conversion reads them: in DOS text a 0x1A ends the input.
std::vector<std::pair<std::string, std::string>> linesOf(std::string_view input,
                                                         TextMode textMode) {
  if (textMode == TextMode::Dos) input = input.substr(0, input.find('\x1A'));
  return cutLines(input, textMode);
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void checkRun(std::string_view input, const CompiledDictionary& original, ScanMode mode,
              TextMode textMode, const MemFile& inputFile, const MemFile& outputFile) {
  const std::string runName = std::string(mode == ScanMode::ShiftJis ? "-J" : "-A") +
                              (textMode == TextMode::Unix ? " -U" : " -D");
  outputFile.set("");
  try {
    convertFile(inputFile.name(), outputFile.name(), original, mode, textMode);
  } catch (const RunFailure& failure) {
    fault(runName + ": the conversion failed with code " + std::to_string(failure.code));
  }
  const std::string output = outputFile.get();

  ReferenceConverter reference(original, mode);
  // The lines converted with their own line ends, and the guards and the off and on markers
  // applied to them as to the text.
  const auto lines = linesOf(input, textMode);
  std::string whole;
  std::string converted;
  std::vector<std::vector<bool>> inRegions;
  for (const auto& [line, end] : lines) {
    inRegions.emplace_back();
    converted += reference.convertLine(line, &inRegions.back()) + end;
    whole += line + end;
  }
  applyGuardsLiterally(original, whole, converted, mode);
  applyOffOnLiterally(whole, converted, textMode);
  std::string expected;
  std::size_t at = 0;    // where the current line's output starts
  std::size_t from = 0;  // and its conversion
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const auto& [text, end] = lines[n];
    const std::vector<bool>& inRegion = inRegions[n];
    expected += converted.substr(from, text.size());
    from += text.size() + end.size();
    expected += textMode == TextMode::Unix ? end : "\r\n";
    const std::string where = runName + ", the line at output byte " + std::to_string(at);
    if (output.size() < at + text.size()) fault(where + ": the output ends in it");
    const std::string_view got(output.data() + at, text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (got[i] == text[i]) continue;
      if (!isLetter(text[i])) fault(where + ": byte " + std::to_string(i) + ", no letter, changed");
      if (inRegion[i]) fault(where + ": byte " + std::to_string(i) + ", in a region, changed");
      if (upperCaseByte(got[i]) != upperCaseByte(text[i]))
        fault(where + ": byte " + std::to_string(i) + " changed more than its case");
    }
    at += text.size() + (textMode == TextMode::Unix ? end.size() : 2);
  }
  if (textMode == TextMode::Unix) {
    if (output.size() != input.size()) fault(runName + ": the output's length differs");
    if (upperCase(output) != upperCase(input))
      fault(runName + ": the output differs in more than letter case");
  }
  if (output != expected) fault(runName + ": the output differs from the reference conversion");

  // The same lines through a converter that keeps the pairs' order (the file conversion need
  // not, when the order cannot change its output): after every line the order and the region
  // state must be the reference's.
  LineConverter converter(original, mode);
  ReferenceConverter again(original, mode);
  std::size_t lineNumber = 0;
  for (const auto& [lineText, end] : linesOf(input, textMode)) {
    const std::string where = runName + ", line " + std::to_string(++lineNumber);
    std::string text(lineText);
    converter.convertLine(std::span<char>(text.data(), text.size()));
    if (text != again.convertLine(lineText))
      fault(where + ": LineConverter differs from the reference");
    const CommentTable& kept = converter.comments();
    for (std::size_t k = 1; k <= kept.count; ++k)
      if (kept.pairs[k].start != again.comments().pairs[k].start ||
          kept.pairs[k].end != again.comments().pairs[k].end)
        fault(where + ": the comment pairs are in another order");
    if (converter.regionState() != again.state()) fault(where + ": another region state");
    if (converter.kindState().inner != again.inner())
      fault(where + ": another region open inside the word region");
  }
}

}  // namespace
}  // namespace recase::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace recase;
  using namespace recase::fuzz;
  static const MemFile inputFile;
  static const MemFile outputFile;
  std::string_view bytes = bytesOf(data, size);
  const std::size_t nul = bytes.find('\0');
  const std::string_view setup =
      nul == std::string_view::npos ? std::string_view{} : bytes.substr(0, nul);
  std::string input(nul == std::string_view::npos ? bytes : bytes.substr(nul + 1));
  std::optional<std::size_t> shift;
  const CompiledDictionary dictionary = dictionaryFrom(setup, shift);
  const std::optional<char> letter = unusedLetter(dictionary.comments);
  if (shift && letter) {
    // One line that holds no marker, so that it costs the reference little.
    const std::size_t filler = kReaderBlock - std::min(*shift, input.size());
    input = std::string(filler - 2, *letter) + "\r\n" + input;
  }
  inputFile.set(input);
  for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis})
    for (const TextMode textMode : {TextMode::Dos, TextMode::Unix})
      checkRun(input, dictionary, mode, textMode, inputFile, outputFile);
  return 0;
}
