/*
 * Checks how a run's settings are built from defaults, single options, the configuration file and
 * the argument list. The table tests share one pattern: an expected RunSettings is made from the
 * defaults plus a small change, the real function runs, and show() turns both into text for
 * comparison. A row therefore fails for a printed field that changed unasked as well as for one
 * that was not set. misreadOption and commandOptions are compared directly instead. The tests that
 * need files use a fixture whose temporary folder plays the program's directory, where each writes
 * the recase.CFG it needs.
 */
#include "driver/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace recase {
namespace {

namespace fs = std::filesystem;

// Every field, so that a failing row shows what differs.
std::string show(const RunSettings& s) {
  // File names and options stand in quotes so that an empty value or a trailing space is visible
  // in a failure; the two modes print as their enumerator numbers.
  return "cmt=" + s.commentListName + " key=" + s.listNames[0] + " id=" + s.listNames[1] +
         " dic=" + s.compiledName + " in='" + s.inputName + "' out='" + s.outputName +
         "' make=" + std::to_string(s.makeFlag) + " scan=" + std::to_string(int(s.scanMode)) +
         " text=" + std::to_string(int(s.textMode)) + " help=" + std::to_string(s.helpFlag) +
         " longHelp=" + std::to_string(s.longHelpFlag) +
         " version=" + std::to_string(s.versionFlag) + " unknown='" + s.unknownOption + "' from='" +
         s.unknownOptionFile + "' usage='" + s.usageError + "'";
}

// Expected values start from applyDefaults itself, so a row states only its difference. The names
// that applyDefaults makes are checked literally in the first test below.
RunSettings defaultsFor(std::string_view base) {
  RunSettings settings;
  applyDefaults(base, settings);
  return settings;
}

// Appends the extensions to `b` as it stands. A row for -P must therefore pass the base after the
// extension is dropped and the name cut, not the option's raw value.
void setBase(RunSettings& s, const std::string& b) {
  s.listNames = {b + ".KEY", b + ".ID"};
  s.commentListName = b + ".CMT";
  s.compiledName = b + ".$$$";
}

TEST(ApplyDefaultsTest, NamesFromTheBaseAndNothingElse) {
  RunSettings s;
  // Filled with values other than the defaults first, so the test fails if applyDefaults leaves an
  // old value in place.
  s.inputName = "stale";
  s.helpFlag = s.makeFlag = s.versionFlag = true;
  s.scanMode = ScanMode::ShiftJis;
  s.textMode = TextMode::Unix;
  applyDefaults("/opt/recase/recase", s);
  EXPECT_EQ(s.listNames[0], "/opt/recase/recase.KEY");
  EXPECT_EQ(s.listNames[1], "/opt/recase/recase.ID");
  EXPECT_EQ(s.commentListName, "/opt/recase/recase.CMT");
  EXPECT_EQ(s.compiledName, "/opt/recase/recase.$$$");
  // `want` never goes through applyDefaults: apart from the names it holds the member initializers
  // of RunSettings, so the two sources of defaults must agree.
  RunSettings want;
  setBase(want, "/opt/recase/recase");
  EXPECT_EQ(show(s), show(want));

  EXPECT_EQ(show(defaultsFor("")), [] {
    RunSettings w;
    setBase(w, "");  // no program path: ".KEY" and so on in the current directory
    return show(w);
  }());
}

TEST(OptionValueTest, RestAfterThePrefixInItsOwnCase) {
  struct Case {
    std::string prefix, option, value;
  };
  // An empty value covers two situations that optionValue does not tell apart: another option
  // ("-Wabc" for "-R") and the right option with nothing after it ("-R"). A single space is a
  // value like any other. The prefix counts only at the start, so "x-Rabc" gives nothing and
  // "-W-R" gives "-R" for "-W".
  const std::vector<Case> cases = {
      {"-R", "-Rabc", "abc"},
      {"-R", "-rAbC", "AbC"},
      {"-R", "-R", ""},
      {"-R", "-r", ""},
      {"-R", "-", ""},
      {"-R", "", ""},
      {"-R", "-Wabc", ""},
      {"-R", "x-Rabc", ""},
      {"-P", "-p ", " "},
      {"-W", "-W-R", "-R"},
      {"-R", "-Rmy file", "my file"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(optionValue(c.prefix, c.option), c.value) << c.prefix << " in '" << c.option << "'";
}

TEST(ApplyOptionTest, OptionTable) {
  struct Case {
    std::vector<std::string> options;
    std::function<void(RunSettings&)> change;  // from the defaults
  };
  // Has a directory as well as a name, so the -P rows show that both are replaced: "-Pmylang"
  // leaves nothing of "/opt/recase/".
  const std::string base = "/opt/recase/recase";
  // The inner lambda captures the name by value because it is called long after the outer call has
  // ended; a reference to the parameter would dangle by then.
  auto input = [](std::string name) { return [name](RunSettings& s) { s.inputName = name; }; };
  auto dictionary = [](std::string b) { return [b](RunSettings& s) { setBase(s, b); }; };
  auto none = [](RunSettings&) {};
  auto help = [](RunSettings& s) { s.helpFlag = true; };
  // The long form sets both flags, so code that tests helpFlag alone sees either kind of help run.
  auto longHelp = [](RunSettings& s) { s.helpFlag = s.longHelpFlag = true; };
  auto shiftJis = [](RunSettings& s) { s.scanMode = ScanMode::ShiftJis; };
  auto unixText = [](RunSettings& s) { s.textMode = TextMode::Unix; };
  auto unknown = [](std::string option) {
    return [option](RunSettings& s) { s.unknownOption = option; };
  };
  // Options in a row are applied from left to right to one RunSettings. `none` means that the
  // result equals the defaults, not that each option did nothing: in {"-J", "-A"} the second
  // undoes the first. For "-Pc:\dic\verylongname.x" the name loses ".x" and is cut to "verylong",
  // so the keyword list becomes "c:\dic\verylong.KEY". With no name after the directory,
  // "-Pd:\dic\" gives "d:\dic\.KEY".
  const std::vector<Case> cases = {
      // Values: the prefix in any case, the value in its own.
      {{"-rMy.Txt"}, input("My.Txt")},
      {{"-RMy.Txt"}, input("My.Txt")},
      {{"-Rmy file.txt"}, input("my file.txt")},  // a quoted argument with a space
      {{"-R-J"}, input("-J")},                    // only the beginning is compared
      {{"-Ra", "-Rb"}, input("b")},
      {{"-Ra", "-R"}, input("a")},  // no way back to standard input
      {{"-R"}, none},
      {{"-wOut.TXT"}, [](RunSettings& s) { s.outputName = "Out.TXT"; }},
      {{"-W"}, none},
      {{"-Wa", "-Wb"}, [](RunSettings& s) { s.outputName = "b"; }},
      // -P: directory and name; the extension dropped, the name cut at 8 bytes.
      {{"-Pd:\\dic\\mylang.xyz"}, dictionary("d:\\dic\\mylang")},
      {{"-Pd:\\dic\\"}, dictionary("d:\\dic\\")},
      {{"-Pmylang"}, dictionary("mylang")},
      {{"-Pc:\\dic\\verylongname.x"}, dictionary("c:\\dic\\verylong")},
      {{"-p/usr/share/recase/pascal.lst"}, dictionary("/usr/share/recase/pascal")},
      {{"-Pa/x", "-Pb/y"}, dictionary("b/y")},
      {{"-P"}, none},
      // Flags need no value; only the beginning is compared.
      {{"-M"}, [](RunSettings& s) { s.makeFlag = true; }},
      {{"-make"}, [](RunSettings& s) { s.makeFlag = true; }},
      {{"-J"}, shiftJis},
      {{"-Japan"}, shiftJis},
      {{"-A", "-J"}, shiftJis},
      {{"-J", "-A"}, none},
      {{"-j", "-a", "-J"}, shiftJis},
      {{"-U"}, unixText},
      {{"-unix"}, unixText},
      {{"-D", "-U"}, unixText},
      {{"-U", "-D"}, none},
      {{"-H"}, help},
      {{"-h"}, help},
      {{"-?"}, help},
      {{"/?"}, help},
      {{"/H"}, help},
      {{"/h"}, help},
      {{"-help"}, help},
      {{"--help"}, longHelp},
      {{"--HELP"}, longHelp},
      {{"--hElP"}, longHelp},
      {{"-H", "--help"}, longHelp},
      {{"--help", "-H"}, longHelp},
      {{"--helpme"}, unknown("--helpme")},  // --help is the whole argument
      {{"--he"}, unknown("--he")},
      {{"--version"}, [](RunSettings& s) { s.versionFlag = true; }},
      {{"--VERSION"}, [](RunSettings& s) { s.versionFlag = true; }},
      {{"--versions"}, unknown("--versions")},
      {{"-version"}, none},  // one dash: no long option, and matching no short one
      // A flag, once set, stays.
      {{"-H", "-M", "--version", "-A", "-D", "-R", "-W", "-P", "", "x"},
       [](RunSettings& s) { s.helpFlag = s.makeFlag = s.versionFlag = true; }},
      // Options that match nothing change nothing.
      {{""}, none},
      {{" -J"}, none},
      {{"-"}, none},
      {{"J"}, none},
      {{"/M"}, none},
      {{"x-H"}, none},
      {{"--"}, none},
      {{"-Xyz"}, none},
      // A long option that is none of them: the first one is kept, and the others still apply.
      {{"--chekc"}, unknown("--chekc")},
      {{"--Frob", "-M", "--chekc"},
       [](RunSettings& s) {
         // The unknown option is kept in the letter case it was given. The later "--chekc" does
         // not replace it, and the -M between them still takes effect.
         s.unknownOption = "--Frob";
         s.makeFlag = true;
       }},
      {{"---help"}, unknown("---help")},
      {{"--help=x"}, unknown("--help=x")},
      {{"--M"}, unknown("--M")},  // no short option either
      {{"--Rin.txt"}, unknown("--Rin.txt")},
  };
  for (const Case& c : cases) {
    // Made anew for each row, since flags such as helpFlag stay set once given and would carry
    // over into the next row.
    RunSettings got = defaultsFor(base);
    for (const std::string& option : c.options) applyOption(option, got);
    RunSettings want = defaultsFor(base);
    c.change(want);
    // Quoted word by word, so a row whose option is empty or begins with a space can be recognized
    // in the failure message.
    std::string options;
    for (const std::string& option : c.options) options += "'" + option + "' ";
    EXPECT_EQ(show(got), show(want)) << options;
  }
}

// GoogleTest constructs a new fixture object for each test, so dir_ and location_ are set again
// each time. Until a test writes recase.CFG, load() runs without a configuration file.
class LoadSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The slash at the end is required: write() and the tests append file names to dir_ directly.
    dir_ = folder_.dir() + "/";
    location_ = splitPath(dir_ + "recase");
  }

  void write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps CR, LF and 0x1A as given on platforms that translate text. Opening
    // truncates, so a second write replaces the file, and the temporary stream closes at the end
    // of the statement, before load() can read it.
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
  }
  // The views are not copied into strings here. A temporary argument such as "-P" + dir_ lives
  // until the end of the calling statement, which is long enough for the call.
  RunSettings load(std::vector<std::string_view> args = {}) const {
    return loadSettings(location_, args);
  }
  RunSettings defaults() const { return defaultsFor(dir_ + "recase"); }

  testing_support::TempFolder folder_{"recase-settings"};
  std::string dir_;
  ProgramLocation location_;
};

TEST(OneDashLongOptionTest, NamesTheLongFormOfALongOptionWrittenWithOneDash) {
  struct Case {
    std::string arg, longForm;
  };
  // The answer keeps the letter case of the argument ("-Diff" gives "--Diff"). The name must match
  // whole, so "-checks" is none, and "-learn" takes only "all" as its value. "-include" is named
  // even without its value. Words already written with two dashes, or with none, give the empty
  // string.
  const std::vector<Case> cases = {
      {"-check", "--check"},
      {"-Diff", "--Diff"},
      {"-in-place", "--in-place"},
      {"-learn", "--learn"},
      {"-learn=all", "--learn=all"},
      {"-quiet", "--quiet"},
      {"-version", "--version"},
      {"-include=*.pp", "--include=*.pp"},
      {"-include", "--include"},
      {"-language=*.inc=sql", "--language=*.inc=sql"},
      {"-format=json", "--format=json"},
      {"-keep-list=k.txt", "--keep-list=k.txt"},
      {"-explain=Begin", "--explain=Begin"},
      {"-help", ""},    // the help option -H
      {"-report", ""},  // -R with a value
      {"-Dos.pas", ""},
      {"-checks", ""},
      {"-learn=some", ""},
      {"--check", ""},
      {"-", ""},
      {"-q", ""},
      {"check", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(oneDashLongOption(c.arg), c.longForm) << c.arg;
}

TEST_F(LoadSettingsTest, AWordThatWouldBeMisreadIsNamed) {
  struct Case {
    std::vector<std::string_view> args;
    std::string misread;
  };
  // After a bare -R or -w the next word decides: a path, "-" included, is taken for a value split
  // off by mistake, while an option or "--" is not. Words after "--" are paths, so "-check" there
  // is not misread. With two such words only the first is reported.
  const std::vector<Case> cases = {
      {{"-check", "src"}, "-check is written --check"},
      {{"-R", "in.pas"}, "-R takes its value in the same word: -Rin.pas"},
      {{"-w", "-"}, "-w takes its value in the same word: -w-"},
      {{"-R", "in.pas", "-diff"}, "-R takes its value in the same word: -Rin.pas"},
      {{"-R"}, ""},
      {{"-R", "-U"}, ""},
      {{"-R", "--", "in.pas"}, ""},
      {{"--", "-check"}, ""},
      {{"-Rin.pas", "src"}, ""},
  };
  for (const Case& c : cases) {
    std::string args;
    for (const std::string_view arg : c.args) args += std::string(arg) + " ";
    EXPECT_EQ(load(c.args).misreadOption, c.misread) << args;
  }
  // "x" is a path and so is "-J" after the "--", which leaves "-U" as the only word taken as an
  // option.
  EXPECT_EQ(load({"-U", "x", "--", "-J"}).commandOptions, (std::vector<std::string>{"-U"}));
}

TEST_F(LoadSettingsTest, WithoutAConfigFileTheArgumentsApply) {
  RunSettings want = defaults();
  EXPECT_EQ(show(load()), show(want));
  want.inputName = "in.txt";
  want.scanMode = ScanMode::ShiftJis;
  // The empty argument between the two options must neither change a setting nor stop the reading.
  EXPECT_EQ(show(load({"-Rin.txt", "", "-J"})), show(want));
}

TEST_F(LoadSettingsTest, ConfigLinesThenArguments) {
  struct Case {
    const char* what;
    std::string config;
    std::vector<std::string_view> args;
    std::function<void(RunSettings&)> change;
  };
  // With "-R" in front this makes a line of 2 + 253 = 255 bytes, the longest one allowed; the CR
  // LF after it does not count.
  const std::string longName(253, 'n');
  // Arguments are applied after the file, so "-A" undoes a "-J" read from it, but no option clears
  // the help flag that "-H" set. Only line ends are stripped: "-Wout put.txt " keeps its last
  // space, and " -J" matches nothing. In the 0x1A row the dash also ends the hex escape in the
  // literal; a letter from A to F in its place would be read as part of the number.
  const std::vector<Case> cases = {
      {"CR LF lines, spaces kept",
       "-Rmy file.txt\r\n-Wout put.txt \r\n",
       {},
       [](RunSettings& s) {
         s.inputName = "my file.txt";
         s.outputName = "out put.txt ";
       }},
      {"LF lines",
       "-J\n-M\n",
       {},
       [](RunSettings& s) {
         s.scanMode = ScanMode::ShiftJis;
         s.makeFlag = true;
       }},
      {"CR lines, empty lines skipped",
       "\r\r-M\r\r",
       {},
       [](RunSettings& s) { s.makeFlag = true; }},
      {"unfinished last line",
       "-M\r\n-Rlast",
       {},
       [](RunSettings& s) {
         s.makeFlag = true;
         s.inputName = "last";
       }},
      {"a leading space matches nothing", " -J\r\n -H\r\n", {}, [](RunSettings&) {}},
      {"arguments override",
       "-J\r\n-Rcfg.txt\r\n",
       {"-A", "-Rarg.txt"},
       [](RunSettings& s) { s.inputName = "arg.txt"; }},
      {"flags from the file stay", "-H\r\n", {"-A"}, [](RunSettings& s) { s.helpFlag = true; }},
      {"a line of 255 bytes is whole",
       "-R" + longName + "\r\n-M\r\n",
       {},
       [&](RunSettings& s) {
         s.inputName = longName;
         s.makeFlag = true;
       }},
      {"0x1A ends the file", "-M\r\n\x1A-H\r\n", {}, [](RunSettings& s) { s.makeFlag = true; }},
      {"-P in the file",
       "-Pdic/pascal.x\r\n",
       {},
       [](RunSettings& s) { setBase(s, "dic/pascal"); }},
      {"empty file", "", {}, [](RunSettings&) {}},
  };
  for (const Case& c : cases) {
    // Each row overwrites the same file, so no row sees the lines of the one before.
    write("recase.CFG", c.config);
    RunSettings want = defaults();
    c.change(want);
    EXPECT_EQ(show(load(c.args)), show(want)) << c.what;
  }
}

TEST_F(LoadSettingsTest, AnUnknownLongOptionNamesItsFile) {
  // Two unknown options in the file and one among the arguments: the file is read first, so its
  // "--chekc" is kept, and the -M before it still applies.
  write("recase.CFG", "-M\r\n--chekc\r\n--other\r\n");
  RunSettings want = defaults();
  want.makeFlag = true;
  want.unknownOption = "--chekc";
  want.unknownOptionFile = dir_ + "recase.CFG";
  EXPECT_EQ(show(load({"--frob"})), show(want));  // the file's is the first one
  write("recase.CFG", "-M\r\n");
  want.unknownOption = "--frob";
  // An empty file name says that the option came from the command line.
  want.unknownOptionFile = "";
  EXPECT_EQ(show(load({"--frob"})), show(want));
}

TEST_F(LoadSettingsTest, TheConfigFileIsTheOneNextToTheProgram) {
  fs::create_directory(dir_ + "other");
  // This file would turn on the help flag if it were read, which makes a wrong choice of
  // configuration file visible in show().
  write("other/x.CFG", "-H\r\n");
  // The base is moved by the file here and by an argument below, so neither way may lead to a
  // second configuration file.
  write("recase.CFG", "-P" + dir_ + "other/x\r\n");
  RunSettings want = defaults();
  setBase(want, dir_ + "other/x");
  EXPECT_EQ(show(load({"-P" + dir_ + "other/x"})), show(want));  // no help from other/x.CFG

  // The program's extension plays no part in the name.
  const ProgramLocation withExt = splitPath(dir_ + "recase.bin");
  // The location is split from "recase.bin", yet the file read is still recase.CFG.
  write("recase.CFG", "-M\r\n");
  EXPECT_TRUE(loadSettings(withExt, {}).makeFlag);
}

// A longer line would be cut, and a cut value names another file: the settings are refused.
TEST_F(LoadSettingsTest, AConfigLineOver255BytesIsAUsageError) {
  // The lengths are 256 bytes, one over the limit, then 306, then 102400, far beyond it.
  for (const std::string& line : {"-R" + std::string(254, 'n'), "-Pdir/" + std::string(300, 'd'),
                                  std::string(100 * 1024, '-')}) {
    write("recase.CFG", "-M\r\n\r\n" + line + "\r\n-J\r\n");
    const RunSettings got = load();
    EXPECT_EQ(got.usageError, dir_ + "recase.CFG line 3: longer than 255 bytes") << line.size();
    EXPECT_EQ(got.scanMode, ScanMode::SingleByte) << "nothing after it is read";
  }
}

TEST_F(LoadSettingsTest, AConfigDirectoryIsNotRead) {
  // POSIX systems let a directory be opened for reading and fail only at the read, so a successful
  // open does not prove that there is a file.
  fs::create_directory(dir_ + "recase.CFG");
  EXPECT_EQ(show(load()), show(defaults()));
}

}  // namespace
}  // namespace recase
