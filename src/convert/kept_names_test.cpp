#include "convert/kept_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/byte_class.h"

namespace recase {
namespace {

CompiledDictionary pascalLike() {
  CompiledDictionary d;
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"{", "}"}, {"(*", "*)"}, {"//", ""}, {"'", "'"}};
  for (const auto& [start, end] : pairs) {
    CommentPair& pair = d.comments.pairs[++d.comments.count];
    pair.start.assign(start);
    pair.end.assign(end);
  }
  for (const std::string line : {" runtime-names = ( )", " runtime-names property"}) {
    RuntimeNameRule rule;
    EXPECT_EQ(parseRuntimeNamesLine(line, rule), "");
    d.runtimeNames.lines.push_back(line);
    d.runtimeNames.rules.push_back(rule);
  }
  return d;
}

// The findings are the tokens of upper-case letters (as though the dictionary respelled them);
// the answer is the ones the finder names, by their text.
std::vector<std::string> kept(const RuntimeNameFinder& finder, const std::string& text) {
  std::vector<Finding> findings;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    while (end < text.size() && isIdentByte(text[end])) ++end;
    if (end == i) {
      ++i;
      continue;
    }
    const std::string token = text.substr(i, end - i);
    if (token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) {
      Finding f;
      f.offset = i;
      f.found = token;
      findings.push_back(f);
    }
    i = end;
  }
  std::vector<std::string> names;
  for (const std::size_t k : finder.find(text, findings)) names.push_back(findings[k].found);
  return names;
}

TEST(RuntimeNameFinderTest, NamesDeclaredListsAndWordsOnly) {
  using Names = std::vector<std::string>;
  const CompiledDictionary d = pascalLike();
  const RuntimeNameFinder finder(d, ScanMode::SingleByte, TextMode::Unix);
  struct Case {
    std::string text;
    Names names;
  };
  const std::vector<Case> cases = {
      {"type TMode = (COPY, STORED,\n  FINAL);", {"COPY", "STORED", "FINAL"}},
      {"TMode=(a,STORED)", {"STORED"}},
      // Regions between the names count for nothing; names in them are no findings.
      {"T = (a, { one } STORED, (* two, *) FINAL // three\n, b);", {"STORED", "FINAL"}},
      {"T = (a, 'S', STORED);", {}},
      // No list of names: one name, an operator, a repeated name, no "=" or ")" around.
      {"if m = (COPY) then", {}},
      {"c = (X SHL Y);", {}},
      {"c = (A OR B, C);", {}},
      {"b: array[0..2] of boolean = (TRUE, FALSE, TRUE);", {}},
      {"f(STORED, FINAL);", {}},
      {"T = (a, STORED, FINAL + 1);", {}},
      {"T = (a, STORED, FINAL", {}},
      {"T = (a, STORED = 1);", {}},
      // The word rule: the identifier right after the word, blanks and regions between.
      {"property RESULT: integer read f;", {"RESULT"}},
      {"PROPERTY {x} VARIANT: string;\nproperty\n  OUTPUT;", {"VARIANT", "OUTPUT"}},
      {"xproperty RESULT; property: RESULT; // property RESULT", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(kept(finder, c.text), c.names) << c.text;
  // Without rules, nothing.
  CompiledDictionary none = pascalLike();
  none.runtimeNames = {};
  EXPECT_EQ(kept(RuntimeNameFinder(none, ScanMode::SingleByte, TextMode::Unix),
                 "T = (COPY, FINAL); property RESULT;"),
            Names{});
}

}  // namespace
}  // namespace recase
