/*
 * Exercises the compiled dictionary's writer and reader against each other and against file bytes
 * spelled out by hand. Helpers assemble a file from a shared head, a letter index and table text;
 * the fixture writes it to one temporary file and reads it back, and the tests look at the refusal
 * text before they rely on the loaded values. Reads that must end the process run as death tests.
 * Within a test each write replaces the same file, so a second read, such as a packed one, sees
 * the bytes written last.
 */
#include "dictionary/compiled_dictionary.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace recase {
namespace {

const std::string kHead = "File for X.EXE        X.EXE  anything\r\nNever edit this file!\r\n";

// An index line of four right-aligned fields.
std::string indexLine(char letter, int a, int b, int c, int d) {
  // A line takes 1 letter, 4 fields of 8 bytes, CR, LF and the closing zero: 36 bytes. The width
  // in %8d is a minimum, so a value of more than 8 characters would push the later fields off
  // their fixed positions; the largest one passed here, 65535, has five.
  char text[40];
  std::snprintf(text, sizeof text, "%c%8d%8d%8d%8d\r\n", letter, a, b, c, d);
  return text;
}

// One line for each slot, in slot order, with every run empty, which is valid for a table of any
// size. Each line is 33 bytes and a two-byte line end, so slot 2 occupies the 35 bytes from offset
// 35; tests that replace the "B" line count on this.
std::string zeroIndexLines() {
  std::string lines;
  for (int s = 1; s <= kLetterSlots; ++s)
    lines += indexLine(s <= 26 ? static_cast<char>('A' + s - 1) : '_', 0, 0, 0, 0);
  return lines;
}

// For death tests, which see standard error: the fatal report goes to standard output.
void readReportingToStderr(const std::string& name) {
  ::dup2(2, 1);
  // The result is dropped because the call is expected to exit with a fatal code. If it returned
  // instead, the death test would fail, since its statement ended without an exit.
  readCompiledDictionary(name);
}

class CompiledDictionaryTest : public testing::Test {
 protected:
  void writeFile(const std::string& bytes) const { folder_.write("dict.$$$", bytes); }
  std::string readFile() const { return folder_.read("dict.$$$"); }
  // Reads with the default form, TableForm::Entries. The file stays in place afterwards, so a test
  // can read the same bytes again through name_ in the other form.
  DictionaryLoad loadBytes(const std::string& bytes) const {
    writeFile(bytes);
    return readCompiledDictionary(name_);
  }
  // A file with no pairs and a zero index, then `tables`.
  DictionaryLoad loadTables(const std::string& tables) const {
    return loadBytes(kHead + "0\r\n" + zeroIndexLines() + tables);
  }

  // Members are initialised in the order they are declared, so the folder must stand before dir_
  // and name_, which are made from it.
  testing_support::TempFolder folder_{"recase-cd"};
  std::string dir_ = folder_.dir(), name_ = folder_.path("dict.$$$");
};

// Small enough to check by eye, yet it has an empty end marker, a marker with blanks at both ends,
// three spellings of one keyword, and an identifier that begins with a digit. Entries are numbered
// from 1, hence the i + 1 below. The indexes are built last because they are derived from the
// filled tables.
CompiledDictionary sampleDictionary() {
  CompiledDictionary d;
  d.comments.count = 3;
  d.comments.pairs[1].start.assign("{");
  d.comments.pairs[1].end.assign("}");
  d.comments.pairs[2].start.assign("//");  // end marker empty
  d.comments.pairs[3].start.assign("(*");
  d.comments.pairs[3].end.assign(" *) ");
  const std::vector<std::string> keywords = {"and", "Array", "Begin", "BEGIN", "begIn", "end"};
  d.tables[0] = allocateIdentTable(keywords.size());
  for (std::size_t i = 0; i < keywords.size(); ++i)
    d.tables[0].entries[i + 1] = makeEntry(keywords[i]);
  d.tables[1] = allocateIdentTable(2);
  d.tables[1].entries[1] = makeEntry("2nd");
  d.tables[1].entries[2] = makeEntry("WriteLn");
  for (std::size_t t = 0; t < 2; ++t) d.indexes[t] = buildLetterIndex(d.tables[t]);
  return d;
}

TEST_F(CompiledDictionaryTest, WritesTheLayoutLineByLine) {
  writeCompiledDictionary(name_, sampleDictionary(), "CONV.EXE");
  // An empty end marker is still written, as an empty line, since the reader takes two lines for
  // every pair. The blanks around the last end marker must survive too, because they are part of
  // the marker.
  std::string expected =
      "File for CONV.EXE        CONV.EXE  compiled dictionary, made by the make run\r\n"
      "Never edit this file!\r\n3\r\n{\r\n}\r\n//\r\n\r\n(*\r\n *) \r\n";
  // Each line gives first entry and count for the keywords, then the same for the identifiers:
  // "and" and "Array" make the run 1, 2 under A, and the three spellings of begin make 3, 3 under
  // B. The B line is written out by hand so that the field width is checked without relying on
  // indexLine. "2nd" starts with no letter and is expected in the "_" slot, which comes last in
  // the index although its entry is number 1.
  for (int s = 1; s <= kLetterSlots; ++s) {
    const char letter = s <= 26 ? static_cast<char>('A' + s - 1) : '_';
    if (letter == 'A')
      expected += indexLine('A', 1, 2, 0, 0);
    else if (letter == 'B')
      expected += "B       3       3       0       0\r\n";  // 33 bytes
    else if (letter == 'E')
      expected += indexLine('E', 6, 1, 0, 0);
    else if (letter == 'W')
      expected += indexLine('W', 0, 0, 2, 1);
    else if (letter == '_')
      expected += indexLine('_', 0, 0, 1, 1);
    else
      expected += indexLine(letter, 0, 0, 0, 0);
  }
  expected += "6\r\nand\r\nArray\r\nBegin\r\nBEGIN\r\nbegIn\r\nend\r\n2\r\n2nd\r\nWriteLn\r\n";
  EXPECT_EQ(readFile(), expected);
}

TEST_F(CompiledDictionaryTest, WritesEmptyTablesAsCountsAlone) {
  // With no region lines, guards or run-time names, the writer leaves out those sections
  // altogether, headings included, so the file ends after the two table counts.
  writeCompiledDictionary(name_, CompiledDictionary{}, "recase");
  EXPECT_EQ(readFile(),
            "File for recase        recase  compiled dictionary, made by the make run\r\n"
            "Never edit this file!\r\n0\r\n" +
                zeroIndexLines() + "0\r\n0\r\n");
}

TEST_F(CompiledDictionaryTest, ReadsBackWhatWasWritten) {
  const CompiledDictionary written = sampleDictionary();
  writeCompiledDictionary(name_, written, "recase");
  const DictionaryLoad load = readCompiledDictionary(name_);
  ASSERT_EQ(load.refusal, "");
  const CompiledDictionary& d = load.dictionary;
  ASSERT_EQ(d.comments.count, 3);
  for (std::size_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(d.comments.pairs[k].start, written.comments.pairs[k].start) << "pair " << k;
    EXPECT_EQ(d.comments.pairs[k].end, written.comments.pairs[k].end) << "pair " << k;
  }
  for (std::size_t t = 0; t < 2; ++t) {
    ASSERT_EQ(d.tables[t].count(), written.tables[t].count());
    for (std::size_t i = 1; i <= d.tables[t].count(); ++i) {
      EXPECT_EQ(d.tables[t].entries[i].spelling, written.tables[t].entries[i].spelling);
      // The file holds spellings alone; the reader makes each key anew with makeEntry, so this
      // checks that a rebuilt key equals the one made before writing.
      EXPECT_EQ(d.tables[t].entries[i].key, written.tables[t].entries[i].key);  // upper case
    }
    for (int s = 1; s <= kLetterSlots; ++s) {
      EXPECT_EQ(d.indexes[t][s].first, written.indexes[t][s].first) << "slot " << s;
      EXPECT_EQ(d.indexes[t][s].count, written.indexes[t][s].count) << "slot " << s;
    }
  }
  EXPECT_EQ(d.tables[0].entries[3].key.view(), "BEGIN");
}

// `count` lines "x", each with its line end.
std::string xLines(std::size_t count) {
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) lines += "x\r\n";
  return lines;
}

TEST_F(CompiledDictionaryTest, ReadsCountsByTheNumberRules) {
  struct Case {
    std::string text;  // from the keyword table's count on
    std::uint16_t keywords;
    std::uint16_t idents;
  };
  // A count keeps the low 16 bits of a 32-bit value: 65538 is 65536 + 2 and gives 2, while -1,
  // $FFFFFFFF and 2147483647 all end in sixteen one bits and give 65535. In the case of 32 zeros
  // and a 5, the 5 is the 33rd byte of the run and is dropped, leaving 0. The literal is split
  // after \x1A because a hexadecimal escape would otherwise swallow the 5 that follows.
  const std::vector<Case> cases = {
      {"2\r\na\r\nb\r\n1\r\nc\r\n", 2, 1},
      {"+2\r\na\r\nb\r\n$1\r\nc\r\n", 2, 1},
      {"$1F\r\n" + xLines(31) + "0\r\n", 31, 0},
      {"$1f\r\n" + xLines(31) + "0\r\n", 31, 0},
      {"-$1\r\n" + xLines(65535) + "0\r\n", 65535, 0},
      {"-1\r\n" + xLines(65535) + "0\r\n", 65535, 0},  // the low 16 bits
      {"65538\r\na\r\nb\r\n0\r\n", 2, 0},
      {"$FFFFFFFF\r\n" + xLines(65535) + "0\r\n", 65535, 0},
      {"2147483647\r\n" + xLines(65535) + "0\r\n", 65535, 0},
      {"-0\r\n0\r\n", 0, 0},
      {"\r\n\r\n \t1\r\na\r\n0\r\n", 1, 0},             // a count on a later line
      {"1 rest of the line\r\na\r\n1\r\nb\r\n", 1, 1},  // the rest of the line is skipped
      {"1\na\n1\nb\n", 1, 1},                           // LF alone ends a line
      {"1\na\n1\nb\r", 1, 1},                           // so does CR
      {"1\r\na\r\n0\r\n\x1A"
       "5\r\n",
       1, 0},                                       // nothing after a Ctrl-Z is read
      {std::string(32, '0') + "5\r\n0\r\n", 0, 0},  // only the first 32 bytes of the run count
      {"000000000002\r\na\r\nb\r\n0\r\n", 2, 0},
  };
  for (const Case& c : cases) {
    const DictionaryLoad load = loadTables(c.text);
    EXPECT_EQ(load.refusal, "");
    EXPECT_EQ(load.dictionary.tables[0].count(), c.keywords) << c.text;
    EXPECT_EQ(load.dictionary.tables[1].count(), c.idents) << c.text;
  }
  // A table line longer than 32 bytes is cut, not refused: 40 letters come back as 32, and the
  // next line is still read from its proper start.
  const DictionaryLoad load = loadTables("2\r\nalpha\r\n" + std::string(40, 'b') + "\r\n0\r\n");
  ASSERT_EQ(load.refusal, "");
  EXPECT_EQ(load.dictionary.tables[0].entries[1].key.view(), "ALPHA");
  EXPECT_EQ(load.dictionary.tables[0].entries[2].spelling.view(), std::string(32, 'b'));
}

TEST_F(CompiledDictionaryTest, BadNumbersEndTheRunWith106) {
  // The limits are tried just past their ends: a decimal magnitude must fit in 31 bits, so
  // 2147483648 fails with or without a minus, and $100000000 needs 33 bits. One sign is allowed
  // and it stands before the "$", so "++1" and "$-1" fail. The byte 0xB3 counts as above a space
  // only because it is compared unsigned; were it taken as negative, it would be skipped like a
  // blank.
  const std::vector<std::string> bad = {"x",          "3x",   "$",   "+",          "-$",
                                        "1.5",        "0x10", "$1G", "2147483648", "-2147483648",
                                        "$100000000", "\xB3", "++1", "$-1",        "1+"};
  for (const std::string& text : bad) {
    writeFile(kHead + "0\r\n" + zeroIndexLines() + text + "\r\n");
    // The pattern is anchored at both ends, so the report must be the whole output; only the
    // hexadecimal digits of the place are left open.
    EXPECT_EXIT(readReportingToStderr(name_), testing::ExitedWithCode(106),
                "^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"
                "recase: a count in the compiled dictionary is not a number\r\n$")
        << text;
  }
  // The empty line and the two spaces are passed over while the count is sought, so it is "one"
  // that fails to convert.
  writeFile(kHead + "\r\n  one\r\n");  // the pair count too
  EXPECT_EXIT(readReportingToStderr(name_), testing::ExitedWithCode(106), "Runtime error 106");
}

// A file that is not whole is refused: empty, without the two first lines, or ending before
// the lines its counts promise. Read as far as it went, it gave a part of the tables alone.
TEST_F(CompiledDictionaryTest, RefusesAFileThatIsNotWhole) {
  const std::string index = zeroIndexLines();
  const std::string notOne = ": not a compiled dictionary: its first two lines are not there";
  const std::string endsIn = ": the file ends in its ";
  const std::string again = "; it is not whole (make it again with -M)";
  struct Case {
    std::string bytes, refusal;  // after the file name
  };
  // The part named is the first one that could not be read to its end. Cutting the index at 300
  // bytes leaves 8 whole lines of 35 and 20 bytes of the ninth. A count needs its line end as
  // well: a closing "0" without one is refused, though no entries would follow it. Text after 0x1A
  // is not read, so "b" there does not make up the second entry.
  const std::vector<Case> cases = {
      {"", ": the file is empty; make it with -M"},
      {std::string(5000, '\0'), notOne},
      {std::string(100 * 1024, 'x'), notOne},
      {"File for X.EXE\r\nNever edit this file!", notOne},  // no line end
      {"File for X.EXE\r\nEdit this file!\r\n0\r\n" + index + "0\r\n0\r\n", notOne},
      {"Never edit this file!\r\n0\r\n" + index + "0\r\n0\r\n", notOne},
      {kHead, endsIn + "comment pairs" + again},
      {kHead + "2\r\n{\r\n}\r\n(*\r\n", endsIn + "comment pairs" + again},
      {kHead + "0\r\n" + index.substr(0, 300), endsIn + "letter index" + again},
      {kHead + "0\r\n" + index, endsIn + "keyword table" + again},
      {kHead + "0\r\n" + index + "-1\r\n\r\n", endsIn + "keyword table" + again},
      {kHead + "0\r\n" + index + "0\r\n", endsIn + "identifier table" + again},
      {kHead + "0\r\n" + index + "0\r\n2\r\na\r\nb", endsIn + "identifier table" + again},
      {kHead + "0\r\n" + index + "0\r\n0", endsIn + "identifier table" + again},
      {kHead + "0\r\n" + index +
           "0\r\n2\r\na\r\n\x1A"
           "b\r\n",
       endsIn + "identifier table" + again},
      // A member line that is none, even shorter than its word.
      {kHead + "0\r\n" + index + "0\r\n0\r\nGuards of the identifier lists\r\nx\r\n0\r\n",
       ": its member line is damaged; make it again with -M"},
      {kHead + "0\r\n" + index + "0\r\n0\r\nGuards of the identifier lists\r\nxmember .\r\n0\r\n",
       ": its member line is damaged; make it again with -M"},
      // Run-time-name lines that are none, or fewer than their count.
      {kHead + "0\r\n" + index + "0\r\n0\r\nNames kept at run time\r\n1\r\n runtime-names (\r\n",
       ": its run-time-name lines are damaged; make it again with -M"},
      {kHead + "0\r\n" + index + "0\r\n0\r\nNames kept at run time\r\n2\r\n runtime-names x\r\n",
       endsIn + "run-time-name lines" + again},
  };
  for (const Case& c : cases) {
    // The packed read has its own code for taking table lines, so both forms must give the same
    // refusal text for each file.
    for (const TableForm form : {TableForm::Entries, TableForm::Packed}) {
      writeFile(c.bytes);
      EXPECT_EQ(readCompiledDictionary(name_, form).refusal, name_ + c.refusal)
          << c.bytes.size() << " bytes: " << c.refusal;
    }
  }
  // Cut anywhere, a file is refused; only its last LF may go (a CR ends a line too).
  const std::string whole = kHead + "1\r\n{\r\n}\r\n" + index + "2\r\nand\r\nBegin\r\n1\r\nx\r\n";
  // Exactly two sizes are taken: the whole file, and one byte less, where the last line still ends
  // with its CR. One byte shorter again, the "x" has no line end and the read is refused.
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    writeFile(whole.substr(0, size));
    const bool taken = readCompiledDictionary(name_).refusal.empty();
    EXPECT_EQ(taken, size + 1 >= whole.size()) << size << " of " << whole.size() << " bytes";
  }
}

TEST_F(CompiledDictionaryTest, MissingFileEndsTheRunWith2) {
  EXPECT_EXIT(readReportingToStderr(dir_ + "/none.$$$"), testing::ExitedWithCode(2),
              "Runtime error 002");
}

TEST_F(CompiledDictionaryTest, ReadsIndexFieldsByTheirPositions) {
  struct Case {
    std::string line;
    std::uint16_t fields[4];
  };
  // The four fields start at bytes 2, 10, 18 and 26, counted from 1, and are 8 bytes wide, which
  // makes 33 with the letter. A malformed field gives 0 and leaves its neighbours alone: in the
  // line with "1x" the second field becomes 0 while the third is still 1. Unlike a bad count, it
  // does not end the run.
  const std::vector<Case> cases = {
      {"B       3       3       0       0", {3, 3, 0, 0}},
      {"_     $1F      +7      $1      -1", {31, 7, 1, 65535}},
      {"_      -1       1     $fF       0", {65535, 1, 255, 0}},
      {"A00000001000000020000000300000004", {1, 2, 3, 4}},  // fields need no spaces
      {"Q       1       1       1       1", {1, 1, 1, 1}},  // the letter is not looked at
      {"A", {0, 0, 0, 0}},                                  // a short line: empty fields
      {"", {0, 0, 0, 0}},
      {"A     12", {12, 0, 0, 0}},  // a field cut by the line's end
      {"A       2      1x       1", {2, 0, 1, 0}},
      {"A1       ", {0, 0, 0, 0}},   // nothing may follow the number
      {"A\t      5", {0, 0, 0, 0}},  // only spaces may precede it
      {"A        ", {0, 0, 0, 0}},   // spaces alone
      {"A       -       +       $", {0, 0, 0, 0}},
      {"A  +00001 -$0001", {1, 65535, 0, 0}},
      {"A       1       1       1       1       9", {1, 1, 1, 1}},  // bytes after 33 ignored
  };
  // Both tables hold 65535 (empty) entries, so that every run fits.
  std::string fullTables = "-1\r\n";
  // The count -1 is read as 65535, so 65535 lines must follow or the file would be refused as not
  // whole. The tables have to be this large: a run with first 1 and count 65535, or first 65535
  // and count 1, ends exactly on the last entry.
  for (int i = 0; i < 65535; ++i) fullTables += "\r\n";
  fullTables += "-1\r\n";
  for (int i = 0; i < 65535; ++i) fullTables += "\r\n";
  for (const Case& c : cases) {  // slot 2 gets the line
    std::string lines = zeroIndexLines();
    // The replacement covers the whole second line with its line end, so the case's text may be
    // shorter or longer than 33 bytes without disturbing the lines around it.
    lines.replace(35, 35, c.line + "\r\n");
    const DictionaryLoad load = loadBytes(kHead + "0\r\n" + lines + fullTables);
    ASSERT_EQ(load.refusal, "") << c.line;
    const auto& d = load.dictionary;
    const std::uint16_t got[4] = {d.indexes[0][2].first, d.indexes[0][2].count,
                                  d.indexes[1][2].first, d.indexes[1][2].count};
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(got[f], c.fields[f]) << "field " << f + 1 << " of '" << c.line << "'";
  }
}

TEST_F(CompiledDictionaryTest, RefusesMoreThanTenPairs) {
  std::string pairs;
  for (int k = 0; k < 11; ++k) pairs += "{\r\n}\r\n";
  DictionaryLoad load = loadBytes(kHead + "11\r\n" + pairs + zeroIndexLines() + "0\r\n0\r\n");
  EXPECT_EQ(load.refusal, name_ + ": 11 comment pairs, more than the 10 that can be used");
  // The pair count is checked before any pair is read, so the refusal names the count although the
  // file ends right there.
  EXPECT_EQ(loadBytes(kHead + "-1\r\n").refusal,
            name_ + ": 65535 comment pairs, more than the 10 that can be used");
  // 65546 is 65536 + 10. Dropping the first 6 bytes, one pair of "{" and "}" with their line ends,
  // leaves the ten pairs this count asks for.
  load = loadBytes(kHead + "65546\r\n" + pairs.substr(6) + zeroIndexLines() + "0\r\n0\r\n");
  EXPECT_EQ(load.refusal, "");  // the low 16 bits give 10
  EXPECT_EQ(load.dictionary.comments.count, 10);
  EXPECT_EQ(load.dictionary.comments.pairs[10].end.view(), "}");
}

TEST_F(CompiledDictionaryTest, RefusesIndexRunsOutsideTheirTable) {
  struct Case {
    LetterSlot keywordSlot,
        identSlot;        // the "B" line; the keyword table has 5 entries, the other 2
    std::string refusal;  // after the file name; empty when taken
  };
  // A run ends at first + count - 1 and must lie within entries 1 to n: 3 + 4 - 1 is 6, past the 5
  // keywords. The sum is made in a type wider than 16 bits, so 65535 + 65535 - 1 shows as 131069
  // and cannot wrap round to a number that fits. With a count of 0 the first entry is not looked
  // at, so 6 is accepted.
  const std::vector<Case> cases = {
      {{1, 5}, {2, 1}, ""},
      {{6, 0}, {0, 0}, ""},  // a run of no entries is never read
      {{3, 4}, {0, 0}, ": the keyword table's index line \"B\" names entries 3 to 6 of 5"},
      {{0, 1}, {0, 0}, ": the keyword table's index line \"B\" names entries 0 to 0 of 5"},
      {{65535, 65535},
       {0, 0},
       ": the keyword table's index line \"B\" names entries 65535 to 131069 of 5"},
      {{1, 1}, {2, 2}, ": the identifier table's index line \"B\" names entries 2 to 3 of 2"},
  };
  for (const Case& c : cases) {
    std::string lines = zeroIndexLines();
    lines.replace(35, 35,
                  indexLine('B', c.keywordSlot.first, c.keywordSlot.count, c.identSlot.first,
                            c.identSlot.count));
    const DictionaryLoad load =
        loadBytes(kHead + "0\r\n" + lines + "5\r\na\r\nb\r\nc\r\nd\r\ne\r\n2\r\nf\r\ng\r\n");
    EXPECT_EQ(load.refusal, c.refusal.empty() ? "" : name_ + c.refusal) << c.refusal;
  }
}

TEST_F(CompiledDictionaryTest, ReadsMarkersAsLinesCutAt32) {
  // A pair takes two lines whatever they hold, so an empty end marker must not shift the pairs
  // after it. Marker lines are kept with their leading blanks, unlike counts, which skip them.
  const DictionaryLoad load =
      loadBytes(kHead + "3\r\n" + std::string(40, '<') + "\r\n\r\n \t x\r\n>>\r\n(*\r\n\r\n" +
                zeroIndexLines() + "0\r\n0\r\n");
  ASSERT_EQ(load.refusal, "");
  const CommentTable& c = load.dictionary.comments;
  EXPECT_EQ(c.pairs[1].start.view(), std::string(32, '<'));
  EXPECT_EQ(c.pairs[1].end.view(), "");
  EXPECT_EQ(c.pairs[2].start.view(), " \t x");
  EXPECT_EQ(c.pairs[2].end.view(), ">>");
  EXPECT_EQ(c.pairs[3].start.view(), "(*");
  EXPECT_EQ(c.pairs[3].end.view(), "");
}

// The spellings of a table read packed: its records, then empty entries up to its count.
std::vector<std::string> packedSpellings(const PackedTables& packed, std::size_t t) {
  // Records lie end to end, a length byte and then the spelling, so one can be reached only by
  // walking over those before it. For a refused file held and counts are 0, so no record is
  // touched and the list is empty.
  std::vector<std::string> spellings;
  const char* record = packed.bytes.data() + packed.begins[t];
  for (std::size_t i = 1; i <= packed.held[t]; ++i) {
    const auto length = static_cast<unsigned char>(record[0]);
    spellings.emplace_back(record + 1, length);
    record += 1 + length;
  }
  // Growing the list to the table's count adds empty strings for entries that have no record,
  // which makes it comparable with the other form.
  spellings.resize(packed.counts[t]);
  return spellings;
}

std::vector<std::string> entrySpellings(const IdentTable& table) {
  std::vector<std::string> spellings;
  for (std::size_t i = 1; i <= table.count(); ++i)
    spellings.emplace_back(table.entries[i].spelling.view());
  return spellings;
}

TEST_F(CompiledDictionaryTest, PackedReadTakesWhatTheEntriesReadTakes) {
  std::string manyLines;  // lines of every length across the reader's 64-byte blocks
  std::vector<std::string> manySpellings;
  for (int i = 0; i < 300; ++i) {
    const std::string line(static_cast<std::size_t>(i % 70), static_cast<char>('a' + i % 26));
    manyLines += line + (i % 3 ? "\r\n" : "\n");
    manySpellings.push_back(line.substr(0, 32));
  }
  // The Entries read is first held against a list made without the reader; otherwise the
  // comparison below could pass with both forms wrong in the same way.
  ASSERT_EQ(
      entrySpellings(loadBytes(kHead + "0\r\n" + zeroIndexLines() + "300\r\n" + manyLines + "0\r\n")
                         .dictionary.tables[0]),
      manySpellings);
  // In "x\ry\r\n\rz" a CR alone ends a line but CR LF ends just one, so the three entries are "x",
  // "y" and an empty one, and "z" lies after them. In the file of 65535 bare LFs each one-byte
  // line becomes a one-byte record, so the records written over the buffer gain nothing on the
  // lines being read.
  const std::vector<std::string> files = {
      kHead + "2\r\n{\r\n}\r\n(*\r\n*)\r\n" + zeroIndexLines() + "2\r\nand\r\nBegin\r\n1\r\nx\r\n",
      kHead + "0\r\n" + zeroIndexLines() + "300\r\n" + manyLines + "3\r\nx\ry\r\n\rz\n",
      kHead + "0\r\n" + zeroIndexLines() + "300\r\n" + manyLines + "3\r\nx\ry\r\n\rz",  // refused
      kHead + "0\r\n" + zeroIndexLines() + "2\r\n" + std::string(40, 'L') + "\r\nm\r\n0\r\n",
      kHead + "0\r\n" + zeroIndexLines() + "5\r\nonly\r\n",  // ends in a table: refused
      kHead + "0\r\n" + zeroIndexLines() + "-1\r\n" + std::string(65535, '\n') + "0\r\n",
      kHead + "0\r\n" + zeroIndexLines() +
          "2\r\na\r\nb\r\n0\r\n\x1A"
          "c\r\n",
      kHead + "11\r\n",  // refused
      "File for \nNever edit this file!\n0\n" + std::string(27, '\n') +
          "2\nab\ncd\n1\nef\n",  // no room to spare
      "",
  };
  for (const std::string& bytes : files) {
    // This call must come first, since it writes the file that the packed read then opens.
    const DictionaryLoad entries = loadBytes(bytes);
    const DictionaryLoad packed = readCompiledDictionary(name_, TableForm::Packed);
    EXPECT_EQ(packed.refusal, entries.refusal) << bytes.size() << " bytes";
    const CompiledDictionary& e = entries.dictionary;
    const CompiledDictionary& p = packed.dictionary;
    EXPECT_EQ(p.comments.count, e.comments.count);
    for (std::size_t k = 1; k <= e.comments.count; ++k) {
      EXPECT_EQ(p.comments.pairs[k].start, e.comments.pairs[k].start);
      EXPECT_EQ(p.comments.pairs[k].end, e.comments.pairs[k].end);
    }
    for (std::size_t t = 0; t < 2; ++t) {
      // A packed read leaves the entry tables empty and keeps its spellings in `packed` alone;
      // comments and indexes are filled in the same way for both forms.
      EXPECT_EQ(p.tables[t].count(), 0);
      EXPECT_EQ(packedSpellings(p.packed, t), entrySpellings(e.tables[t]))
          << "table " << t << " of a file of " << bytes.size() << " bytes";
      for (int s = 1; s <= kLetterSlots; ++s) {
        EXPECT_EQ(p.indexes[t][s].first, e.indexes[t][s].first);
        EXPECT_EQ(p.indexes[t][s].count, e.indexes[t][s].count);
      }
    }
  }
}

}  // namespace
}  // namespace recase
