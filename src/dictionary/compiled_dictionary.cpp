#include "dictionary/compiled_dictionary.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/dos_file.h"
#include "platform/fatal.h"

namespace recase {
namespace {

constexpr FailPlace kWritePlace{2, 0x20};
constexpr FailPlace kReadPlace{2, 0x30};
constexpr FailPlace kNumberPlace{2, 0x38};

constexpr std::string_view kMakerNotice = "compiled dictionary, made by the make run";
constexpr std::string_view kTableNames[2] = {"keyword table", "identifier table"};
constexpr std::size_t kFieldBytes = 8;
constexpr std::size_t kMaxNumberBytes = 32;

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

// Reads a count: passes over the bytes 0 to 32 (but 0x1A, which ends the file) across lines,
// converts the first 32 bytes of the run of bytes above 32 that follows, drops the rest of the
// run and skips the rest of the line. 0 at the end of the file; not a number is fatal (106).
// The count keeps the low 16 bits of the value.
std::uint16_t readCount(InputFile& in) {
  int byte = in.peekByte();
  while (byte >= 0 && byte <= 32) {
    in.skipByte();
    byte = in.peekByte();
  }
  if (byte < 0) return 0;
  std::string run;
  while (byte > 32) {
    if (run.size() < kMaxNumberBytes) run.push_back(static_cast<char>(byte));
    in.skipByte();
    byte = in.peekByte();
  }
  in.skipLine();
  const std::optional<std::uint32_t> value = parseNumber(run);
  if (!value) failRun(kErrorBadNumber, kNumberPlace);
  return static_cast<std::uint16_t>(*value & 0xFFFF);
}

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

}  // namespace

void writeCompiledDictionary(std::string_view name, const CompiledDictionary& dictionary,
                             std::string_view programName) {
  OutputFile out(name, kWritePlace);
  const std::string program(programName);
  out.writeLine("File for " + program + "        " + program + "  " + std::string(kMakerNotice));
  out.writeLine("Never edit this file!");
  const CommentTable& comments = dictionary.comments;
  const std::uint16_t pairs = std::min<std::uint16_t>(comments.count, kMaxCommentPairs);
  out.writeLine(decimal(pairs));
  for (std::size_t k = 1; k <= pairs; ++k) {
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
  out.close();
}

DictionaryLoad readCompiledDictionary(std::string_view name) {
  DictionaryLoad load;
  CompiledDictionary& d = load.dictionary;
  const std::string fileName(name);
  InputFile in(name, LineEnds::Control, kReadPlace);
  in.skipLine();
  in.skipLine();

  const std::uint16_t pairs = readCount(in);
  if (pairs > kMaxCommentPairs) {
    load.refusal = fileName + ": " + decimal(pairs) + " comment pairs, more than the " +
                   decimal(kMaxCommentPairs) + " that can be used";
    return load;
  }
  d.comments.count = pairs;
  for (std::size_t k = 1; k <= pairs; ++k) {
    in.readLine(d.comments.pairs[k].start);
    in.readLine(d.comments.pairs[k].end);
  }

  LineText line;
  for (std::size_t s = 1; s <= kLetterSlots; ++s) {
    in.readLine(line);
    const std::string_view text = line.view();
    d.indexes[0][s] = {fieldValue(fieldAt(text, 2)), fieldValue(fieldAt(text, 10))};
    d.indexes[1][s] = {fieldValue(fieldAt(text, 18)), fieldValue(fieldAt(text, 26))};
  }

  ByteText<kMaxIdentBytes> spelling;
  for (IdentTable& table : d.tables) {
    const std::uint16_t count = readCount(in);
    table = allocateIdentTable(count);
    for (std::size_t i = 1; i <= count; ++i) {
      in.readLine(spelling);
      table.entries[i] = makeEntry(spelling.view());
    }
  }
  in.close();

  for (std::size_t t = 0; t < 2; ++t)
    for (int s = 1; s <= kLetterSlots; ++s) {
      const std::string why =
          badRun(d.indexes[t][static_cast<std::size_t>(s)], d.tables[t].count());
      if (why.empty()) continue;
      load.refusal = fileName + ": the " + std::string(kTableNames[t]) + "'s index line \"" +
                     slotLetter(s) + "\" names " + why;
      load.dictionary = CompiledDictionary{};
      return load;
    }
  return load;
}

}  // namespace recase
