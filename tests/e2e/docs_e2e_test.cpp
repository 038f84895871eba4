// README.md, the help text data/recase.HLP and the manual page doc/recase.1 describe the same
// program: each names every option, every file next to the program and every exit status in its
// own section for them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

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
  const std::vector<std::string> options = {
      "-R",         "-W",         "-P", "-M",      "-A",          "-J",        "-D",      "-U",
      "-H",         "-?",         "/?", "/H",      "--help",      "--version", "--check", "--diff",
      "--in-place", "--include=", "-q", "--learn", "--learn=all", "--report"};
  const std::vector<std::string> files = {"recase.CFG", "recase.HLP", "recase.KEY", "recase.ID",
                                          "recase.CMT", "recase.$$$", "basic",      "sql",
                                          "fortran",    "cobol",      ".recase"};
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

}  // namespace
}  // namespace recase::e2e
