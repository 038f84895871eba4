// Makes the benchmark inputs with a fixed seed:
//   make_inputs corpus FILE MB          Pascal-like DOS text of about MB megabytes
//   make_inputs longline FILE MB        one line of about MB megabytes full of regions
//   make_inputs cutlines IN OUT         the bytes of IN cut into lines of about 70 bytes
//   make_inputs biglist DIR/NAME N      NAME.KEY, NAME.ID (N identifiers), NAME.CMT
//   make_inputs shape KIND FILE MB      DOS text of one kind only: comments (of all three
//                                       kinds), strings, idents (one-byte identifiers), lineends
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Xorshift generator. A state of zero would stay zero for good, so the seed must not be zero. Each
// maker starts its own generator, so its output depends on its arguments alone, and one draw added
// or removed changes the bytes that follow.
struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 16);
  }
  // Gives 0 to n - 1; n must not be 0, as the remainder would divide by it.
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// bigList adds all of these to its .ID list, so their spellings here are the listed ones, while
// piece writes them in random case.
const std::vector<std::string> kDictionaryWords = {
    "begin",   "end",     "if",        "then",      "else",           "while",  "do",      "for",
    "to",      "var",     "procedure", "function",  "const",          "type",   "record",  "array",
    "of",      "and",     "or",        "not",       "repeat",         "until",  "case",    "with",
    "nil",     "uses",    "unit",      "interface", "implementation", "string", "WriteLn", "ReadLn",
    "Integer", "Boolean", "True",      "False",     "Length",         "Inc",    "Dec",     "SizeOf",
    "Char",    "Byte",    "Word",      "LongInt",   "Exit",           "Copy",   "Pos",     "Ord",
    "Chr",     "High",    "Low",       "Assigned"};

const std::vector<std::string> kOtherWords = {
    "count",   "index", "total", "buffer", "node",  "left", "right",    "value",     "name",
    "result2", "item",  "list",  "data",   "key",   "size", "offset",   "i",         "j",
    "k",       "x",     "y",     "tmp",    "p",     "q",    "FileName", "LineCount", "_state",
    "Handle",  "Next",  "Prev",  "Parent", "Owner", "Flags"};

const std::vector<std::string> kOperators = {" := ", " = ", " + ", " - ", " * ", "; ",   ", ",
                                             "(",    ")",   "[",   "]",   ".",   " <> ", " < ",
                                             " > ",  ": ",  "^",   "@",   " "};

// Two-byte characters, some with a second byte in the ASCII range: 0x7B is also '{' and 0x5C a
// backslash, so a scan by single bytes sees other characters than one by pairs. A hex escape takes
// in any hex digits that follow it, so plain text after one needs a literal of its own.
const std::vector<std::string> kShiftJis = {"\x93\xfa\x96\x7b\x8c\xea", "\x83\x65\x83\x58\x83\x67",
                                            "\x95\x5c\x8e\xa6", "\x83\x5c\x81\x5b\x83\x58",
                                            "\x88\x9f\x88\x9f"};

std::string randomCase(const std::string& word, Random& random) {
  std::string out = word;
  switch (random.below(4)) {
    case 0:
      break;
    case 1:
      for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      break;
    case 2:
      for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      break;
    default:
      // Letters are only raised here, never lowered: "WriteLn" can become "WRiTeLN" but keeps its
      // W and L.
      for (char& c : out)
        if (random.below(2)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The list must not be empty. The result refers into it and holds only until the list changes.
template <typename T>
const T& pick(const std::vector<T>& items, Random& random) {
  return items[random.below(static_cast<std::uint32_t>(items.size()))];
}

// Gives 2 to 7 words, each with a space after it. No word holds a closing brace, a star, a quote
// or a line end, so the text cannot close the region around it early; new words must keep to this.
std::string commentText(Random& random) {
  std::string text;
  const int words = 2 + static_cast<int>(random.below(6));
  for (int w = 0; w < words; ++w) {
    if (random.below(8) == 0)
      text += pick(kShiftJis, random);
    else
      text += randomCase(pick(random.below(2) ? kDictionaryWords : kOtherWords, random), random);
    text += ' ';
  }
  return text;
}

// One piece of code text: an identifier, a number, an operator, a comment or a string.
std::string piece(Random& random, bool lineComments) {
  // One roll is held against rising limits, so the gap between two limits is the share in percent:
  // operators get 85 - 57 = 28, and a roll of 91 gives a "(* *)" comment.
  const std::uint32_t roll = random.below(100);
  // Words and numbers end with a space, so that two of them never run together.
  if (roll < 30) return randomCase(pick(kDictionaryWords, random), random) + " ";
  if (roll < 50) return pick(kOtherWords, random) + " ";
  if (roll < 57) return std::to_string(random.below(100000)) + " ";
  // The star has spaces around it, so "(" before it gives "( * " and opens no comment.
  if (roll < 85) return pick(kOperators, random);
  if (roll < 90) return "{ " + commentText(random) + "}";
  if (roll < 93) return "(* " + commentText(random) + "*)";
  if (roll < 98) return "'" + commentText(random) + "'";
  // On a single long line this would make all the rest one comment, so longLine turns it off and
  // gets a space instead. No piece is empty, so its loop always moves on.
  if (lineComments) return "// " + commentText(random);
  return " ";
}

// Binary mode keeps each CR LF as written on systems that translate line ends.
void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int corpus(const std::string& name, std::size_t megabytes) {
  Random random;
  std::ofstream out(name, std::ios::binary);
  const std::size_t target = megabytes * 1000 * 1000;
  std::size_t written = 0;
  std::string line;
  while (written < target) {
    line.assign(random.below(4) * 2, ' ');
    // No pieces leaves a blank line, but its CR LF still counts towards the target.
    const std::size_t pieces = random.below(12);
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::string text = piece(random, true);
      line += text;
      if (text.rfind("//", 0) == 0) break;  // a line comment ends the line
    }
    line += "\r\n";
    out << line;
    written += line.size();
  }
  return 0;
}

int longLine(const std::string& name, std::size_t megabytes) {
  Random random;
  std::string line;
  const std::size_t target = megabytes * 1000 * 1000;
  // Room for the overshoot: the longest piece is a "(* *)" comment of 7 words of 14 letters, 3 + 7
  // * 15 + 2 = 110 bytes, and CR LF follows.
  line.reserve(target + 256);
  while (line.size() < target) line += piece(random, false);
  line += "\r\n";
  writeFile(name, line);
  return 0;
}

int cutLines(const std::string& in, const std::string& outName) {
  std::ifstream input(in, std::ios::binary);
  // With parentheses in place of the braces this would declare a function.
  const std::string bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 30);
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The input's own line ends are dropped and do not count as columns.
    if (bytes[i] == '\r' || bytes[i] == '\n') continue;
    out += bytes[i];
    // Cut after a space once the line is long enough: the bytes stay the same, only lines end.
    if (++column >= 70 && bytes[i] == ' ') {
      // A word is never split: if "begin " starts after 68 bytes, the line ends at 74. A region
      // with spaces inside may go on over several lines.
      out += "\r\n";
      column = 0;
    }
  }
  out += "\r\n";
  writeFile(outName, out);
  return 0;
}

int bigList(const std::string& base, std::size_t n) {
  Random random;
  std::string ids;
  std::vector<std::string> made;
  static const char kFirst[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
  static const char kRest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
  // Adding on the left avoids n - 52 wrapping round for a small n. An n of 1000 gives 948 made
  // words and the 52 dictionary words; below 52 the dictionary words are still all written.
  for (std::size_t i = 0; i + kDictionaryWords.size() < n; ++i) {
    std::string word;
    if (!made.empty() && random.below(4) == 0) {
      word = randomCase(pick(made, random), random);  // a spelling that differs only in case
    } else {
      // The - 1 leaves out the closing NUL of the array. A word has 3 to 14 bytes and does not
      // start with a digit.
      word += kFirst[random.below(sizeof kFirst - 1)];
      const std::uint32_t length = 2 + random.below(12);
      for (std::uint32_t c = 0; c < length; ++c) word += kRest[random.below(sizeof kRest - 1)];
      made.push_back(word);
    }
    ids += word + "\n";
  }
  for (const std::string& w : kDictionaryWords) ids += w + "\n";
  writeFile(base + ".ID", ids);
  std::string keys;
  // Every keyword is also in kDictionaryWords, so it stands in both lists.
  for (const char* k :
       {"and", "array", "begin", "case",      "const", "do", "else", "end", "for",   "function",
        "if",  "of",    "or",    "procedure", "then",  "to", "type", "var", "while", "with"})
    keys += std::string(k) + "\n";
  writeFile(base + ".KEY", keys);
  // Each line is a start marker, a space and an end marker. The space after "//" must stay: it
  // makes the end marker empty, while a line without a space is refused.
  writeFile(base + ".CMT", "{ }\n(* *)\n' '\n// \n");
  return 0;
}

int shape(const std::string& kind, const std::string& name, std::size_t megabytes) {
  Random random;
  std::ofstream out(name, std::ios::binary);
  const std::size_t target = megabytes * 1000 * 1000;
  static const char kIdent[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
  std::string line;
  for (std::size_t written = 0; written < target; written += line.size()) {
    line.clear();
    if (kind == "comments") {
      const std::uint32_t roll = random.below(3);
      line = roll == 0   ? "{ " + commentText(random) + "}"
             : roll == 1 ? "(* " + commentText(random) + "*)"
                         : "// " + commentText(random);
    } else if (kind == "strings") {
      for (std::uint32_t n = 1 + random.below(4); n > 0; --n)
        line += "'" + commentText(random) + "'";
    } else if (kind == "idents") {
      // Gives lines of 35 * 2 = 70 bytes before the CR LF.
      for (int n = 0; n < 35; ++n) {
        line += kIdent[random.below(sizeof kIdent - 1)];
        line += ' ';
      }
    } else if (kind != "lineends") {
      std::cerr << "make_inputs: unknown shape " << kind << "\n";
      return 64;
    }
    line += "\r\n";
    out << line;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is left out, so the counts below include the mode word. A known mode with a
  // wrong count ends at the usage text.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "corpus") return corpus(args[1], std::stoul(args[2]));
  if (args.size() == 3 && args[0] == "longline") return longLine(args[1], std::stoul(args[2]));
  if (args.size() == 3 && args[0] == "cutlines") return cutLines(args[1], args[2]);
  if (args.size() == 3 && args[0] == "biglist") return bigList(args[1], std::stoul(args[2]));
  if (args.size() == 4 && args[0] == "shape") return shape(args[1], args[2], std::stoul(args[3]));
  std::cerr << "usage: make_inputs corpus|longline FILE MB | cutlines IN OUT | biglist BASE N"
               " | shape KIND FILE MB\n";
  return 64;
}
