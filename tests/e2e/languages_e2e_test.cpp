// The default Pascal dictionary (data/recase.*) and the ready dictionaries of
// dictionaries/<lang>/: their lists hold what the make run will really use, they compile, and
// each converts a small sample of its language to the expected file in
// tests/e2e/languages/<lang>/ (LF text, converted with -U).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/conversion_plan.h"
#include "dictionary/dictionary_compiler.h"
#include "dictionary/region_lines.h"
#include "dictionary/spelling_guards.h"
#include "driver/shipped_languages.h"
#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

struct Language {
  std::string name;                // the folder of its sample and expected files
  std::string extension;           // of its sample and expected files
  std::string lists;               // the lists' folder and base name in the source tree
  bool upperCase;                  // all its words are written in capitals
  std::vector<std::string> globs;  // the files a run on a directory takes with it
};

// Names the case in failure messages.
void PrintTo(const Language& lang, std::ostream* out) { *out << lang.name; }

// The shipped languages, each with its sample named after its first file name ("*.pas" gives
// sample.pas). The default one's lists are written in the languages' own spelling, those of the
// ready dictionaries in capitals.
std::vector<Language> languages() {
  std::vector<Language> all;
  for (const ShippedLanguage& shipped : shippedLanguages()) {
    const std::string name(shipped.name);
    const std::string firstGlob(shipped.globs.front());
    const std::string extension = firstGlob.substr(firstGlob.rfind('.') + 1);
    const std::vector<std::string> globs(shipped.globs.begin(), shipped.globs.end());
    if (all.empty()) {
      all.push_back({name, extension, "data/recase", false, globs});
      continue;
    }
    // A Pascal variant keeps the default's spelling (a test below holds it to the default).
    const std::string lists = "dictionaries/" + name + "/" + name;
    const bool pascal = readFileBytes(std::string(RECASE_SOURCE_DIR) + "/" + lists + ".KEY") ==
                        readFileBytes(std::string(RECASE_SOURCE_DIR) + "/data/recase.KEY");
    all.push_back({name, extension, lists, !pascal, globs});
  }
  return all;
}

std::string listPath(const Language& lang, const std::string& ext) {
  return std::string(RECASE_SOURCE_DIR) + "/" + lang.lists + ext;
}

std::string samplePath(const Language& lang, const std::string& stem) {
  return std::string(RECASE_SOURCE_DIR) + "/tests/e2e/languages/" + lang.name + "/" + stem + "." +
         lang.extension;
}

// The lines of a LF text; a last line without LF counts too.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) lf = bytes.size();
    lines.push_back(bytes.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class LanguageTest : public testing::TestWithParam<Language> {};

// The make run skips a line that is not an identifier without a word and cuts one to 32 bytes,
// and among entries of one key only one spelling can win: none of that may hide in a list.
TEST_P(LanguageTest, ListsHoldOnlyUsableEntries) {
  const Language& lang = GetParam();
  std::map<std::string, std::string> seen;  // key -> list that holds it
  for (const std::string ext : {".KEY", ".ID"}) {
    const std::string bytes = readFileBytes(listPath(lang, ext));
    ASSERT_FALSE(bytes.empty()) << listPath(lang, ext);
    EXPECT_EQ(bytes.back(), '\n') << ext;
    for (const std::string& listed : linesOf(bytes)) {
      std::string_view word = listed;
      SpellingGuard guard;
      EXPECT_TRUE(isIdentLine(listed) || parseGuardedLine(listed, word, guard))
          << ext << " line '" << visible(listed) << "'";
      const std::string line(word);  // a guarded line's word
      EXPECT_LE(line.size(), 32u) << ext << " " << line;
      if (lang.upperCase) {
        EXPECT_EQ(line, upper(line)) << ext << ": this language is upper case";
      }
      const auto [at, added] = seen.emplace(upper(line), ext);
      EXPECT_TRUE(added) << line << " in " << ext << " and in " << at->second;
    }
  }
  const std::vector<std::string> pairs = linesOf(readFileBytes(listPath(lang, ".CMT")));
  EXPECT_GE(pairs.size(), 1u);
  CommentTable table;
  for (const std::string& line : pairs) {
    if (isMemberLine(line)) {
      MemberRule rule;
      EXPECT_EQ(parseMemberLine(line, rule), "") << "'" << line << "'";
      continue;
    }
    if (isRuntimeNamesLine(line)) {
      RuntimeNameRule rule;
      EXPECT_EQ(parseRuntimeNamesLine(line, rule), "") << "'" << line << "'";
      continue;
    }
    if (isRegionLine(line)) {
      EXPECT_EQ(addRegionLine(line, table), "") << "'" << line << "'";
      continue;
    }
    const std::optional<CommentPair> pair = splitCommentPair(line);
    ASSERT_TRUE(pair.has_value()) << "'" << line << "'";
    ASSERT_LT(table.count, kMaxCommentPairs) << "'" << line << "'";
    table.pairs[++table.count] = *pair;
  }
  // Plain pairs alone keep the fast conversion of whole blocks: no start marker empty, beginning
  // with an identifier byte or beginning another one. Region kinds go by lines, but those that
  // the blocks take as plain pairs and check.
  const ConversionPlan plan =
      planConversion(table, ScanMode::SingleByte, TextMode::Dos, Build::Fast);
  EXPECT_EQ(plan.checksKinds, lang.name == "pascal" || lang.name == "delphi");
  if (hasRegionKinds(table) && !plan.checksKinds) {
    EXPECT_EQ(plan.path, ConversionPath::LinesByRegionKinds);
  } else {
    EXPECT_EQ(plan.path, ConversionPath::BlocksByEvents);
  }
}

TEST_P(LanguageTest, ConvertsItsSample) {
  const Language& lang = GetParam();
  Sandbox box;
  for (const std::string ext : {".KEY", ".ID", ".CMT"})
    box.write(lang.name + ext, readFileBytes(listPath(lang, ext)));
  box.write("sample." + lang.extension, readFileBytes(samplePath(lang, "sample")));

  const RunResult made = box.run({"-M", "-P" + lang.name});
  ASSERT_EQ(made.status, 2) << made.output;
  const RunResult converted =
      box.run({"-P" + lang.name, "-U", "-Rsample." + lang.extension, "-Wout." + lang.extension});
  ASSERT_EQ(converted.status, 0) << converted.output;

  const std::string want = readFileBytes(samplePath(lang, "expected"));
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(visible(box.read("out." + lang.extension)), visible(want));
}

// The build copies the lists next to the program and compiles them there: what it made must be
// what the make run makes of the lists in the source tree now.
TEST_P(LanguageTest, BuildTreeHoldsTheCompiledDictionary) {
  const Language& lang = GetParam();
  const std::string buildDir = fs::path(RECASE_BINARY).parent_path().string();
  const std::string base = fs::path(lang.lists).filename().string();
  Sandbox box;
  for (const std::string ext : {".KEY", ".ID", ".CMT"}) {
    const std::string list = readFileBytes(listPath(lang, ext));
    EXPECT_EQ(readFileBytes(buildDir + "/" + base + ext), list) << base << ext;
    box.write(base + ext, list);
  }
  ASSERT_EQ(box.run({"-M", "-P" + base}).status, 2);
  const std::string built = readFileBytes(buildDir + "/" + base + ".$$$");
  ASSERT_FALSE(built.empty()) << "no " << base << ".$$$ next to " << RECASE_BINARY;
  EXPECT_EQ(built, box.read(base + ".$$$"));
}

// A run on a directory with a shipped dictionary takes the files that its names match, in small
// letters and in capitals, and passes over the others.
TEST_P(LanguageTest, RunOnADirectoryTakesItsFiles) {
  const Language& lang = GetParam();
  const std::string buildDir = fs::path(RECASE_BINARY).parent_path().string();
  const std::string base = fs::path(lang.lists).filename().string();
  Sandbox box;
  const std::string compiled = readFileBytes(buildDir + "/" + base + ".$$$");
  ASSERT_FALSE(compiled.empty()) << "no " << base << ".$$$ next to " << RECASE_BINARY;
  box.write(base + ".$$$", compiled);  // next to the program, where a shipped one lies
  // A keyword in the other letter case, so that every file taken would change.
  std::string word = linesOf(readFileBytes(listPath(lang, ".KEY"))).front();
  for (char& c : word)
    c = static_cast<char>(std::isupper(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c))
                              : std::toupper(static_cast<unsigned char>(c)));
  fs::create_directory(box.path("d"));
  box.write("d/f.txt", word + "\n");
  std::vector<std::string> taken;
  for (const std::string& glob : lang.globs) {
    ASSERT_TRUE(glob.starts_with("*")) << glob;
    for (const std::string& name : {"d/f" + glob.substr(1), "d/f" + upper(glob).substr(1)}) {
      box.write(name, word + "\n");
      taken.push_back(name);
    }
  }
  std::sort(taken.begin(), taken.end());
  std::string want;
  for (const std::string& name : taken) want += name + "\n";

  const RunResult run = box.run({"--check", "-q", "-P" + box.path(base), "d"});
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_EQ(run.output, want);
}

// A Pascal variant (the ready dictionary whose keywords are the default's) differs from the
// default only in its nesting pairs being off until a mode directive turns them on: an edit of
// the default's lists must be made in the variant too.
TEST(PascalVariantTest, DiffersFromTheDefaultOnlyInItsNesting) {
  const std::string source = std::string(RECASE_SOURCE_DIR) + "/";
  const std::string key = readFileBytes(source + "data/recase.KEY");
  int variants = 0;
  for (const ShippedLanguage& shipped : shippedLanguages().subspan(1)) {
    const std::string lists =
        source + "dictionaries/" + std::string(shipped.name) + "/" + std::string(shipped.name);
    if (readFileBytes(lists + ".KEY") != key) continue;
    ++variants;
    EXPECT_EQ(readFileBytes(lists + ".ID"), readFileBytes(source + "data/recase.ID"));
    const std::vector<std::string> want = linesOf(readFileBytes(source + "data/recase.CMT"));
    const std::vector<std::string> have = linesOf(readFileBytes(lists + ".CMT"));
    ASSERT_EQ(have.size(), want.size()) << shipped.name;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (want[i].starts_with(" nest "))
        EXPECT_EQ(have[i], want[i] + " off") << shipped.name;
      else
        EXPECT_EQ(have[i], want[i]) << shipped.name;
    }
  }
  EXPECT_EQ(variants, 1);  // delphi
}

INSTANTIATE_TEST_SUITE_P(Dictionaries, LanguageTest, testing::ValuesIn(languages()),
                         [](const testing::TestParamInfo<Language>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace recase::e2e
