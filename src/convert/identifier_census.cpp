#include "convert/identifier_census.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dictionary/ident_table.h"
#include "text/byte_class.h"

namespace recase {
namespace {

constexpr std::size_t kMinSlots = 64;

bool sameUpperCase(const char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (upperCaseByte(a[i]) != upperCaseByte(b[i])) return false;
  return true;
}

bool hasLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return upperCaseByte(c) >= 'A' && upperCaseByte(c) <= 'Z'; });
}

}  // namespace

// Eight bytes at a time, each with the bit set that tells a small letter from its capital, so
// that all spellings of an identifier hash alike.
std::uint32_t SpellingTable::hashOf(std::string_view token) {
  std::uint64_t hash = (token.size() + 1) * 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < token.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, token.data() + i, std::min<std::size_t>(8, token.size() - i));
    hash = (hash ^ (word | 0x2020202020202020ull)) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  return static_cast<std::uint32_t>(hash >> 32);
}

void SpellingTable::clear() {
  std::fill(slots_.begin(), slots_.end(), 0);
  identifiers_.clear();
  spellings_.clear();
  bytes_.clear();
}

// Open addressing over the identifiers, at most half the slots in use; an identifier's
// spellings are a list, mostly of one.
void SpellingTable::add(std::string_view token, std::uint32_t hash, std::uint64_t count,
                        const SpellingPlace& place) {
  if (2 * (identifiers_.size() + 1) > slots_.size()) grow();
  auto newSpelling = [&] {
    const auto index = static_cast<std::uint32_t>(spellings_.size());
    spellings_.push_back({static_cast<std::uint32_t>(bytes_.size()), count, place, 0});
    bytes_.insert(bytes_.end(), token.begin(), token.end());
    return index;
  };
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    if (slots_[at] == 0) {
      const std::uint32_t spelling = newSpelling();
      identifiers_.push_back({hash, static_cast<std::uint32_t>(token.size()), spelling});
      slots_[at] = static_cast<std::uint32_t>(identifiers_.size());
      return;
    }
    const Identifier& identifier = identifiers_[slots_[at] - 1];
    if (identifier.hash != hash || identifier.length != token.size() ||
        !sameUpperCase(bytes_.data() + spellings_[identifier.spellings].text, token.data(),
                       token.size()))
      continue;
    for (std::uint32_t s = identifier.spellings;;) {
      Spelling& spelling = spellings_[s];
      if (std::memcmp(bytes_.data() + spelling.text, token.data(), token.size()) == 0) {
        spelling.count += count;
        if (place.before(spelling.first)) spelling.first = place;
        return;
      }
      if (spelling.next == 0) {
        const std::uint32_t added = newSpelling();
        spellings_[s].next = added + 1;  // newSpelling may have moved the spellings
        return;
      }
      s = spelling.next - 1;
    }
  }
}

void SpellingTable::grow() {
  slots_.assign(std::max(kMinSlots, 2 * slots_.size()), 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < identifiers_.size(); ++i) {
    std::size_t at = identifiers_[i].hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<std::uint32_t>(i + 1);
  }
}

void FileSpellings::start(std::uint32_t file) {
  file_ = file;
  table_.clear();
}

void FileSpellings::identifier(std::string_view token, std::size_t offset, std::size_t line) {
  if (token.size() < 2 || token.size() > kMaxIdentBytes || (token[0] >= '0' && token[0] <= '9'))
    return;
  table_.add(token, SpellingTable::hashOf(token), 1, {file_, offset, line});
}

// The file's identifiers go to their shards one shard at a time, each under its own lock, so
// that threads adding files at once seldom wait for each other.
void IdentifierCensus::add(const FileSpellings& file) {
  const SpellingTable& table = file.table();
  const std::vector<SpellingTable::Identifier>& identifiers = table.identifiers();
  auto shardOf = [](std::uint32_t hash) { return hash >> (32 - kShardBits); };
  std::array<std::uint32_t, (1 << kShardBits) + 1> begins{};
  for (const SpellingTable::Identifier& identifier : identifiers)
    ++begins[shardOf(identifier.hash) + 1];
  for (std::size_t s = 1; s < begins.size(); ++s) begins[s] += begins[s - 1];
  std::vector<std::uint32_t> byShard(identifiers.size());
  std::array<std::uint32_t, 1 << kShardBits> next{};
  std::copy_n(begins.begin(), next.size(), next.begin());
  for (std::uint32_t i = 0; i < identifiers.size(); ++i)
    byShard[next[shardOf(identifiers[i].hash)]++] = i;
  for (std::size_t s = 0; s < shards_.size(); ++s) {
    if (begins[s] == begins[s + 1]) continue;
    Shard& shard = shards_[s];
    const std::lock_guard<std::mutex> lock(shard.mutex);
    for (std::uint32_t k = begins[s]; k < begins[s + 1]; ++k) {
      const SpellingTable::Identifier& identifier = identifiers[byShard[k]];
      for (std::uint32_t i = identifier.spellings + 1; i != 0;) {
        const SpellingTable::Spelling& spelling = table.spelling(i - 1);
        shard.table.add(table.textOf(identifier, spelling), identifier.hash, spelling.count,
                        spelling.first);
        i = spelling.next;
      }
    }
  }
}

std::vector<LearnedIdentifier> IdentifierCensus::learnt(const SpellingIndex& dictionary,
                                                        bool all) const {
  std::vector<std::pair<std::string, LearnedIdentifier>> byKey;
  for (const Shard& shard : shards_) {
    const SpellingTable& table = shard.table;
    for (const SpellingTable::Identifier& identifier : table.identifiers()) {
      const SpellingTable::Spelling& first = table.spelling(identifier.spellings);
      const std::string_view text = table.textOf(identifier, first);
      if ((first.next == 0 && !all) || !hasLetter(text) || dictionary.find(text) != nullptr)
        continue;
      LearnedIdentifier learnt;
      for (std::uint32_t i = identifier.spellings + 1; i != 0;) {
        const SpellingTable::Spelling& spelling = table.spelling(i - 1);
        learnt.push_back(
            {std::string(table.textOf(identifier, spelling)), spelling.count, spelling.first});
        i = spelling.next;
      }
      std::sort(learnt.begin(), learnt.end(),
                [](const LearnedSpelling& a, const LearnedSpelling& b) {
                  return a.count != b.count ? a.count > b.count : a.first.before(b.first);
                });
      byKey.emplace_back(upperCase(text), std::move(learnt));
    }
  }
  std::sort(byKey.begin(), byKey.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LearnedIdentifier> result;
  result.reserve(byKey.size());
  for (auto& [key, learnt] : byKey) result.push_back(std::move(learnt));
  return result;
}

std::string identifierList(const std::vector<LearnedIdentifier>& learnt) {
  std::string list;
  for (const LearnedIdentifier& identifier : learnt) {
    list += identifier.front().text;
    list += '\n';
  }
  return list;
}

std::string reportLine(const LearnedIdentifier& identifier,
                       const std::vector<std::string>& fileNames) {
  std::string line;
  for (const LearnedSpelling& spelling : identifier) {
    if (!line.empty()) line += ", ";
    line += spelling.text + " " + std::to_string(spelling.count);
    if (&spelling != &identifier.front())
      line += " " + fileNames[spelling.first.file] + ":" + std::to_string(spelling.first.line);
  }
  return line;
}

}  // namespace recase
