// Layered dictionaries, kept words, letter-case policies and --explain, end to end: the options
// on the command line and in .recase, their refusals, and the learn workflow with a layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

// Two dictionaries: `main` (Pascal comments, keywords and identifiers) and `proj`, another
// spelling of some of the same words and a comment pair of its own, which is never used.
class LayersTest : public testing::Test {
 protected:
  // A failed ASSERT here also skips the test body, so the tests may count on all three made
  // dictionaries. A run with -M ends with status 2 when it has made one, here even where a
  // dictionary has only some of the three lists.
  void SetUp() override {
    box.write("main.CMT", "{ }\n");
    box.write("main.KEY", "Begin\nEnd\nConst\n");
    box.write("main.ID", "WriteLn\nConcat\nResult\n");
    ASSERT_EQ(box.run({"-M", "-Pmain"}).status, 2);
    box.write("proj.CMT", "// \n");
    // "begin" stands in an identifier list here but in the keyword list of main, so the tests can
    // show that the order of the layers decides, not the kind of list.
    box.write("proj.ID", "CONCAT\nMyName\nbegin\n");
    ASSERT_EQ(box.run({"-M", "-Pproj"}).status, 2);
    // Two words overlap with proj, and only VendorCall is new, so a changed vendorcall in the
    // output shows that this layer was read.
    box.write("vend.ID", "concat\nVendorCall\nmyname\n");
    ASSERT_EQ(box.run({"-M", "-Pvend"}).status, 2);
  }
  // Takes the arguments by value because it puts -U and -Pmain before them; the options of a case
  // therefore follow -P on the command line.
  RunResult convert(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), {"-U", "-Pmain"});
    return box.run(args, input);
  }
  Sandbox box;
};

// The word after // tells whose comment pairs count: with those of main it is code and "end"
// becomes "End", while the pair of proj would leave it alone. The words in braces must stay as
// they are in every case.
const std::string kText =
    "begin writeln(concat(myname, vendorcall, result)); { begin concat } // end\n"
    "END\n";

TEST_F(LayersTest, RespellsByLayersKeptWordsAndCasePolicies) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // A kept word stays as the text has it, not as the option spells it: --keep=RESULT leaves
  // "result". A case policy follows the kind of list that decided: with proj first, "begin" comes
  // from an identifier list, so --identifier-case=capitalized turns it into "Begin". A word in no
  // layer, such as vendorcall, is left alone by the policies too.
  const std::vector<Case> cases = {
      {{},  // -P alone, as before
       "Begin WriteLn(Concat(myname, vendorcall, Result)); { begin concat } // End\nEnd\n"},
      {{"--layer=proj"},  // the layer first: its words win, its comments are not used
       "begin WriteLn(CONCAT(MyName, vendorcall, Result)); { begin concat } // End\nEnd\n"},
      {{"--fallback=vend"},  // after -P: only the words it lacks
       "Begin WriteLn(Concat(myname, VendorCall, Result)); { begin concat } // End\nEnd\n"},
      {{"--fallback=vend", "--layer=proj"},
       "begin WriteLn(CONCAT(MyName, VendorCall, Result)); { begin concat } // End\nEnd\n"},
      {{"--keep=RESULT", "--keep=concat", "--layer=proj", "--fallback=vend"},  // in no layer
       "begin WriteLn(concat(MyName, VendorCall, result)); { begin concat } // End\nEnd\n"},
      {{"--keyword-case=upper", "--identifier-case=lower"},
       "BEGIN writeln(concat(myname, vendorcall, result)); { begin concat } // END\nEND\n"},
      {{"--keyword-case=Capitalized", "--identifier-case=AS-LISTED"},
       "Begin WriteLn(Concat(myname, vendorcall, Result)); { begin concat } // End\nEnd\n"},
      {{"--identifier-case=capitalized", "--layer=proj"},  // the case of the list that decides
       "Begin Writeln(Concat(Myname, vendorcall, Result)); { begin concat } // End\nEnd\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = convert(c.args, kText);
    // The first case has no arguments, so there is no args[0] to name it by.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, 0) << shown << ": " << r.errors;
    EXPECT_EQ(visible(r.output), visible(c.output)) << shown;
    EXPECT_EQ(r.errors, "") << shown;
  }
}

TEST_F(LayersTest, KeepListsAndOptionFilesTakePathsFromTheirFolder) {
  fs::create_directories(box.path("p/sub"));
  fs::create_directories(box.path("p/dic"));
  for (const std::string ext : {".ID", ".$$$"})
    fs::copy_file(box.path("proj" + ext), box.path("p/dic/proj" + ext));
  // The second line is no identifier and draws a message, yet the run still ends with 0; the same
  // mistake in --keep is refused with 64. The blank line draws no message.
  box.write("p/keep.txt", "RESULT\r\nnot a word\n\nbegin\n");
  // dic/proj and keep.txt exist under p but not under p/sub, where the program runs, so they are
  // found only when taken from the folder of .recase.
  box.write("p/.recase", "--layer=dic/proj\n--keep-list=keep.txt\n-P" + box.path("main") + "\n");
  // Calls run() and not convert(), whose -Pmain would name the dictionary on the command line;
  // here it must come from the project file.
  const RunResult r = box.run({"-U"}, kText, "", "p/sub");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.output,
            "begin WriteLn(CONCAT(MyName, vendorcall, result)); { begin concat } // End\nEnd\n");
  EXPECT_EQ(r.errors,
            box.dir() + "/p/keep.txt line 2: not an identifier of up to 32 bytes; skipped\r\n");
  // --explain chooses the run, which a project file may not do.
  box.write("p/.recase", "--explain=begin\n");
  const RunResult explain = box.run({"-U"}, kText, "", "p/sub");
  EXPECT_EQ(explain.status, 64);
  EXPECT_EQ(explain.output, "");
}

TEST_F(LayersTest, ExplainsWhichLayerDecides) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // The layers count in the order of their use: proj is 1, main 2 and vend 3. The kept word is no
  // layer, so the total stays 3.
  const std::vector<std::string> layers = {"--layer=proj", "--fallback=vend", "--keep=result"};
  const std::vector<Case> cases = {
      {{"--explain=concat"},
       "concat -> CONCAT: layer 1 of 3, proj.$$$, identifier list, entry CONCAT\n"},
      {{"--explain=END"}, "END -> End: layer 2 of 3, main.$$$, keyword list, entry End\n"},
      {{"--explain=Vendorcall", "--identifier-case=upper"},
       "Vendorcall -> VENDORCALL: layer 3 of 3, vend.$$$, identifier list, entry VendorCall, "
       "upper case by --identifier-case\n"},
      {{"--explain=Result"}, "Result -> Result: kept (--keep or a keep list)\n"},
      {{"--explain=nothing"}, "nothing -> nothing: in none of the 3 layers\n"},
      {{"--explain=a-b"}, "a-b: not an identifier of up to 32 bytes; never respelled\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The shared options go after those of the case, so --explain must answer with layers that are
    // named later on the command line.
    args.insert(args.end(), layers.begin(), layers.end());
    const RunResult r = convert(args, "");
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.errors;
    EXPECT_EQ(r.output, c.output) << c.args[0];
  }
  const RunResult alone = box.run({"-Pmain", "--explain=writeln"});
  EXPECT_EQ(alone.output,
            "writeln -> WriteLn: layer 1 of 1, main.$$$, identifier list, entry WriteLn\n");
}

TEST_F(LayersTest, LintNamesShadowedEntriesAndWordsNotMet) {
  const std::vector<std::string> layers = {"--layer=proj", "--fallback=vend", "--keep=result"};
  // Puts the shared layers before the given options; convert() then adds -U and -Pmain in front of
  // them.
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), layers.begin(), layers.end());
    return convert(args, "");
  };
  // Kept apart from the other findings because the tree run puts its line on Const between the
  // two: the keyword list of main is gone through before its identifier list.
  const std::string shadowed =
      "main.$$$: keyword list Begin: shadowed by layer 1 (proj.$$$), identifier list begin\n";
  // An entry is charged to the first layer that holds the word: concat of vend names layer 1,
  // though main, layer 2, has it as well.
  const std::string others =
      "main.$$$: identifier list Concat: shadowed by layer 1 (proj.$$$), identifier list CONCAT\n"
      "main.$$$: identifier list Result: shadowed by a kept word\n"
      "vend.$$$: identifier list concat: shadowed by layer 1 (proj.$$$), identifier list CONCAT\n"
      "vend.$$$: identifier list myname: shadowed by layer 1 (proj.$$$), identifier list MyName\n";
  // Findings give status 1, as a check does; the run with main alone, below, has none and gives 0.
  const RunResult alone = with({"--lint"});
  EXPECT_EQ(alone.status, 1) << alone.errors;
  EXPECT_EQ(alone.output, shadowed + others);

  // On a tree: also the words its code text never holds ("Const"; the region's words count
  // for nothing).
  fs::create_directories(box.path("src"));
  box.write("src/a.pas", kText);
  // Were this file taken, Const would be met and its line would vanish from the expected output.
  box.write("src/b.txt", "const\n");  // not taken
  const RunResult tree = with({"--lint", "--include=*.pas", "src"});
  EXPECT_EQ(tree.status, 1) << tree.errors;
  EXPECT_EQ(tree.output,
            shadowed + "main.$$$: keyword list Const: met nowhere in the code text of the files\n" +
                others);
  EXPECT_EQ(tree.errors, "");

  const RunResult clean = convert({"--lint"}, "");
  EXPECT_EQ(clean.status, 0) << clean.errors;
  EXPECT_EQ(clean.output, "");
  const RunResult mixed = with({"--lint", "--check", "src"});
  EXPECT_EQ(mixed.status, 64);
  // Only the first 28 characters are compared, so the rest of the message may be reworded freely.
  EXPECT_EQ(mixed.errors.substr(0, 28), "recase: --lint goes with pat");
}

TEST_F(LayersTest, RefusesWhatCannotBeUsed) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errors;  // the beginning of standard error
  };
  box.write("empty.$$$", "");
  // Status 64 stands for options that cannot be used, 15 for an empty dictionary and 2 for a file
  // that is missing. As a good -M run ends with 2 as well, the message must be compared too. The
  // last case shows that --explain loads its layers before it answers.
  const std::vector<Case> cases = {
      {{"--keyword-case=small"},
       64,
       "recase: --keyword-case=small: the value is none of as-listed, upper, lower and "
       "capitalized"},
      {{"--keep=a-b"}, 64, "recase: --keep=a-b: not an identifier of up to 32 bytes"},
      {{"--explain=x", "src"}, 64, "recase: --explain=WORD takes no paths and no -M"},
      {{"--layer=empty"}, 15, "empty.$$$: the file is empty"},
      {{"--fallback=missing"}, 2, "Runtime error 002"},
      {{"--keep-list=missing.txt"}, 2, "Runtime error 002"},
      {{"--explain=x", "--layer=empty"}, 15, "empty.$$$: the file is empty"},
  };
  for (const Case& c : cases) {
    const RunResult r = convert(c.args, "begin\n");
    EXPECT_EQ(r.status, c.status) << c.args[0];
    // Cuts standard error to the length of the expected beginning; a shorter message simply
    // compares unequal.
    EXPECT_EQ(r.errors.substr(0, c.errors.size()), c.errors) << c.args[0] << ": " << r.errors;
    EXPECT_EQ(r.output, "") << c.args[0];
  }
}

// The README's learn workflow with the learnt list as a layer of its own before the shipped
// dictionary, whose file patterns a directory then takes.
TEST(LayersWorkflowTest, TheLearntLayerGoesFirst) {
  Sandbox box;
  for (const std::string ext : {".KEY", ".ID", ".CMT", ".CFG"})
    box.write("recase" + ext, readFileBytes(std::string(RECASE_SOURCE_DIR) + "/data/recase" + ext));
  // Without -P the dictionary is the one named recase, so the later runs name only the learnt
  // layer.
  ASSERT_EQ(box.run({"-M"}).status, 2);
  fs::create_directories(box.path("src"));
  // FileName comes in three spellings, to be learnt as one. COPY and STORED are words the
  // enumeration wants in capitals, while the call below writes copy in small letters.
  box.write("src/a.pas",
            "type TMode = (COPY, STORED); var FileName: string;\n"
            "begin filename := ''; copy(FileName, 1, 2); writeln(FILENAME) end.\n");
  box.write("src/notes.txt", "filename\n");
  // Standard output goes straight into project.ID, the identifier list from which -M then makes
  // the layer.
  const RunResult learnt = box.run({"--learn", "-q", "src"}, "", "project.ID");
  ASSERT_EQ(learnt.status, 0) << learnt.errors;
  EXPECT_EQ(box.read("project.ID"), "FileName\n");
  // The enumeration's own spellings: one in the learnt layer, one kept.
  box.write("project.ID", box.read("project.ID") + "COPY\n");
  // Must come after COPY was added, since the layer is read from the made dictionary and not from
  // the list.
  ASSERT_EQ(box.run({"-M", "-Pproject"}).status, 2);
  const RunResult check = box.run({"--layer=project", "--check", "-q", "src"});
  EXPECT_EQ(check.status, 1) << check.errors;
  // notes.txt holds "filename", which the layer would respell; its absence here shows that the
  // directory run passed it over.
  EXPECT_EQ(check.output, "src/a.pas\n");
  ASSERT_EQ(box.run({"--layer=project", "--keep=stored", "--in-place", "-q", "src"}).status, 0);
  // A layer works on every place of a word in code, so the call becomes COPY too. STORED is only
  // kept, which leaves each place as it was written.
  EXPECT_EQ(box.read("src/a.pas"),
            "type TMode = (COPY, STORED); var FileName: string;\n"
            "begin FileName := ''; COPY(FileName, 1, 2); WriteLn(FileName) end.\n");
  EXPECT_EQ(box.read("src/notes.txt"), "filename\n");
  EXPECT_EQ(box.run({"--learn", "--report", "-q", "src"}).status, 0);
}

}  // namespace
}  // namespace recase::e2e
