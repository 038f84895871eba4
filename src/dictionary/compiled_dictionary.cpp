#include "dictionary/compiled_dictionary.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>

#include "dictionary/region_lines.h"
#include "platform/fail_places.h"
#include "platform/fatal.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/whole_file.h"
#include "text/byte_scan.h"

namespace recase {
namespace {

constexpr std::string_view kFirstLineBegins = "File for ";
constexpr std::string_view kSecondLine = "Never edit this file!";
constexpr std::string_view kMakerNotice = "compiled dictionary, made by the make run";
// The line after the tables that begins the region lines: a reader that knows only plain pairs
// stops reading before it.
constexpr std::string_view kRegionsLine = "Region lines of the comment-pair list";
// The line after the region lines (or the tables) that begins the guards: the member line and
// the guarded lines, each with its table.
constexpr std::string_view kGuardsLine = "Guards of the identifier lists";
// The line after the guards (or what comes before them) that begins the run-time-name lines.
constexpr std::string_view kRuntimeNamesLine = "Names kept at run time";
constexpr std::string_view kTableNames[2] = {"keyword table", "identifier table"};
constexpr std::size_t kFieldBytes = 8;
constexpr std::size_t kMaxNumberBytes = 32;
constexpr std::size_t kMaxLineBytes = 255;  // of an index line, as a line text keeps it

std::string decimal(std::uint32_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

char slotLetter(int slot) { return slot <= 26 ? static_cast<char>('A' + slot - 1) : '_'; }

// A number as the file holds it: an optional "+" or "-", then decimal digits, or "$" and
// hexadecimal digits in either case. The value is a 32-bit integer: a decimal magnitude must fit
// in 31 bits, a hexadecimal value in 32 (so "$FFFFFFFF" is -1). Nothing for any other text.
std::optional<std::uint32_t> parseNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const bool hex = !text.empty() && text[0] == '$';
  if (hex) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const std::uint64_t limit = hex ? 0xFFFFFFFFu : 0x7FFFFFFFu;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (value > limit) return std::nullopt;  // leading zeros never get here
  }
  const auto bits = static_cast<std::uint32_t>(value);
  return negative ? 0u - bits : bits;
}

// A compiled file's bytes, read from the front by the line rules of control files: CR, LF, or CR
// and LF end a line. The text ends where readWholeFile stopped, at the physical end or a 0x1A.
// Line ends are found 64 bytes at a time, in the file's slack past the end too.
static_assert(kWholeFileSlack >= ByteMasks::kWindow, "a window at the end lies in the slack");
class TextReader {
 public:
  TextReader(const char* text, std::size_t size)
      : text_(text), size_(size), lineEnds_("\r\n", false) {}

  bool atEnd() const { return at_ == size_; }
  // False once a line was taken that has no line end, or a count or a line was sought past the
  // end: the text ended before what was read of it.
  bool complete() const { return complete_; }

  // Takes the next line whole and returns its bytes without the line end; empty at the end.
  std::string_view nextLine() {
    const std::size_t begin = at_;
    std::size_t stop = size_;
    for (std::size_t block = begin - begin % 64; block < size_; block += 64) {
      if (block != block_) {
        block_ = block;
        lineEnds_.classify<false>(text_ + block, window_);
        ends_ = window_.byte[0] | window_.byte[1];
      }
      const std::uint64_t ahead =
          block < begin ? ends_ >> (begin - block) << (begin - block) : ends_;
      if (ahead != 0) {
        stop = std::min(block + static_cast<std::size_t>(std::countr_zero(ahead)), size_);
        break;
      }
    }
    at_ = stop;
    if (stop == size_) complete_ = false;
    if (at_ < size_ && text_[at_++] == '\r' && at_ < size_ && text_[at_] == '\n') ++at_;
    return {text_ + begin, stop - begin};
  }

  // Takes up to `count` lines, as many as there are, passing each to `take` as nextLine would
  // return it; gives the number taken. The lines are found from the masks of CR and LF alone,
  // without a look at the bytes: a line ends at a CR, or at a LF that does not follow a CR, and
  // the next one begins after a LF that follows the CR.
  template <typename Take>
  std::uint32_t takeLines(std::uint32_t count, Take take) {
    std::size_t at = at_;
    std::uint32_t taken = 0;
    for (std::size_t block = at - at % 64; taken < count && block < size_; block += 64) {
      if (at >= block + 64) continue;  // a LF that belongs to this block was taken
      lineEnds_.classify<false>(text_ + block, window_);
      const std::size_t inText = size_ - block;
      const std::uint64_t valid =
          inText >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << inText) - 1;
      const std::uint64_t cr = window_.byte[0] & valid, lf = window_.byte[1] & valid;
      const bool lfNext = inText > 64 && text_[block + 64] == '\n';
      const std::uint64_t crLf = cr & (lf >> 1 | std::uint64_t{lfNext} << 63);
      // Line ends at or after `at`, which may lie in a block before this one.
      std::uint64_t ends = cr | (lf & ~(cr << 1));
      if (at > block) ends &= ~std::uint64_t{0} << (at - block);
      for (; ends != 0 && taken < count; ends &= ends - 1, ++taken) {
        const auto bit = static_cast<std::size_t>(std::countr_zero(ends));
        take(std::string_view(text_ + at, block + bit - at));
        at = block + bit + 1 + ((crLf >> bit) & 1);
      }
    }
    if (taken < count && at < size_) {  // the last line has no line end
      take(std::string_view(text_ + at, size_ - at));
      at = size_;
      ++taken;
      complete_ = false;
    }
    if (taken < count) complete_ = false;
    at_ = at;
    block_ = 1;  // the masks of the block are not kept
    return taken;
  }

  // Reads a count: passes over the bytes 0 to 32 across lines, converts the first 32 bytes of
  // the run of bytes above 32 that follows, drops the rest of the run and skips the rest of the
  // line. 0 at the end of the text (which is then not complete); not a number is fatal (106).
  // The count keeps the low 16 bits of the value.
  std::uint16_t readCount() {
    while (at_ < size_ && !aboveSpace(text_[at_])) ++at_;
    if (at_ == size_) {
      complete_ = false;
      return 0;
    }
    const std::size_t run = at_;
    while (at_ < size_ && aboveSpace(text_[at_])) ++at_;
    const std::string_view number(text_ + run, std::min(at_ - run, kMaxNumberBytes));
    nextLine();
    const std::optional<std::uint32_t> value = parseNumber(number);
    if (!value) failRun(kErrorBadNumber, kCompiledNumberPlace);
    return static_cast<std::uint16_t>(*value & 0xFFFF);
  }

 private:
  static bool aboveSpace(char byte) { return static_cast<unsigned char>(byte) > 32; }

  const char* const text_;
  const std::size_t size_;
  std::size_t at_ = 0;
  bool complete_ = true;
  const ByteMasks lineEnds_;
  ByteMasks::Window window_;
  std::size_t block_ = 1;  // the block whose line ends are in ends_ (1: none yet)
  std::uint64_t ends_ = 0;
};

// An index field: spaces, then exactly a number; 0 for an empty or malformed field.
std::uint16_t fieldValue(std::string_view field) {
  while (!field.empty() && field[0] == ' ') field.remove_prefix(1);
  return static_cast<std::uint16_t>(parseNumber(field).value_or(0) & 0xFFFF);
}

// The field at byte position `pos` of an index line, as much of it as the line holds.
std::string_view fieldAt(std::string_view line, std::size_t pos) {
  return pos - 1 < line.size() ? line.substr(pos - 1, kFieldBytes) : std::string_view{};
}

void appendField(std::string& line, std::uint16_t value) {
  const std::string digits = decimal(value);
  line.append(kFieldBytes - digits.size(), ' ');
  line += digits;
}

// Why a slot's run cannot be used, or empty: a run of count > 0 must lie inside entries 1 to n.
std::string badRun(const LetterSlot& slot, std::size_t n) {
  if (slot.count == 0) return {};
  const std::size_t last = std::size_t{slot.first} + slot.count - 1;
  if (slot.first >= 1 && last <= n) return {};
  return "entries " + decimal(slot.first) + " to " + decimal(static_cast<std::uint32_t>(last)) +
         " of " + decimal(static_cast<std::uint32_t>(n));
}

// Puts the pairs of the region lines among the plain pairs of `comments`, each at the number
// its line names, then takes the directives; says what is wrong, or empty.
std::string mergeRegionLines(const std::vector<RegionLine>& lines, CommentTable& comments) {
  const CommentTable plain = comments;
  comments = CommentTable{};
  int next = 1;
  const auto pairLines = static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [](const RegionLine& l) { return l.pair != 0; }));
  const int total = plain.count + pairLines;
  if (total > kMaxCommentPairs) return "more than " + decimal(kMaxCommentPairs) + " pairs";
  for (int k = 1; k <= total; ++k) {
    const auto line =
        std::find_if(lines.begin(), lines.end(), [k](const RegionLine& l) { return l.pair == k; });
    if (line == lines.end()) {
      if (next > plain.count) return "pair " + decimal(static_cast<std::uint32_t>(k));
      comments.pairs[++comments.count] = plain.pairs[static_cast<std::size_t>(next++)];
    } else if (const std::string why = addRegionLine(line->text, comments); !why.empty()) {
      return why;
    }
  }
  for (const RegionLine& line : lines) {
    if (line.pair > total) return "pair " + decimal(static_cast<std::uint32_t>(line.pair));
    if (line.pair != 0) continue;
    if (const std::string why = addRegionLine(line.text, comments); !why.empty()) return why;
  }
  if (comments.count != total) return "a directive in a pair's place";
  return {};
}

}  // namespace

void writeCompiledDictionary(std::string_view name, const CompiledDictionary& dictionary,
                             std::string_view programName) {
  OutputFile out(name, kCompiledWritePlace, WriteMode::ReplaceWhole);
  // A line end or 0x1A in the program's name would break the first line in two.
  std::string program(programName);
  std::replace_if(
      program.begin(), program.end(), [](char c) { return c == '\r' || c == '\n' || c == kCtrlZ; },
      '_');
  out.writeLine(std::string(kFirstLineBegins) + program + "        " + program + "  " +
                std::string(kMakerNotice));
  out.writeLine(kSecondLine);
  const CommentTable& comments = dictionary.comments;
  const std::uint16_t pairs = std::min<std::uint16_t>(comments.count, kMaxCommentPairs);
  std::uint16_t plain = 0;
  for (std::size_t k = 1; k <= pairs; ++k) plain += comments.pairs[k].kind == PairKind::Plain;
  out.writeLine(decimal(plain));
  for (std::size_t k = 1; k <= pairs; ++k) {
    if (comments.pairs[k].kind != PairKind::Plain) continue;
    out.writeLine(comments.pairs[k].start.view());
    out.writeLine(comments.pairs[k].end.view());
  }
  for (int s = 1; s <= kLetterSlots; ++s) {
    std::string line(1, slotLetter(s));
    for (const LetterIndex& index : dictionary.indexes) {
      appendField(line, index[static_cast<std::size_t>(s)].first);
      appendField(line, index[static_cast<std::size_t>(s)].count);
    }
    out.writeLine(line);
  }
  for (const IdentTable& table : dictionary.tables) {
    out.writeLine(decimal(table.count()));
    for (std::size_t i = 1; i <= table.count(); ++i)
      out.writeLine(table.entries[i].spelling.view());
  }
  // The pairs of the region lines are left out of the pairs above, so such a reader takes the
  // plain pairs alone; each region line goes here with the number of its pair in the list.
  if (!dictionary.regionLines.empty()) {
    out.writeLine(kRegionsLine);
    out.writeLine(decimal(static_cast<std::uint32_t>(dictionary.regionLines.size())));
    for (const RegionLine& line : dictionary.regionLines) {
      out.writeLine(decimal(static_cast<std::uint32_t>(line.pair)));
      out.writeLine(line.text);
    }
  }
  // Guards come after, where no reader before them looked; a dictionary without any is written
  // as it always was.
  const SpellingGuards& guards = dictionary.guards;
  if (!guards.empty()) {
    out.writeLine(kGuardsLine);
    out.writeLine(guards.memberLine);
    out.writeLine(decimal(static_cast<std::uint32_t>(guards.lines.size())));
    for (const GuardLine& line : guards.lines) {
      out.writeLine(decimal(static_cast<std::uint32_t>(line.table)));
      out.writeLine(line.text);
    }
  }
  if (!dictionary.runtimeNames.empty()) {
    out.writeLine(kRuntimeNamesLine);
    out.writeLine(decimal(static_cast<std::uint32_t>(dictionary.runtimeNames.lines.size())));
    for (const std::string& line : dictionary.runtimeNames.lines) out.writeLine(line);
  }
  out.close();
}

bool hasRegionKinds(const CommentTable& comments) {
  if (comments.directiveCount > 0 || comments.bodyWordCount > 0) return true;
  for (int i = 1; i <= std::min<int>(comments.count, kMaxCommentPairs); ++i)
    if (comments.pairs[i].kind != PairKind::Plain) return true;
  return false;
}

DictionaryLoad readCompiledDictionary(std::string_view name, TableForm form) {
  DictionaryLoad load;
  CompiledDictionary& d = load.dictionary;
  const std::string fileName(name);
  WholeFile file;
  try {
    file = readWholeFile(name, kCompiledReadPlace);
  } catch (const std::bad_alloc&) {  // the file is where the tables are kept
    failRun(kErrorNoHeap, kCompiledMemoryPlace);
  }
  // A file that is not whole (a make run stopped by a full disk or a kill, say) is refused: read
  // as far as it goes, it would take on a part of the tables alone, without a word.
  auto refuse = [&](const std::string& why) {
    load.refusal = fileName + ": " + why;
    load.dictionary = CompiledDictionary{};
    return load;
  };
  auto incomplete = [&](std::string_view part) {
    return refuse("the file ends in its " + std::string(part) +
                  "; it is not whole (make it again with -M)");
  };
  if (file.size == 0) return refuse("the file is empty; make it with -M");
  TextReader in(file.bytes.data(), file.size);
  const std::string_view first = in.nextLine();
  const std::string_view second = in.nextLine();
  if (!in.complete() || !first.starts_with(kFirstLineBegins) || second != kSecondLine)
    return refuse("not a compiled dictionary: its first two lines are not there");

  const std::uint16_t pairs = in.readCount();
  if (pairs > kMaxCommentPairs) {
    load.refusal = fileName + ": " + decimal(pairs) + " comment pairs, more than the " +
                   decimal(kMaxCommentPairs) + " that can be used";
    return load;
  }
  d.comments.count = pairs;
  for (std::size_t k = 1; k <= pairs; ++k) {
    d.comments.pairs[k].start.assign(in.nextLine());
    d.comments.pairs[k].end.assign(in.nextLine());
  }
  if (!in.complete()) return incomplete("comment pairs");

  for (std::size_t s = 1; s <= kLetterSlots; ++s) {
    const std::string_view text = in.nextLine().substr(0, kMaxLineBytes);
    d.indexes[0][s] = {fieldValue(fieldAt(text, 2)), fieldValue(fieldAt(text, 10))};
    d.indexes[1][s] = {fieldValue(fieldAt(text, 18)), fieldValue(fieldAt(text, 26))};
  }
  if (!in.complete()) return incomplete("letter index");

  // Packed, the records are written over the file's own bytes, behind the reading: a record
  // takes a byte more than the spelling it keeps, and the line it comes from had its line end
  // (but for a last line, after which nothing is read) and, before the first one, a count.
  PackedTables& packed = d.packed;
  char* const records = file.bytes.data();
  std::size_t written = 0;
  for (std::size_t t = 0; t < 2; ++t) {
    const std::uint16_t count = in.readCount();
    if (form == TableForm::Entries) {
      IdentTable& table = d.tables[t];
      table = allocateIdentTable(count);
      std::size_t i = 0;  // after the end of the file, entries stay empty
      in.takeLines(count, [&](std::string_view line) { table.entries[++i] = makeEntry(line); });
      if (!in.complete()) return incomplete(kTableNames[t]);
      continue;
    }
    packed.counts[t] = count;
    packed.begins[t] = written;
    std::size_t end = written;  // a local, which the records written cannot change
    packed.held[t] = in.takeLines(count, [records, &end](std::string_view line) {
      const std::size_t kept = std::min(line.size(), kMaxIdentBytes);
      char* const record = records + end;
      record[0] = static_cast<char>(kept);
      // With room for a whole 32 bytes behind the line, they are copied at once (the bytes past
      // the spelling are of no meaning); else just the spelling, which may overlap its line.
      if (line.data() - record > static_cast<std::ptrdiff_t>(kMaxIdentBytes))
        std::memcpy(record + 1, line.data(), kMaxIdentBytes);
      else
        std::memmove(record + 1, line.data(), kept);
      end += 1 + kept;
    });
    if (!in.complete()) return incomplete(kTableNames[t]);
    written = end;
  }
  // The region lines lie after the tables, past what the packed records were written over.
  std::string_view section = in.atEnd() ? std::string_view{} : in.nextLine();
  if (section == kRegionsLine) {
    const std::uint16_t count = in.readCount();
    for (std::uint16_t i = 0; i < count && in.complete(); ++i) {
      RegionLine line;
      line.pair = in.readCount();
      line.text = in.nextLine();
      d.regionLines.push_back(std::move(line));
    }
    if (!in.complete()) return incomplete("region lines");
    const std::string why = mergeRegionLines(d.regionLines, d.comments);
    if (!why.empty())
      return refuse("its region lines are damaged (" + why + "); make it again with -M");
    section = in.atEnd() ? std::string_view{} : in.nextLine();
  }
  if (section == kGuardsLine) {
    SpellingGuards& guards = d.guards;
    guards.memberLine = in.nextLine();
    if (!guards.memberLine.empty() && !parseMemberLine(guards.memberLine, guards.member).empty())
      return refuse("its member line is damaged; make it again with -M");
    const std::uint16_t count = in.readCount();
    for (std::uint16_t i = 0; i < count && in.complete(); ++i) {
      GuardLine line;
      line.table = in.readCount() == 0 ? 0 : 1;
      line.text = in.nextLine();
      std::string_view word;
      SpellingGuard guard;
      if (in.complete() && !parseGuardedLine(line.text, word, guard))
        return refuse("its guarded lines are damaged; make it again with -M");
      guards.lines.push_back(std::move(line));
    }
    if (!in.complete()) return incomplete("guards");
    section = in.atEnd() ? std::string_view{} : in.nextLine();
  }
  if (section == kRuntimeNamesLine) {
    const std::uint16_t count = in.readCount();
    for (std::uint16_t i = 0; i < count && in.complete(); ++i) {
      std::string line(in.nextLine());
      RuntimeNameRule rule;
      if (in.complete() && !parseRuntimeNamesLine(line, rule).empty())
        return refuse("its run-time-name lines are damaged; make it again with -M");
      d.runtimeNames.lines.push_back(std::move(line));
      d.runtimeNames.rules.push_back(std::move(rule));
    }
    if (!in.complete()) return incomplete("run-time-name lines");
  }
  if (form == TableForm::Packed) {
    file.bytes.resize(written + kPackedSlack);  // never larger than it was
    packed.bytes = std::move(file.bytes);
  }

  for (std::size_t t = 0; t < 2; ++t) {
    const std::size_t count =
        form == TableForm::Entries ? d.tables[t].count() : std::size_t{packed.counts[t]};
    for (int s = 1; s <= kLetterSlots; ++s) {
      const std::string why = badRun(d.indexes[t][static_cast<std::size_t>(s)], count);
      if (why.empty()) continue;
      return refuse("the " + std::string(kTableNames[t]) + "'s index line \"" + slotLetter(s) +
                    "\" names " + why);
    }
  }
  return load;
}

}  // namespace recase
