// Any bytes as the input of a conversion, with a small dictionary and comment table taken from
// the first bytes, in both scan modes and both text modes. Checked for every run:
//   - in Unix text the output has the input's length and equals it after upper-casing both;
//   - every byte that is not a letter, and every byte inside a comment or string region, comes
//     out unchanged (in DOS text, line by line, each line followed by CR LF);
//   - the output is what a plain reference conversion gives, and a LineConverter that keeps the
//     pairs' order leaves them, and its region state, as the reference does after every line.
//     The reference follows the conversion rules step by step on the rest of each line (marker
//     searches and tokens from scratch for every piece), so it shares none of the converter's
//     shortcuts.
//
// Input layout: a dictionary part, a NUL byte, then the input text (without a NUL byte the whole
// is the input, with an empty dictionary). The dictionary part holds lines ending with LF:
// "C" start marker, a space, end marker (no space: an empty end marker) for a comment pair;
// "K" spelling for a keyword; "I" spelling for an identifier; "S" and a decimal number n (at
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
#include "fuzz/fuzz_files.h"
#include "text/byte_class.h"

namespace recase::fuzz {
namespace {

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
    } else if (line[0] == 'K' && spellings[0].size() < kMaxEntries) {
      spellings[0].push_back(rest);
    } else if (line[0] == 'I' && spellings[1].size() < kMaxEntries) {
      spellings[1].push_back(rest);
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

constexpr std::size_t kNone = std::string_view::npos;

// The plain searches: the index of the first occurrence, kNone for none.
std::size_t plainFind(std::string_view pattern, std::string_view text) {
  if (text.empty()) return kNone;
  if (pattern.empty()) return 0;
  return text.find(pattern);
}

std::size_t dbcsFind(std::string_view pattern, std::string_view text) {
  if (text.empty()) return kNone;
  if (pattern.empty()) return 0;
  for (std::size_t i = 0; i < text.size(); i += isLeadByte(text[i]) ? 2 : 1)
    if (text[i] == pattern[0] && text.compare(i, pattern.size(), pattern) == 0) return i;
  return kNone;
}

// The reference conversion of lines, keeping its own copy of the comment table.
class ReferenceConverter {
 public:
  ReferenceConverter(const CompiledDictionary& d, ScanMode mode)
      : d_(d), table_(d.comments), mode_(mode) {}

  // The converted line, and in `inRegion` a flag per byte: inside a region (after the start
  // marker, up to and including the end marker).
  std::string convert(std::string_view line, std::vector<bool>& inRegion) {
    out_.clear();
    inRegion_.clear();
    while (!line.empty()) {
      if (state_ == 0) {
        convertCode(line);
      } else {
        continueRegion(line);
      }
    }
    if (state_ != 0 && table_.pairs[static_cast<std::size_t>(state_)].end.empty()) state_ = 0;
    inRegion = inRegion_;
    return out_;
  }

  const CommentTable& table() const { return table_; }
  int state() const { return state_; }

 private:
  std::size_t find(std::string_view pattern, std::string_view text) const {
    return mode_ == ScanMode::ShiftJis ? dbcsFind(pattern, text) : plainFind(pattern, text);
  }

  int findEarliestComment(std::string_view line) {
    const int m = table_.count;
    for (int i = 1; i <= m; ++i)
      found_[static_cast<std::size_t>(i)] =
          find(table_.pairs[static_cast<std::size_t>(i)].start.view(), line);
    // A pair not found counts as found before all others.
    auto later = [](std::size_t a, std::size_t b) { return a != kNone && (b == kNone || a > b); };
    for (std::size_t i = 1; i < static_cast<std::size_t>(m); ++i)
      for (std::size_t j = i + 1; j <= static_cast<std::size_t>(m); ++j)
        if (later(found_[i], found_[j])) {
          std::swap(table_.pairs[i], table_.pairs[j]);
          std::swap(found_[i], found_[j]);
        }
    for (int i = 1; i <= m; ++i)
      if (found_[static_cast<std::size_t>(i)] != kNone) return i;
    return 0;
  }

  // The first token of a chunk, by the tokenizer's rules; its class in `cls`.
  std::size_t tokenLength(std::string_view chunk, int& cls) const {
    const std::size_t a = chunk.size();
    cls = isIdentByte(chunk[0]) ? 0 : 1;
    if (a < 2) return a;
    std::size_t n = 1;
    for (;;) {
      if (mode_ == ScanMode::ShiftJis && isLeadByte(chunk[n - 1])) ++n;
      if (n >= a) break;
      if ((isIdentByte(chunk[n]) ? 0 : 1) != cls) break;
      ++n;
      if (n >= a) break;
    }
    return std::min(n, a);
  }

  void convertCode(std::string_view& line) {
    if (table_.count > 0) state_ = findEarliestComment(line);
    std::size_t n = line.size();
    if (state_ != 0) {
      const auto k = static_cast<std::size_t>(state_);
      n = found_[k] + table_.pairs[k].start.size();
    }
    std::string_view chunk = line.substr(0, n);
    line.remove_prefix(n);
    while (!chunk.empty()) {
      int cls = 1;
      const std::size_t length = tokenLength(chunk, cls);
      const std::string_view token = chunk.substr(0, length);
      chunk.remove_prefix(length);
      out_ += cls == 0
                  ? lookupIdent(token, d_.tables[0], d_.indexes[0], d_.tables[1], d_.indexes[1])
                  : token;
      inRegion_.insert(inRegion_.end(), length, false);
    }
  }

  void continueRegion(std::string_view& line) {
    const CommentPair& pair = table_.pairs[static_cast<std::size_t>(state_)];
    std::size_t n = line.size();
    if (pair.end.empty()) {
      state_ = 0;
    } else if (const std::size_t q = find(pair.end.view(), line); q != kNone) {
      n = q + pair.end.size();
      state_ = 0;
    }
    out_ += line.substr(0, n);
    inRegion_.insert(inRegion_.end(), n, true);
    line.remove_prefix(n);
  }

  const CompiledDictionary& d_;
  CommentTable table_;
  std::array<std::size_t, kMaxCommentPairs + 1> found_{};  // by pair number
  ScanMode mode_;
  int state_ = 0;
  std::string out_;
  std::vector<bool> inRegion_;
};

struct Line {
  std::string_view text;
  std::string_view end;  // the bytes that ended it
};

// DOS text: CR or CR LF end a line, a LF alone is a byte of the line, 0x1A ends the input.
// Unix text: LF, CR LF or CR end a line, 0x1A is a byte like any other.
std::vector<Line> splitLines(std::string_view input, TextMode textMode) {
  const bool unix = textMode == TextMode::Unix;
  if (!unix) input = input.substr(0, input.find('\x1A'));
  std::vector<Line> lines;
  while (!input.empty()) {
    const std::size_t stop = input.find_first_of(unix ? "\r\n" : "\r");
    if (stop == std::string_view::npos) {
      lines.push_back({input, {}});
      break;
    }
    const std::size_t endBytes =
        input[stop] == '\r' && stop + 1 < input.size() && input[stop + 1] == '\n' ? 2 : 1;
    lines.push_back({input.substr(0, stop), input.substr(stop, endBytes)});
    input.remove_prefix(stop + endBytes);
  }
  return lines;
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
  std::string expected;
  std::size_t at = 0;  // where the current line's output starts
  for (const Line& line : splitLines(input, textMode)) {
    std::vector<bool> inRegion;
    const std::string converted = reference.convert(line.text, inRegion);
    expected += converted;
    expected += textMode == TextMode::Unix ? line.end : "\r\n";
    const std::string where = runName + ", the line at output byte " + std::to_string(at);
    if (output.size() < at + line.text.size()) fault(where + ": the output ends in it");
    const std::string_view got(output.data() + at, line.text.size());
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      if (got[i] == line.text[i]) continue;
      if (!isLetter(line.text[i]))
        fault(where + ": byte " + std::to_string(i) + ", no letter, changed");
      if (inRegion[i]) fault(where + ": byte " + std::to_string(i) + ", in a region, changed");
      if (upperCaseByte(got[i]) != upperCaseByte(line.text[i]))
        fault(where + ": byte " + std::to_string(i) + " changed more than its case");
    }
    at += line.text.size() + (textMode == TextMode::Unix ? line.end.size() : 2);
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
  for (const Line& line : splitLines(input, textMode)) {
    const std::string where = runName + ", line " + std::to_string(++lineNumber);
    std::string text(line.text);
    converter.convertLine(std::span<char>(text.data(), text.size()));
    std::vector<bool> inRegion;
    if (text != again.convert(line.text, inRegion))
      fault(where + ": LineConverter differs from the reference");
    const CommentTable& kept = converter.comments();
    for (std::size_t k = 1; k <= kept.count; ++k)
      if (kept.pairs[k].start != again.table().pairs[k].start ||
          kept.pairs[k].end != again.table().pairs[k].end)
        fault(where + ": the comment pairs are in another order");
    if (converter.regionState() != again.state()) fault(where + ": another region state");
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
