#include "dictionary/spelling_index.h"

#include <algorithm>
#include <cstring>

#include "text/byte_class.h"

namespace recase {
namespace {

// FNV-1a over the bytes, then mixed so that the low bits, which pick the slot, depend on all.
constexpr std::uint32_t kHashStart = 2166136261u;
inline std::uint32_t hashStep(std::uint32_t hash, char byte) {
  return (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
}
inline std::uint32_t hashEnd(std::uint32_t hash) {
  hash ^= hash >> 16;
  hash *= 0x7FEB352Du;
  hash ^= hash >> 15;
  return hash;
}

std::uint32_t hashOf(std::string_view key) {
  std::uint32_t hash = kHashStart;
  for (const char c : key) hash = hashStep(hash, c);
  return hashEnd(hash);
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
  std::size_t keys = 0;
  forEachReachable(dictionary, [&keys](const IdentEntry&) { ++keys; });
  std::size_t size = 2;
  while (size < 2 * keys) size *= 2;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
  forEachReachable(dictionary, [this](const IdentEntry& entry) { insert(entry); });
}

void SpellingIndex::insert(const IdentEntry& entry) {
  const std::string_view key = entry.key.view();
  const std::uint32_t hash = hashOf(key);
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    Slot& slot = slots_[at];
    if (!slot.entry) {
      slot = {&entry, hash};
      return;
    }
    if (slot.hash == hash && slot.entry->key.view() == key) return;  // the first one stays
  }
}

const char* SpellingIndex::find(std::string_view token) const {
  const std::size_t length = token.size();
  if (length == 0 || length > kMaxIdentBytes) return nullptr;
  char key[kMaxIdentBytes];
  std::uint32_t hash = kHashStart;
  for (std::size_t i = 0; i < length; ++i) {
    key[i] = upperCaseByte(token[i]);
    hash = hashStep(hash, key[i]);
  }
  hash = hashEnd(hash);
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (!slot.entry) return nullptr;
    if (slot.hash == hash && slot.entry->key.size() == length &&
        std::memcmp(slot.entry->key.data(), key, length) == 0)
      return slot.entry->spelling.data();
  }
}

}  // namespace recase
