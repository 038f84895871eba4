#include "driver/finding_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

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
  f.found = f.spelling = "50%\n";  // no token, but the message's escapes show
  EXPECT_NE(formatFindings(FindingFormat::Github, "a", text, {f}).find("'50%25%0A' is"),
            std::string::npos);
  const std::string sarif = formatFindings(FindingFormat::Sarif, "/abs/x y.pas", text, {f});
  EXPECT_TRUE(sarif.starts_with(",\n{\"ruleId\":\"keyword\"")) << sarif;
  EXPECT_NE(sarif.find("\"uri\":\"file:///abs/x%20y.pas\""), std::string::npos) << sarif;
  EXPECT_NE(sarif.find("\"byteOffset\":5,\"byteLength\":4"), std::string::npos) << sarif;
}

}  // namespace
}  // namespace recase
