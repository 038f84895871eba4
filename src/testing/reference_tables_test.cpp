#include "testing/reference_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase::testing_support {
namespace {

std::string joined(const Words& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

TEST(LookupIdentTest, FindsTheSpellingOfTheFirstEqualKey) {
  struct Case {
    Words keywords, idents;
    std::string token, result;
  };
  const std::string long32(32, 'q'), long33(33, 'q');
  const std::vector<Case> cases = {
      {{"begin"}, {"Begin"}, "BEGIN", "begin"},  // the keyword table first
      {{}, {"Begin"}, "bEGIN", "Begin"},
      {{"Begin", "BEGIN"}, {}, "begin", "Begin"},      // equal keys stay in list order
      {{"b", "B", "a"}, {}, "b", "B"},                 // the later of the two after the sort
      {{"2nd", "Alpha", "_tmp"}, {}, "_TMP", "_tmp"},  // "_" keys found behind digit keys
      {{"2nd", "Alpha", "_tmp"}, {}, "2ND", "2nd"},
      {{"Alpha", "_tmp"}, {}, "_Tmp", "_tmp"},
      {{"_x", "_X", "1", "_x"}, {}, "_x", "_X"},  // "_": the first in the sorted table
      {{"2nd"}, {"_tmp"}, "_tmp", "_tmp"},        // and in the identifier table too
      {{}, {}, "x", "x"},                         // empty tables find nothing
      {{"X"}, {}, "x", "X"},                      // a one-byte token
      {{"WriteLn"}, {}, "writeln", "WriteLn"},
      {{"WriteLn"}, {}, "WRITELN", "WriteLn"},
      {{"WriteLn"}, {}, "Write", "Write"},    // a key that begins with the token
      {{"Write"}, {}, "WriteLn", "WriteLn"},  // a token that begins with the key
      {{"WriteLn"}, {}, "wrIteln", "WriteLn"},
      {{long32 + "x"}, {}, long32, std::string(32, 'q')},  // entries keep 32 bytes
      {{long32 + "x"}, {}, long33, long33},                // a longer token never matches
      {{"begin"}, {}, "", ""},
  };
  for (const Case& c : cases) {
    const CompiledDictionary d = dictionaryOf({}, c.keywords, c.idents);
    EXPECT_EQ(lookupIdent(c.token, d.tables[0], d.indexes[0], d.tables[1], d.indexes[1]), c.result)
        << "'" << c.token << "' in " << joined(c.keywords) << " / " << joined(c.idents);
  }
}

TEST(LookupIdentTest, ReadsOnlyTheSlotRunInsideTheTable) {
  CompiledDictionary d = dictionaryOf({}, {"Alpha", "Beta"}, {});
  d.indexes[0][2] = {1, 1};  // "B" names the "A" entry only: "Beta" is not found
  EXPECT_EQ(lookupIdent("beta", d.tables[0], d.indexes[0], d.tables[1], d.indexes[1]), "beta");
  d.indexes[0][2] = {2, 60000};  // a run past the end is read up to the end
  EXPECT_EQ(lookupIdent("beta", d.tables[0], d.indexes[0], d.tables[1], d.indexes[1]), "Beta");
  d.indexes[0][1] = {0, 2};  // entry 0 is no entry
  EXPECT_EQ(lookupIdent("alpha", d.tables[0], d.indexes[0], d.tables[1], d.indexes[1]), "Alpha");
}

}  // namespace
}  // namespace recase::testing_support
