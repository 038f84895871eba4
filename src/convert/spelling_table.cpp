#include "convert/spelling_table.h"

#include <algorithm>
#include <cstring>

#include "dictionary/ident_table.h"
#include "dictionary/spelling_index.h"

namespace recase {
namespace {

constexpr std::size_t kMinSlots = 64;

// Word by word: std::array's == calls memcmp.
bool sameKey(const SpellingTable::Key& a, const SpellingTable::Key& b) {
  return ((a.words[0] ^ b.words[0]) | (a.words[1] ^ b.words[1]) | (a.words[2] ^ b.words[2]) |
          (a.words[3] ^ b.words[3])) == 0;
}

bool sameUpperCase(const SpellingTable::Key& a, const SpellingTable::Key& b) {
  std::uint64_t differ = 0;
  for (std::size_t w = 0; w < a.words.size(); ++w)
    differ |= upperWord(a.words[w]) ^ upperWord(b.words[w]);
  return differ == 0;
}

}  // namespace

namespace {

// The words with the bit set in every byte that tells a small letter from its capital, each
// multiplied on its own and then mixed, so that the multiplications do not wait for each other.
void hashKey(SpellingTable::Key& key) {
  constexpr std::uint64_t kFold = 0x2020202020202020ull;
  const std::uint64_t mixed = ((key.words[0] | kFold) * 0x9E3779B97F4A7C15ull) ^
                              ((key.words[1] | kFold) * 0xBF58476D1CE4E5B9ull) ^
                              ((key.words[2] | kFold) * 0x94D049BB133111EBull) ^
                              ((key.words[3] | kFold) * 0xD6E8FEB86659FD93ull) ^ key.length;
  key.hash = static_cast<std::uint32_t>(((mixed ^ (mixed >> 29)) * 0x9E3779B97F4A7C15ull) >> 32);
}

// Per length, the masks that keep that many bytes of a key's four words.
struct WordMasks {
  std::uint64_t word[kMaxIdentBytes + 1][4] = {};
};

constexpr WordMasks makeWordMasks() {
  WordMasks masks;
  for (std::size_t length = 0; length <= kMaxIdentBytes; ++length)
    for (std::size_t w = 0; w < 4; ++w) {
      const std::size_t kept = std::min<std::size_t>(8, length - std::min(length, 8 * w));
      masks.word[length][w] = kept == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * kept)) - 1;
    }
  return masks;
}

constexpr WordMasks kWordMasks = makeWordMasks();

}  // namespace

SpellingTable::Key SpellingTable::keyOf(std::string_view token) {
  Key key;
  key.length = static_cast<std::uint32_t>(token.size());
  std::memcpy(key.words.data(), token.data(), std::min(token.size(), sizeof key.words));
  hashKey(key);
  return key;
}

// The four words are loaded whole and the bytes past the token cleared.
SpellingTable::Key SpellingTable::keyOfReadable(const char* token, std::size_t length) {
  Key key;
  key.length = static_cast<std::uint32_t>(length);
  std::memcpy(key.words.data(), token, sizeof key.words);
  for (std::size_t w = 0; w < key.words.size(); ++w) key.words[w] &= kWordMasks.word[length][w];
  hashKey(key);
  return key;
}

// Only the slots in use are freed, so that a table that once held a large file's identifiers
// costs a small file no more than its own.
void SpellingTable::clear() {
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint32_t identifier : identifiers_) {
    std::size_t at = spellings_[identifier].key.hash & mask;
    while (slots_[at].spelling != identifier + 1) at = (at + 1) & mask;
    slots_[at] = Slot{};
  }
  identifiers_.clear();
  spelledApart_.clear();
  spellings_.clear();
}

// Open addressing over the identifiers, at most half the slots in use, a slot holding the hash so
// that a probe reads no spelling of another identifier; an identifier's spellings are a list,
// mostly of one.
SpellingPlace* SpellingTable::add(const Key& key, std::uint64_t count, const SpellingPlace& place) {
  if (2 * (identifiers_.size() + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = key.hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.spelling == 0) {
      spellings_.push_back({key, count, place, 0});
      identifiers_.push_back(static_cast<std::uint32_t>(spellings_.size() - 1));
      slot = {key.hash, static_cast<std::uint32_t>(spellings_.size())};
      return &spellings_.back().first;
    }
    if (slot.hash != key.hash) continue;
    const std::uint32_t head = slot.spelling - 1;
    std::uint32_t s = head;
    // Mostly the token is the identifier's first spelling, which settles both questions.
    if (!sameKey(spellings_[s].key, key) &&
        (spellings_[s].key.length != key.length || !sameUpperCase(spellings_[s].key, key)))
      continue;
    for (;;) {
      Spelling& spelling = spellings_[s];
      if (sameKey(spelling.key, key)) {
        spelling.count += count;
        if (!place.before(spelling.first)) return nullptr;
        spelling.first = place;
        return &spelling.first;
      }
      if (spelling.next == 0) {
        if (s == head) spelledApart_.push_back(head);
        spelling.next = static_cast<std::uint32_t>(spellings_.size() + 1);
        spellings_.push_back({key, count, place, 0});
        return &spellings_.back().first;
      }
      s = spelling.next - 1;
    }
  }
}

// In a large table nearly every slot and spelling is a miss of the cache, so they are fetched a
// few identifiers ahead: the slot first, and once it is there the spelling it names.
void SpellingTable::addAll(const SpellingTable& from, std::span<const std::uint32_t> identifiers) {
  constexpr std::size_t kAhead = 8;
  if (slots_.empty()) grow();
  for (std::size_t k = 0; k < identifiers.size(); ++k) {
    const std::size_t mask = slots_.size() - 1;
    if (k + 2 * kAhead < identifiers.size())
      __builtin_prefetch(&slots_[from.spellings_[identifiers[k + 2 * kAhead]].key.hash & mask]);
    if (k + kAhead < identifiers.size()) {
      const Slot& slot = slots_[from.spellings_[identifiers[k + kAhead]].key.hash & mask];
      if (slot.spelling != 0) __builtin_prefetch(&spellings_[slot.spelling - 1]);
    }
    for (std::uint32_t s = identifiers[k] + 1; s != 0;) {
      const Spelling& spelling = from.spellings_[s - 1];
      add(spelling.key, spelling.count, spelling.first);
      s = spelling.next;
    }
  }
}

void SpellingTable::grow() {
  std::vector<Slot> old(std::max(kMinSlots, 2 * slots_.size()));
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.spelling == 0) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].spelling != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

}  // namespace recase
