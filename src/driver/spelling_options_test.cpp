/*
 * Checks that spelling options given as text end up in a SpellingSettings, and that relative paths
 * inside them are moved to a given directory. The first test feeds accepted options into one
 * shared settings object, then runs rejected and unknown ones each against a new object. The
 * second compares rewritten option strings only and opens no file.
 */
#include "driver/spelling_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/byte_class.h"

namespace recase {
namespace {

TEST(SpellingOptionsTest, TakesEachOptionAndRefusesBadValues) {
  SpellingSettings s;
  std::string error;
  auto apply = [&](const std::string& option) {
    // The option goes in twice: the upper-case copy lets "--Layer=" match, while the value is
    // taken from the original, so "WriteLn" keeps its letters.
    return applySpellingOption(option, upperCase(option), s, error);
  };
  EXPECT_TRUE(apply("--layer=dic/project.lst"));  // named as -P names it
  EXPECT_TRUE(apply("--Layer=/d/averylongname"));
  EXPECT_TRUE(apply("--fallback=vendor"));
  EXPECT_TRUE(apply("--keep=Result"));
  EXPECT_TRUE(apply("--keep-list=keep.txt"));
  EXPECT_TRUE(apply("--KEYWORD-CASE=lower"));
  EXPECT_TRUE(apply("--identifier-case=Capitalized"));
  EXPECT_TRUE(apply("--explain=WriteLn"));
  EXPECT_TRUE(apply("--lint"));
  // One check covers all the calls above, since a call that succeeds leaves the error untouched.
  EXPECT_EQ(error, "");
  // Layers add up in the order given. The extension is replaced and the file name cut to eight
  // characters: "averylongname" becomes "averylon.$$$", its directory unchanged.
  EXPECT_EQ(s.layerNames, (std::vector<std::string>{"dic/project.$$$", "/d/averylon.$$$"}));
  EXPECT_EQ(s.fallbackNames, std::vector<std::string>{"vendor.$$$"});
  EXPECT_EQ(s.choices.keep, std::vector<std::string>{"Result"});
  EXPECT_EQ(s.keepListNames, std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(s.choices.cases[0], LetterCase::Lower);
  EXPECT_EQ(s.choices.cases[1], LetterCase::Capitalized);
  EXPECT_TRUE(s.explainFlag);
  EXPECT_EQ(s.explainWord, "WriteLn");
  EXPECT_TRUE(s.lintFlag);

  struct Case {
    std::string option;
    // True also for a refused value: the option was recognized, and only the error text tells of
    // the refusal.
    bool taken;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"--layer=", false, ""},  // no value: no option of these
      {"--keep", false, ""},
      {"--lint=x", false, ""},
      {"--explainx", false, ""},
      {"--keep=a-b", true, "--keep=a-b: not an identifier of up to 32 bytes"},
      {"--keep=" + std::string(33, 'x'), true,
       "--keep=" + std::string(33, 'x') + ": not an identifier of up to 32 bytes"},
      {"--keyword-case=small", true,
       "--keyword-case=small: the value is none of as-listed, upper, lower and capitalized"},
  };
  for (const Case& c : cases) {
    SpellingSettings fresh;
    // Without this, a message from an earlier case would remain and fail a later case that expects
    // none.
    error.clear();
    EXPECT_EQ(applySpellingOption(c.option, upperCase(c.option), fresh, error), c.taken)
        << c.option;
    EXPECT_EQ(error, c.error) << c.option;
  }
}

TEST(SpellingOptionsTest, TakesRelativePathsFromTheFilesFolder) {
  struct Case {
    std::string option, inDir;
  };
  const std::vector<Case> cases = {
      {"--layer=dic/project", "--layer=/p/dic/project"},
      {"--LAYER=/abs/project", "--LAYER=/abs/project"},
      {"--fallback=vendor", "--fallback=/p/vendor"},
      {"--keep-list=keep.txt", "--keep-list=/p/keep.txt"},
      {"--keep=word", "--keep=word"},  // a word, no path
      {"--explain=word", "--explain=word"},
      {"-Pdic/x", "-Pdic/x"},  // the caller's own rule
  };
  // The directory ends in a slash here, and the expected paths hold just one at the join.
  for (const Case& c : cases) EXPECT_EQ(optionInDirectory(c.option, "/p/"), c.inDir) << c.option;
}

}  // namespace
}  // namespace recase
