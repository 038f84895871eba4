/*
 * Checks the make run from the outside: list files are written byte by byte, compiled, and then
 * judged by the compiled dictionary read back, by the raw bytes of the compiled file, or by the
 * refusal text. The two line helpers are tested first on plain strings, without files. The other
 * tests share a fixture that holds one folder and fixed file names, so within a test a list stays
 * in force until it is written again or removed. Expected positions in tables, pairs and line
 * numbers count from 1.
 */
#include "dictionary/dictionary_compiler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace recase {
namespace {

TEST(SplitCommentPairTest, SplitsAtTheFirstSpace) {
  struct Case {
    std::string line;
    std::optional<std::pair<std::string, std::string>> pair;
  };
  // Eight bytes over the marker limit. The space stands at offset 40, past the 32 bytes that are
  // kept, so the case also shows that the line is split before the markers are cut.
  const std::string long40(40, '<');
  const std::vector<Case> cases = {
      {"{ }", {{"{", "}"}}},
      {"(* *)", {{"(*", "*)"}}},
      {"// ", {{"//", ""}}},  // a region to the end of the line
      {"; ", {{";", ""}}},    // also with a one-byte start marker
      {"# ", {{"#", ""}}},
      {"' '", {{"'", "'"}}},
      {"a  b", {{"a", " b"}}},  // everything after the first space
      {";  ", {{";", " "}}},
      {"a b c", {{"a", "b c"}}},
      {"\x81\x40 x", {{"\x81\x40", "x"}}},  // bytes are bytes here
      {long40 + " " + long40, {{std::string(32, '<'), std::string(32, '<')}}},  // cut to 32
      {"//", std::nullopt},                                                     // no space
      {" x", std::nullopt},  // a space first: no start marker
      {" ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<CommentPair> pair = splitCommentPair(c.line);
    // Must stop the test on a mismatch: below, `c.pair` is dereferenced on the strength of `pair`
    // alone, which holds only when both are present or both absent.
    ASSERT_EQ(pair.has_value(), c.pair.has_value()) << "'" << c.line << "'";
    if (!pair) continue;
    EXPECT_EQ(pair->start.view(), c.pair->first) << "'" << c.line << "'";
    EXPECT_EQ(pair->end.view(), c.pair->second) << "'" << c.line << "'";
  }
}

// A digit may come first, as in "2nd". Bytes from 0x80 up are no identifier bytes, so "\x83\x41"
// fails on its first byte although the second is the letter A.
TEST(IsIdentLineTest, AcceptsIdentifierBytesOnly) {
  struct Case {
    std::string line;
    bool ident;
  };
  const std::vector<Case> cases = {
      {"begin", true},
      {"_x", true},
      {"2nd", true},
      {"A_9z", true},
      {"Begin ", false},
      {" Begin", false},
      {"end;", false},
      {"", false},
      {"a\tb", false},
      {"\x83\x41", false},
      {"\xE4", false},
      {"a-b", false},
      {std::string(32, 'x'), true},
      {std::string(33, 'x'), false},  // longer than an entry
  };
  for (const Case& c : cases) EXPECT_EQ(isIdentLine(c.line), c.ident) << "'" << c.line << "'";
}

// GoogleTest builds a new fixture object for each test, so no list or compiled file passes from
// one test to the next through `folder_`.
class CompileTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  void write(const std::string& name, const std::string& bytes) const {
    folder_.write(name, bytes);
  }
  std::string read(const std::string& name) const { return folder_.read(name); }
  // Runs without a note taker, so lines of the identifier lists that are skipped leave no trace in
  // the result. An empty text means that the compiled file was written.
  std::string compile() const {
    return compileDictionaries(path("d.CMT"), {path("d.KEY"), path("d.ID")}, path("d.$$$"), "rc");
  }
  // Compiles and reads the compiled file back.
  CompiledDictionary compileAndLoad(TableForm form = TableForm::Entries) const {
    // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros return without a value and so do
    // not compile in a function that returns one.
    EXPECT_EQ(compile(), "");
    DictionaryLoad load = readCompiledDictionary(path("d.$$$"), form);
    EXPECT_EQ(load.refusal, "");
    // A member of a local is not moved by itself on return; without std::move the whole dictionary
    // would be copied.
    return std::move(load.dictionary);
  }

  testing_support::TempFolder folder_{"recase-dc"};
  std::string dir_ = folder_.dir();
};

std::vector<std::string> spellingsOf(const IdentTable& table) {
  std::vector<std::string> spellings;
  // Entries run from 1 to count(), as the loader fills them with a pre-increment; slot 0 holds no
  // word.
  for (std::size_t i = 1; i <= table.count(); ++i)
    spellings.emplace_back(table.entries[i].spelling.view());
  return spellings;
}

TEST_F(CompileTest, TakesIdentifierLinesSortedAndIndexed) {
  write("d.KEY", "begin\r\nBegin \r\nend;\r\n_x\r\n2nd\r\n");
  // Mixes LF, CRLF and a lone CR as line ends, and the byte 0x1A, after which nothing more is
  // read: "after" reaches no table. The literal is broken behind \x1A because the "a" and "f" that
  // follow are hex digits and would be taken into the escape.
  write("d.ID", "b\nB\r\na\rWriteLn\r\n" + std::string(40, 'x') + "\r\n" + std::string(32, 'y') +
                    "\r\n\x1A"
                    "after\r\n");
  const CompiledDictionary d = compileAndLoad();
  EXPECT_EQ(spellingsOf(d.tables[0]), (std::vector<std::string>{"2nd", "begin", "_x"}));
  // "b" and "B" both stay, as spellings that differ only in case are not merged; "B" sorts first
  // although the list has it second.
  EXPECT_EQ(spellingsOf(d.tables[1]),
            (std::vector<std::string>{"a", "B", "b", "WriteLn", std::string(32, 'y')}));
  EXPECT_EQ(d.indexes[0][2].first, 2);
  EXPECT_EQ(d.indexes[0][2].count, 1);
  // Slot 27 gathers words that begin with no letter. "2nd" is entry 1 and "_x" entry 3, with
  // "begin" between them, so here `count` is the number of such words and not the length of an
  // unbroken run from `first`.
  EXPECT_EQ(d.indexes[0][27].first, 1);
  EXPECT_EQ(d.indexes[0][27].count, 2);
  EXPECT_EQ(d.indexes[1][25].first, 5);  // the 40-byte line is skipped, not cut
  EXPECT_EQ(d.indexes[1][24].count, 0);
  EXPECT_EQ(d.comments.count, 0);  // no comment-pair list
}

TEST_F(CompileTest, NamesEverySkippedLine) {
  write("d.KEY", "begin\r\nBegin \r\n\r\nLEFT$\r\n" + std::string(36, 'x') + "\r\nend\r\n");
  write("d.ID", "a\x1B[2Jb\r\n" + std::string(100, '-') + "\r\n");
  std::vector<std::string> notes;
  EXPECT_EQ(compileDictionaries(path("d.CMT"), {path("d.KEY"), path("d.ID")}, path("d.$$$"), "rc",
                                [&](const std::string& note) { notes.push_back(note); }),
            "");
  const std::string key = path("d.KEY"), id = path("d.ID");
  // Five notes for five bad lines, though a list may be read twice: only the counting pass gives
  // notes, the loading pass skips silently.
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                key + " line 2: \"Begin \" is not an identifier; skipped",
                key + " line 4: \"LEFT$\" is not an identifier; skipped",
                key + " line 5: \"" + std::string(36, 'x') + "\" is longer than 32 bytes; skipped",
                id + " line 1: \"a?[2Jb\" is not an identifier; skipped",
                id + " line 2: \"" + std::string(64, '-') + "...\" is not an identifier; skipped",
            }));
}

TEST_F(CompileTest, TakesEveryNonEmptyCommentLineAsAPair) {
  write("d.CMT", "{ }\r\n\r\n(* *)\n// \r' '\r\n");
  const CompiledDictionary d = compileAndLoad();
  ASSERT_EQ(d.comments.count, 4);
  EXPECT_EQ(d.comments.pairs[2].end.view(), "*)");
  EXPECT_EQ(d.comments.pairs[3].start.view(), "//");
  EXPECT_EQ(d.comments.pairs[3].end.view(), "");
  EXPECT_EQ(d.comments.pairs[4].end.view(), "'");
  EXPECT_EQ(d.tables[0].count() + d.tables[1].count(), 0);  // no lists: empty tables
}

// Region lines take their places among the pairs; the compiled file keeps the plain pairs where
// they always stood and the region lines after the tables, where a reader of plain pairs alone
// does not look.
TEST_F(CompileTest, TakesRegionLinesInTheirPlaces) {
  // Pairs are numbered across plain and region lines alike: 1 is the braces, 2 the tagged pair, 3
  // the quotes, 4 the nesting pair and 5 the word pair. The mode and body lines add no pair.
  write("d.CMT",
        "{ }\r\n tagged $~$ $~$\r\n' '\r\n nest (* *)\r\n mode off (*$mode tp\r\n body AS\r\n"
        " word asm end @\r\n");
  write("d.KEY", "begin\r\n");
  const CompiledDictionary d = compileAndLoad();
  ASSERT_EQ(d.comments.count, 5);
  EXPECT_EQ(d.comments.pairs[1].kind, PairKind::Plain);
  EXPECT_EQ(d.comments.pairs[2].kind, PairKind::Tagged);
  EXPECT_EQ(d.comments.pairs[2].start.view(), "$");
  EXPECT_EQ(d.comments.pairs[2].endAfterTag.view(), "$");
  EXPECT_EQ(d.comments.pairs[3].end.view(), "'");
  EXPECT_EQ(d.comments.pairs[4].kind, PairKind::Nesting);
  EXPECT_TRUE(d.comments.pairs[4].nests);
  ASSERT_EQ(d.comments.directiveCount, 1);
  // "(*$mode" begins with "(*", the start marker of pair 4, so the directive is tied to that pair.
  EXPECT_EQ(d.comments.directives[0].pair, 4);
  EXPECT_FALSE(d.comments.directives[0].nests);
  ASSERT_EQ(d.comments.bodyWordCount, 1);
  EXPECT_EQ(d.comments.bodyWords[0].view(), "AS");
  EXPECT_EQ(d.comments.pairs[5].kind, PairKind::Word);
  EXPECT_EQ(d.comments.pairs[5].barredBefore.view(), "@");
  const std::string file = read("d.$$$");
  EXPECT_NE(file.find("Never edit this file!\r\n2\r\n{\r\n}\r\n'\r\n'\r\nA"), std::string::npos);
  // Each region line follows the number of the pair it made, found by comparing the pair count
  // before and after it: 2, 4 and 5 here, and 0 for the mode and body lines, which leave the count
  // as it was.
  EXPECT_TRUE(
      file.ends_with("1\r\nbegin\r\n0\r\nRegion lines of the comment-pair list\r\n5\r\n"
                     "2\r\n tagged $~$ $~$\r\n4\r\n nest (* *)\r\n0\r\n mode off (*$mode tp\r\n"
                     "0\r\n body AS\r\n5\r\n word asm end @\r\n"));
  // Without region lines the file is what it always was.
  write("d.CMT", "{ }\r\n");
  EXPECT_EQ(compile(), "");
  EXPECT_TRUE(read("d.$$$").ends_with("1\r\nbegin\r\n0\r\n"));
}

TEST_F(CompileTest, TakesGuardedLinesAndTheMemberLineAfterTheRegions) {
  // The member line makes no pair, so the nesting pair is number 2, and that number stands before
  // its line in the compiled file.
  write("d.CMT", "{ }\r\n member . -after\r\n nest (* *)\r\n");
  write("d.KEY", "end +before\r\nERROR >STOP\r\nbegin\r\n");
  // Badly formed guards stay lines that are no identifier, skipped as ever.
  write("d.ID", "Pos (\r\nLength ( -before\r\nPos(\r\nx >\r\ny  (\r\n");
  for (const TableForm form : {TableForm::Entries, TableForm::Packed}) {
    const CompiledDictionary d = compileAndLoad(form);
    EXPECT_EQ(d.comments.count, 2);
    // The words are held either in the tables or in the packed form, depending on `form`; the sum
    // gives their number in both.
    EXPECT_EQ(d.tables[0].count() + d.packed.counts[0], 3);
    EXPECT_EQ(d.tables[1].count() + d.packed.counts[1], 2);
    EXPECT_EQ(d.guards.member.byte, '.');
    EXPECT_TRUE(d.guards.member.notAfter);
    EXPECT_FALSE(d.guards.member.notBefore);
    ASSERT_EQ(d.guards.lines.size(), 4u);
    // Guards keep list order while the tables are sorted. Table 0 is loaded first, so its two
    // lines are guards 0 and 1, and those of table 1 are 2 and 3.
    EXPECT_EQ(d.guards.lines[1].text, "ERROR >STOP");
    EXPECT_EQ(d.guards.lines[3].table, 1);
  }
  EXPECT_TRUE(read("d.$$$").ends_with(
      "Region lines of the comment-pair list\r\n1\r\n2\r\n nest (* *)\r\n"
      "Guards of the identifier lists\r\n member . -after\r\n4\r\n0\r\nend +before\r\n"
      "0\r\nERROR >STOP\r\n1\r\nPos (\r\n1\r\nLength ( -before\r\n"));
  // Guards without region lines come right after the tables.
  write("d.CMT", "{ }\r\n");
  write("d.ID", "Pos (\r\n");
  const CompiledDictionary d = compileAndLoad(TableForm::Packed);
  EXPECT_EQ(d.guards.lines.size(), 3u);
  // With no member line its place is kept by an empty line before the count of 3: two guards still
  // there from d.KEY and one from d.ID. The table itself holds the bare word "Pos".
  EXPECT_TRUE(
      read("d.$$$").ends_with("Pos\r\nGuards of the identifier lists\r\n\r\n3\r\n"
                              "0\r\nend +before\r\n0\r\nERROR >STOP\r\n1\r\nPos (\r\n"));
  // A member line that is not well formed is refused.
  write("d.CMT", " member x\r\n");
  EXPECT_NE(compile().find("line 1: \" member x\": a member byte is no identifier byte"),
            std::string::npos);
}

// Run-time-name lines go after the guards, or right after the tables without them, and come
// back in both forms; a dictionary without them is written as it always was.
TEST_F(CompileTest, TakesRunTimeNameLinesAfterTheGuards) {
  // The member line between the two run-time-name lines does not disturb their order, and none of
  // the three makes a pair, hence a pair count of 1.
  write("d.CMT", "{ }\r\n runtime-names = ( )\r\n member . -after\r\n runtime-names property\r\n");
  write("d.KEY", "begin\r\n");
  write("d.ID", "Copy (\r\n");
  for (const TableForm form : {TableForm::Entries, TableForm::Packed}) {
    const CompiledDictionary d = compileAndLoad(form);
    EXPECT_EQ(d.comments.count, 1);
    EXPECT_EQ(d.guards.lines.size(), 1u);
    ASSERT_EQ(d.runtimeNames.rules.size(), 2u);
    EXPECT_EQ(d.runtimeNames.lines[0], " runtime-names = ( )");
    // The last field is the closing text and those before it the opening. The single word of the
    // other rule comes back in upper case, while `lines` keeps the text as written, leading space
    // included.
    EXPECT_EQ(d.runtimeNames.rules[0].opening, (std::vector<std::string>{"=", "("}));
    EXPECT_EQ(d.runtimeNames.rules[0].closing, ")");
    EXPECT_EQ(d.runtimeNames.rules[1].afterWord, "PROPERTY");
  }
  EXPECT_TRUE(read("d.$$$").ends_with(
      "Guards of the identifier lists\r\n member . -after\r\n1\r\n1\r\nCopy (\r\n"
      "Names kept at run time\r\n2\r\n runtime-names = ( )\r\n runtime-names property\r\n"));
  write("d.CMT", "{ }\r\n runtime-names property\r\n");
  write("d.ID", "Copy\r\n");
  EXPECT_EQ(compileAndLoad(TableForm::Packed).runtimeNames.rules.size(), 1u);
  EXPECT_TRUE(read("d.$$$").ends_with(
      "1\r\nCopy\r\nNames kept at run time\r\n1\r\n runtime-names property\r\n"));
  write("d.CMT", "{ }\r\n");
  EXPECT_TRUE(compileAndLoad().runtimeNames.empty());
  EXPECT_TRUE(read("d.$$$").ends_with("1\r\nCopy\r\n"));
  write("d.CMT", "{ }\r\n runtime-names (\r\n");
  EXPECT_NE(compile().find("d.CMT line 2: \" runtime-names (\": \"runtime-names\" takes"),
            std::string::npos);
}

TEST_F(CompileTest, RefusesBadListsAndLeavesTheCompiledFile) {
  struct Case {
    std::string list, bytes, refusal;  // the refusal after the list's path
  };
  std::string elevenPairs, manyIdents;
  for (int k = 0; k < 11; ++k) elevenPairs += "{ }\r\n\r\n";
  // The bound is inclusive, which gives 65536 lines, one too many. They hold only seven spellings,
  // so the limit is on lines taken and not on distinct words.
  for (int k = 0; k <= 65535; ++k) manyIdents += "a" + std::to_string(k % 7) + "\r\n";
  const std::vector<Case> cases = {
      {"d.CMT", "{ }\r\n\r\nxyz\r\n",
       " line 3: \"xyz\" is not a start marker, a space and an end marker"},
      {"d.CMT", " }\r\n", " line 1: \" }\" is not a start marker, a space and an end marker"},
      {"d.CMT", elevenPairs, " line 21: more than 10 comment pairs"},
      {"d.CMT", "{ }\r\n nest (*\r\n",
       " line 2: \" nest (*\": \"nest\" takes a start marker, an end marker and one field more"},
      {"d.CMT", " mode off {$mode delphi\r\n",
       " line 1: \" mode off {$mode delphi\": no nesting pair before it has a start marker that "
       "begins the directive"},
      {"d.ID", manyIdents, ": 65536 identifiers, more than the 65535 a table can hold"},
      {"d.KEY", manyIdents, ": 65536 identifiers, more than the 65535 a table can hold"},
  };
  for (const Case& c : cases) {
    // A list left from the case before would spoil this one; a bad d.CMT, for instance, is refused
    // before the identifier lists are looked at.
    for (const char* name : {"d.CMT", "d.KEY", "d.ID"}) std::filesystem::remove(path(name));
    write(c.list, c.bytes);
    write("d.$$$", "old");
    EXPECT_EQ(compile(), path(c.list) + c.refusal);
    EXPECT_EQ(read("d.$$$"), "old");
    // The second run starts with no compiled file, to show that a refusal does not create one
    // either.
    std::filesystem::remove(path("d.$$$"));
    EXPECT_NE(compile(), "");
    EXPECT_FALSE(std::filesystem::exists(path("d.$$$"))) << "made for " << c.refusal;
  }
}

TEST_F(CompileTest, TakesTenPairsAndFullTables) {
  std::string tenPairs, idents;
  for (int k = 0; k < 10; ++k) tenPairs += "{ }\r\n";
  // Just 100 spellings, many times over, all beginning with N in one case or the other. They fill
  // the table to its limit and fall into index slot 14 together, so its count must hold 65535.
  for (int k = 0; k < 65535; ++k)
    idents += (k % 2 ? "Name" : "nAME") + std::to_string(k % 100) + "\n";
  // The empty lines after the tenth pair must not be taken for an eleventh.
  write("d.CMT", tenPairs + "\r\n\r\n");
  write("d.KEY", idents);
  write("d.ID", idents);
  const CompiledDictionary d = compileAndLoad();
  EXPECT_EQ(d.comments.count, 10);
  EXPECT_EQ(d.tables[0].count(), 65535);
  EXPECT_EQ(d.tables[1].count(), 65535);
  EXPECT_EQ(d.indexes[1][14].first, 1);
  EXPECT_EQ(d.indexes[1][14].count, 65535);
}

}  // namespace
}  // namespace recase
