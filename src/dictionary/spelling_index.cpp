#include "dictionary/spelling_index.h"

#include <algorithm>
#include <cstring>

#include "text/byte_class.h"

namespace recase {
namespace {

std::uint64_t loadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The upper-cased key words of `length` bytes (at most 32) at `bytes`, of which `readable` may
// be read; the bytes past the length become zero.
void keyWordsOf(const char* bytes, std::size_t length, std::size_t readable, std::uint64_t* out) {
  char copy[kMaxIdentBytes + 8];
  if (readable < kMaxIdentBytes) {
    std::memset(copy, 0, sizeof copy);
    std::memcpy(copy, bytes, length);
    bytes = copy;
  }
  const std::size_t words = (length + 7) / 8;
  for (std::size_t w = 0; w < 4; ++w) out[w] = 0;
  for (std::size_t w = 0; w < words; ++w) out[w] = SpellingIndex::upperWord(loadWord(bytes + 8 * w));
  const std::size_t tail = length % 8;
  if (tail != 0) out[words - 1] &= (std::uint64_t{1} << (8 * tail)) - 1;
}

std::uint32_t hashOf(const std::uint64_t* words, std::size_t length) {
  std::uint32_t hash = SpellingIndex::hashOfHead(words[0], length);
  for (std::size_t w = 1; w < (length + 7) / 8; ++w)
    hash = static_cast<std::uint32_t>(((hash ^ words[w]) * 0xBF58476D1CE4E5B9ull) >> 32);
  return hash;
}

// The entries lookupIdent can reach, in the order in which it would meet them, passed to `add`:
// per table, keyword table first, each slot's run (inside the table) for the keys of that slot,
// and the whole table in order for "_" keys.
template <typename Add>
void forEachReachable(const CompiledDictionary& d, Add add) {
  for (int t = 0; t < 2; ++t) {
    const IdentTable& table = d.tables[static_cast<std::size_t>(t)];
    const LetterIndex& index = d.indexes[static_cast<std::size_t>(t)];
    for (int s = 1; s <= kLetterSlots; ++s) {
      const LetterSlot slot = index[static_cast<std::size_t>(s)];
      const std::size_t from = std::max<std::size_t>(slot.first, 1);
      const std::size_t to = std::min<std::size_t>(std::size_t{slot.first} + slot.count,
                                                   std::size_t{table.count()} + 1);
      for (std::size_t i = from; i < to; ++i) {
        const std::string_view key = table.entries[i].key.view();
        // An entry outside the run of its own slot is never compared with its key.
        if (!key.empty() && key[0] != '_' && letterSlot(static_cast<unsigned char>(key[0])) == s)
          add(table.entries[i]);
      }
    }
    for (std::size_t i = 1; i <= table.count(); ++i)
      if (table.entries[i].key.view().starts_with('_')) add(table.entries[i]);
  }
}

}  // namespace

SpellingIndex::SpellingIndex(const CompiledDictionary& dictionary) {
  // The keys in the order lookupIdent meets them, each with its hash.
  keys_.reserve(std::size_t{dictionary.tables[0].count()} + dictionary.tables[1].count());
  std::vector<std::uint32_t> hashes;
  hashes.reserve(keys_.capacity());
  forEachReachable(dictionary, [this, &hashes](const IdentEntry& entry) {
    const std::string_view keyText = entry.key.view();
    if (keyText.empty()) return;  // no token is empty
    Key key;
    keyWordsOf(keyText.data(), keyText.size(), 0, key.words.word);
    key.spelling = entry.spelling.data();
    key.length = keyText.size();
    keys_.push_back(key);
    hashes.push_back(hashOf(key.words.word, key.length));
  });
  std::size_t size = 64;
  while (size < 2 * keys_.size()) size *= 2;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
  // Inserted by the block of 64 slots where each key's probe begins, so that the slots are
  // written nearly in order rather than all over a table that may be larger than the cache.
  // Equal keys have equal hashes; the sort keeps them in their order, so the first stays.
  const std::size_t blocks = size / 64;
  std::vector<std::uint32_t> start(blocks + 1, 0);
  for (const std::uint32_t hash : hashes) ++start[((hash & mask_) >> 6) + 1];
  for (std::size_t b = 0; b < blocks; ++b) start[b + 1] += start[b];
  std::vector<std::uint32_t> order(keys_.size());
  for (std::uint32_t k = 0; k < keys_.size(); ++k) order[start[(hashes[k] & mask_) >> 6]++] = k;
  for (const std::uint32_t k : order) insert(k, hashes[k]);
}

void SpellingIndex::insert(std::uint32_t k, std::uint32_t hash) {
  const Key& key = keys_[k];
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    Slot& slot = slots_[at];
    if (slot.key == 0) {
      slot = {key.words.word[0], hash, k + 1};
      return;
    }
    if (slot.head != key.words.word[0] || slot.hash != hash) continue;
    const Key& held = keys_[slot.key - 1];
    if (held.length == key.length &&
        std::equal(held.words.word, held.words.word + 4, key.words.word))
      return;  // the first one stays
  }
}

const char* SpellingIndex::findWords(const char* token, std::size_t length,
                                     std::size_t readable) const {
  std::uint64_t words[4];
  keyWordsOf(token, length, readable, words);
  const std::uint32_t hash = hashOf(words, length);
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.key == 0) return nullptr;
    if (slot.head != words[0] || slot.hash != hash) continue;
    const Key& key = keys_[slot.key - 1];
    if (key.length == length && std::equal(words + 1, words + 4, key.words.word + 1))
      return key.spelling;
  }
}

}  // namespace recase
