/*
 * Checks the texts that the finding formats write, first on small cases with the expected output
 * spelled out, then on random ones. The findings are built by hand, so no dictionary or scanner is
 * involved, and offsets, columns and odd spellings can be set freely. The random test compares
 * formatFindings with referenceFindings on the same arguments, so a change of a format's output
 * has to be made in both.
 */
#include "driver/finding_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/random_text.h"
#include "testing/reference_findings.h"
#include "text/byte_class.h"

namespace recase {
namespace {

// Only bytes below 0x20, the quote and the backslash need an escape, which is why 0x7F comes out
// as it is. A malformed sequence is escaped byte by byte: the overlong C0 AF gives two escapes,
// not one character.
TEST(JsonStringTest, EscapesWhatJsonMustAndKeepsUtf8) {
  struct Case {
    std::string bytes, json;
  };
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t\x01\x1F\x7F", "\"\\n\\r\\t\\u0001\\u001F\\u007F\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"\xE9t\xE9", "\"\\u00E9t\\u00E9\""},  // Latin-1 bytes read as their characters
      {"\xC3", "\"\\u00C3\""},               // a sequence cut short
      {"\xC0\xAF\xED\xA0\x80", "\"\\u00C0\\u00AF\\u00ED\\u00A0\\u0080\""},  // overlong, surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(jsonString(c.bytes), c.json) << c.json;
}

TEST(FindingFormatsTest, NamesAndLinesOfEachFormat) {
  EXPECT_EQ(findingFormatNamed("Sarif"), FindingFormat::Sarif);
  EXPECT_EQ(findingFormatNamed("GITHUB"), FindingFormat::Github);
  EXPECT_EQ(findingFormatNamed("gitLab"), FindingFormat::Gitlab);
  EXPECT_EQ(findingFormatNamed("xml"), std::nullopt);
  // The token starts at byte 5, after "x", LF, the two bytes of "é" and a space. Its line starts
  // at byte 2, yet the column is 3, as "é" counts once. With three characters found, endColumn is
  // 3 + 3 = 6.
  Finding f;
  f.offset = 5;
  f.line = 2;
  f.column = 3;
  f.lineStart = 2;
  f.found = "END";
  f.spelling = "end";
  f.entry = 7;
  const std::string text = "x\n\xC3\xA9 END\n";  // the token after "é " is the third character
  EXPECT_EQ(formatFindings(FindingFormat::Github, "a%b\r\n.pas", text, {f}),
            "::warning file=a%25b%0D%0A.pas,line=2,col=3,endColumn=6,title=recase::'END' is "
            "spelled 'end' (keyword list, entry 7)\n");
  // These four bytes also set the SARIF numbers below: endColumn is 3 + 4 = 7 and byteLength is 4.
  f.found = f.spelling = "50%\n";  // no token, but the message's escapes show
  EXPECT_NE(formatFindings(FindingFormat::Github, "a", text, {f}).find("'50%25%0A' is"),
            std::string::npos);
  const std::string sarif = formatFindings(FindingFormat::Sarif, "/abs/x y.pas", text, {f});
  EXPECT_TRUE(sarif.starts_with(",\n{\"ruleId\":\"keyword\"")) << sarif;
  EXPECT_NE(sarif.find("\"uri\":\"file:///abs/x%20y.pas\""), std::string::npos) << sarif;
  // The place in lines and characters; the token's bytes once, where the fix replaces them.
  EXPECT_NE(sarif.find("\"region\":{\"startLine\":2,\"startColumn\":3,\"endColumn\":7}"),
            std::string::npos)
      << sarif;
  EXPECT_NE(sarif.find("\"deletedRegion\":{\"byteOffset\":5,\"byteLength\":4}"), std::string::npos)
      << sarif;
}

TEST(FindingFormatsTest, EveryFormatWritesWhatThePlainAppendsWrite) {
  // Lines of ASCII, UTF-8, Latin-1 and a cut sequence, several tokens to a line; some findings
  // with texts that the formats escape, as no token of code holds.
  const std::vector<std::string> pieces = {
      "abc",  "END", "x_1",  " ",  ":=", "\xC3\xA9", "\xE9", "\xF0\x9F\x98\x80",
      "\xC3", "\n",  "\r\n", "\t", "("};
  const std::vector<std::string> paths = {"a.pas", "/abs/x y.pas", "src/c,d:%\xC3\xA9.pas",
                                          "q\"\\\n\x01.pas"};
  const std::vector<std::string> odd = {"50%\n", "a\"b", "\xE9", "x:y,z"};
  // A fixed seed makes a failing round come back on the next run.
  testing_support::RandomText random(41);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (std::size_t n = random.pick(60); n > 0; --n)
      text += pieces[random.pick(pieces.size() - 1)];
    std::vector<Finding> findings;
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Only LF ends a line here, so CR LF counts once and the CR stays in the line before.
      if (text[i] == '\n') {
        ++line;
        lineStart = i + 1;
        continue;
      }
      // A token starts at an identifier byte that follows none, so the pieces "abc" and "END" side
      // by side make one token.
      if (!isIdentByte(text[i]) || (i > 0 && isIdentByte(text[i - 1]))) continue;
      std::size_t end = i;
      while (end < text.size() && isIdentByte(text[end])) ++end;
      if (random.pick(2) == 0) continue;
      Finding f;
      f.offset = i;
      f.line = line;
      f.lineStart = lineStart;
      f.column = i - lineStart + 1;
      f.found = text.substr(i, end - i);
      f.spelling = upperCase(f.found);
      // An odd text may differ in length from the token at the offset, so both writers must take
      // lengths from the same source to agree.
      if (random.pick(9) == 0) f.found = odd[random.pick(odd.size() - 1)];
      if (random.pick(9) == 0) f.spelling = odd[random.pick(odd.size() - 1)];
      f.list = random.pick(1) == 0 ? FindingList::Keyword : FindingList::Identifier;
      f.entry = random.pick(70000);
      findings.push_back(f);
    }
    const std::string& path = paths[random.pick(paths.size() - 1)];
    const std::size_t artifact = random.pick(20000);
    for (const FindingFormat format :
         {FindingFormat::Text, FindingFormat::Json, FindingFormat::Github, FindingFormat::Sarif,
          FindingFormat::Gitlab})
      ASSERT_EQ(formatFindings(format, path, text, findings, artifact),
                testing_support::referenceFindings(format, path, text, findings, artifact))
          << static_cast<int>(format) << " " << text;
  }
}

}  // namespace
}  // namespace recase
