#include "convert/tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/reference_conversion.h"

namespace recase {
namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// The identifier tokens that the walk gives for text[from..to), against those that nextToken
// cuts from that piece, on random pieces of texts thick with lead bytes, trail bytes that look
// like letters, and identifier bytes around them.
TEST(ForEachIdentifierTest, GivesTheIdentifierTokensOfTheTokenizer) {
  const std::string alphabet = "aZ_9 +\x81\x95\xE0\x41\x5C\xFC\xA0";
  std::mt19937 random(31);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random);
  };
  for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
    for (int round = 0; round < 5000; ++round) {
      std::string text(pick(30), ' ');
      for (char& c : text) c = alphabet[pick(alphabet.size() - 1)];
      const std::size_t from = pick(text.size());
      const std::size_t to = from + pick(text.size() - from);
      Spans got;
      forEachIdentifier(text.data(), from, to, mode,
                        [&](std::size_t begin, std::size_t end) { got.emplace_back(begin, end); });
      Spans want;
      std::string_view chunk(text.data() + from, to - from);
      while (!chunk.empty()) {
        const std::size_t begin = static_cast<std::size_t>(chunk.data() - text.data());
        const testing_support::Token token = testing_support::nextToken(chunk, mode);
        if (token.identifier) want.emplace_back(begin, begin + token.text.size());
      }
      ASSERT_EQ(got, want) << "mode " << static_cast<int>(mode) << " '" << text << "' from " << from
                           << " to " << to;
    }
  }
}

}  // namespace
}  // namespace recase
