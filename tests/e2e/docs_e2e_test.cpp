// README.md, the help text data/recase.HLP and the manual page doc/recase.1 describe the same
// program: each names every option, every file next to the program and every exit status in its
// own section for them. The shipped languages come from one list, dictionaries/languages.txt:
// every document that names them names each, with its files where it gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/shipped_languages.h"
#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

struct Document {
  std::string name;
  // The headings that open its options, files and exit-status sections, in this order, and the
  // text that opens any heading (so ends a section).
  std::string options, files, statuses, anyHeading;
};

// The manual page as it reads: "\-" is "-", font changes and "\(aq" are gone.
std::string plainRoff(const std::string& roff) {
  std::string plain;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    if (roff.compare(i, 2, "\\-") == 0) {
      plain += '-';
      ++i;
    } else if (roff.compare(i, 2, "\\f") == 0 && i + 2 < roff.size()) {
      i += 2;
    } else if (roff.compare(i, 4, "\\(aq") == 0) {
      plain += '\'';
      i += 3;
    } else {
      plain += roff[i];
    }
  }
  return plain;
}

// The text from `heading` up to the next heading after it; empty when there is no such heading.
std::string section(const std::string& text, const std::string& heading,
                    const std::string& anyHeading) {
  const std::size_t start = text.find(heading);
  if (start == std::string::npos) return "";
  const std::size_t stop = text.find(anyHeading, start + heading.size());
  return text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
}

// True when `number` stands in `text` with no digit right before or after it.
bool hasNumber(const std::string& text, const std::string& number) {
  for (std::size_t at = text.find(number); at != std::string::npos;
       at = text.find(number, at + 1)) {
    const bool digitBefore = at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]));
    const std::size_t after = at + number.size();
    const bool digitAfter =
        after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]));
    if (!digitBefore && !digitAfter) return true;
  }
  return false;
}

// True when `option` stands in `text` after a byte that is not a letter or digit (so «-J» is not
// found in «Shift-JIS»).
bool hasOption(const std::string& text, const std::string& option) {
  for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1))
    if (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]))) return true;
  return false;
}

TEST(DocsTest, ReadmeHelpAndManualPageNameTheSameThings) {
  const std::vector<Document> documents = {
      {"README.md", "## Options", "## Files next to the program", "## Exit statuses", "\n## "},
      {"data/recase.HLP", "-Rfile", "Files next to the program", "Exit status", "\n\n"},
      {"doc/recase.1", ".SH OPTIONS", ".SH FILES", ".SH EXIT STATUS", "\n.SH "},
  };
  std::vector<std::string> options = {
      "-R",         "-W",         "-P", "-M",      "-A",          "-J",        "-D",       "-U",
      "-H",         "-?",         "/?", "/H",      "--help",      "--version", "--check",  "--diff",
      "--in-place", "--include=", "-q", "--learn", "--learn=all", "--report",  "--format="};
  options.insert(options.end(), {"--layer=", "--fallback=", "--keep=", "--keep-list=",
                                 "--keyword-case=", "--identifier-case=", "--explain=", "--lines=",
                                 "--changed-since=", "--lint", "--lsp"});
  std::vector<std::string> files = {"recase.CFG", "recase.HLP", "recase.KEY", "recase.ID",
                                    "recase.CMT", "recase.$$$", ".recase"};
  for (const ShippedLanguage& language : shippedLanguages().subspan(1))
    files.emplace_back(language.name);  // the ready dictionaries
  const std::vector<std::string> statuses = {"0", "1", "2", "13", "14", "15", "16", "64", "255"};

  for (const Document& doc : documents) {
    std::string text = readFileBytes(std::string(RECASE_SOURCE_DIR) + "/" + doc.name);
    ASSERT_FALSE(text.empty()) << doc.name;
    if (doc.name.ends_with(".1")) text = plainRoff(text);
    const std::string optionText = section(text, doc.options, doc.anyHeading);
    const std::string fileText = section(text, doc.files, doc.anyHeading);
    const std::string statusText = section(text, doc.statuses, doc.anyHeading);
    for (const std::string& option : options)
      EXPECT_TRUE(hasOption(optionText, option)) << doc.name << " option " << option;
    for (const std::string& file : files)
      EXPECT_NE(fileText.find(file), std::string::npos) << doc.name << " file " << file;
    for (const std::string& status : statuses)
      EXPECT_TRUE(hasNumber(statusText, status)) << doc.name << " status " << status;
    EXPECT_NE(statusText.find("Runtime error"), std::string::npos) << doc.name;
  }
}

// The lines of `text` that begin a table row ("|" after any spaces) and hold `mark`.
std::vector<std::string> tableRows(const std::string& text, const std::string& mark) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] == '|' && line.find(mark) != std::string::npos)
      rows.push_back(line);
    start = end + 1;
  }
  return rows;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A language's file names as the documents write them: "*.f90 *.f95 *.f03 *.f08".
std::string globsOf(const ShippedLanguage& language) {
  std::string globs;
  for (std::string_view glob : language.globs) {
    if (!globs.empty()) globs += ' ';
    globs += glob;
  }
  return globs;
}

TEST(DocsTest, DocumentsNameEveryShippedLanguage) {
  const std::span<const ShippedLanguage> languages = shippedLanguages();
  const std::span<const ShippedLanguage> ready = languages.subspan(1);
  const std::string source = std::string(RECASE_SOURCE_DIR) + "/";
  const std::string readme = readFileBytes(source + "README.md");
  const std::string dictionaries = readFileBytes(source + "dictionaries/README.md");
  const std::string manual = plainRoff(readFileBytes(source + "doc/recase.1"));
  const std::string help = readFileBytes(source + "data/recase.HLP");
  ASSERT_FALSE(readme.empty() || dictionaries.empty() || manual.empty() || help.empty());

  // The README's table of the files a directory gives: one row for each language, with its
  // name (the default one's in any case) and its file names.
  // A language that only a choice takes is named with the --language rule that chooses it.
  const std::string trees = section(readme, "## Whole trees", "\n## ");
  const std::vector<std::string> fileRows = tableRows(trees, "`*.");
  EXPECT_EQ(fileRows.size(), static_cast<std::size_t>(std::count_if(
                                 languages.begin(), languages.end(),
                                 [](const ShippedLanguage& l) { return l.byDefault; })));
  for (const ShippedLanguage& language : languages) {
    if (!language.byDefault) {
      EXPECT_NE(trees.find("=" + std::string(language.name) + "`"), std::string::npos)
          << "README.md: no --language rule for " << language.name;
      continue;
    }
    const std::string globs = "`" + globsOf(language) + "`";
    bool found = false;
    for (const std::string& row : fileRows)
      found = found || (row.find(globs) != std::string::npos &&
                        lowerCase(row).find(language.name) != std::string::npos);
    EXPECT_TRUE(found) << "README.md: no row " << language.name << " " << globs;
  }
  // The tables of the ready dictionaries: below the heading row, one row for each, opened by its
  // -P name.
  const std::vector<std::pair<std::string, std::string>> readyTables = {
      {"README.md", section(readme, "## Dictionaries", "\n## ")},
      {"dictionaries/README.md", section(dictionaries, "## The ready dictionaries", "\n## ")}};
  for (const auto& [name, text] : readyTables) {
    const std::vector<std::string> rows = tableRows(text, "| `");
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& row) { return !row.starts_with("| `-P` |"); }),
              static_cast<std::ptrdiff_t>(ready.size()))
        << name;
    for (const ShippedLanguage& language : ready)
      EXPECT_NE(text.find("| `" + std::string(language.name) + "` |"), std::string::npos)
          << name << " " << language.name;
  }
  // The manual page gives the default file names alone and the others after the name; its
  // files section and the help text name each ready dictionary.
  EXPECT_NE(manual.find(globsOf(languages.front())), std::string::npos);
  const std::string manualFiles = section(manual, ".SH FILES", "\n.SH ");
  for (const ShippedLanguage& language : ready) {
    const std::string name(language.name);
    if (language.byDefault) {
      EXPECT_NE(manual.find(name + " " + globsOf(language)), std::string::npos) << name;
    }
    EXPECT_NE(manualFiles.find(name + ".*"), std::string::npos) << name;
    EXPECT_TRUE(hasOption(section(help, "Files next to the program", "\n\n"), name)) << name;
  }
}

// The anchor a heading gets on the repository's web pages: small letters, spaces as "-", other
// bytes but letters, digits, "-" and "_" left out ("Learning a tree's spellings" gives
// "learning-a-trees-spellings").
std::string anchorOf(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_')
      anchor += static_cast<char>(std::tolower(byte));
    else if (c == ' ')
      anchor += '-';
  }
  return anchor;
}

// The anchors of the headings of a Markdown text, leaving out lines inside ``` fences.
std::set<std::string> anchorsOf(const std::string& text) {
  std::set<std::string> anchors;
  bool fenced = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.starts_with("```")) fenced = !fenced;
    if (!fenced && line.starts_with("#")) {
      const std::size_t title = line.find_first_not_of('#');
      if (title != std::string::npos && line[title] == ' ')
        anchors.insert(anchorOf(line.substr(title + 1)));
    }
    start = end + 1;
  }
  return anchors;
}

// The README and the notes beside it link to each other: every link within the repository leads
// to a file that is there and, with "#", to one of its headings (moving text between them must
// not leave a link behind).
TEST(DocsTest, LinksLeadToFilesAndHeadings) {
  const fs::path source(RECASE_SOURCE_DIR);
  for (const std::string name : {"README.md", "bench/README.md", "dictionaries/README.md"}) {
    const fs::path document = source / name;
    const std::string text = readFileBytes(document.string());
    ASSERT_FALSE(text.empty()) << name;
    for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 1)) {
      const std::size_t close = text.find(')', at);
      ASSERT_NE(close, std::string::npos) << name;
      const std::string target = text.substr(at + 2, close - at - 2);
      if (target.starts_with("http") || target.starts_with("<")) continue;
      const std::size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path linked = file.empty() ? document : document.parent_path() / file;
      EXPECT_TRUE(fs::exists(linked)) << name << ": " << target;
      if (hash == std::string::npos) continue;
      EXPECT_TRUE(anchorsOf(readFileBytes(linked.string())).contains(target.substr(hash + 1)))
          << name << ": " << target;
    }
  }
}

// The README's table of faults names, for every fault, the tests that inject it: each must be a
// test there is (a name ending in "*" stands for the tests whose names begin so), or the table
// would promise what no test holds the program to.
TEST(DocsTest, TheFaultTableNamesTestsThatExist) {
  const std::string readme = readFileBytes(std::string(RECASE_SOURCE_DIR) + "/README.md");
  const std::string table = section(readme, "### Faults and what the program promises", "\n## ");
  ASSERT_FALSE(table.empty());
  std::string sources;
  for (const char* dir : {"/tests/e2e", "/src"})
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(std::string(RECASE_SOURCE_DIR) + dir))
      if (entry.path().string().ends_with("_test.cpp")) sources += readFileBytes(entry.path());
  std::size_t rows = 0;
  for (std::size_t at = table.find("\n| "); at != std::string::npos;
       at = table.find("\n| ", at + 1)) {
    const std::string row = table.substr(at + 1, table.find('\n', at + 1) - at - 1);
    if (row.starts_with("| fault injected")) continue;
    const std::string tests = row.substr(row.rfind(" | ") + 3);
    ++rows;
    std::size_t named = 0;
    for (std::size_t open = tests.find('`'); open != std::string::npos;
         open = tests.find('`', open + 1)) {
      const std::size_t close = tests.find('`', open + 1);
      ASSERT_NE(close, std::string::npos) << row;
      std::string name = tests.substr(open + 1, close - open - 1);
      open = close;
      const std::size_t dot = name.find('.');
      ASSERT_NE(dot, std::string::npos) << row;
      const bool prefix = name.ends_with('*');
      if (prefix) name.pop_back();
      const std::string written = name.substr(0, dot) + ", " + name.substr(dot + 1);
      const bool found = sources.find("(" + written + (prefix ? "" : ")")) != std::string::npos;
      EXPECT_TRUE(found) << name << (prefix ? "*" : "") << " is no test";
      ++named;
    }
    EXPECT_GT(named, 0u) << "no test named for: " << row;
  }
  EXPECT_GE(rows, 10u);
}

}  // namespace
}  // namespace recase::e2e
