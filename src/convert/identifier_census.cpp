#include "convert/identifier_census.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

#include "dictionary/ident_table.h"
#include "text/byte_class.h"

namespace recase {
namespace {

constexpr std::size_t kMinSlots = 64;

bool hasLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return upperCaseByte(c) >= 'A' && upperCaseByte(c) <= 'Z'; });
}

// Word by word: std::array's == calls memcmp.
bool sameKey(const SpellingTable::Key& a, const SpellingTable::Key& b) {
  return ((a.words[0] ^ b.words[0]) | (a.words[1] ^ b.words[1]) | (a.words[2] ^ b.words[2]) |
          (a.words[3] ^ b.words[3])) == 0;
}

bool sameUpperCase(const SpellingTable::Key& a, const SpellingTable::Key& b) {
  std::uint64_t differ = 0;
  for (std::size_t w = 0; w < a.words.size(); ++w)
    differ |= SpellingIndex::upperWord(a.words[w]) ^ SpellingIndex::upperWord(b.words[w]);
  return differ == 0;
}

}  // namespace

// The hash mixes the words with the bit set in every byte that tells a small letter from its
// capital, so that all spellings of an identifier hash alike.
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

void FileSpellings::start(std::uint32_t file, std::string_view text, std::size_t readable,
                          TextMode textMode) {
  file_ = file;
  readableEnd_ = text.data() + readable;
  lines_ = LineNumbers(text, textMode);
}

// Tokens come in the order of the file, so the line of a place is counted only where it becomes
// a spelling's first place.
void FileSpellings::identifier(std::string_view token, std::size_t offset) {
  if (token.size() < 2 || token.size() > kMaxIdentBytes || (token[0] >= '0' && token[0] <= '9'))
    return;
  const SpellingTable::Key key = readableEnd_ - token.data() >= 32
                                     ? SpellingTable::keyOfReadable(token.data(), token.size())
                                     : SpellingTable::keyOf(token);
  if (SpellingPlace* place = table_.add(key, 1, {file_, offset, 0}))
    place->line = lines_.lineAt(offset);
}

namespace {

// A thread's spellings go to the shards once they are of this many identifiers: files of one
// part of a tree share many, so a thread counts several files before they are added, and its
// table stays small enough for the cache.
constexpr std::size_t kThreadIdentifiers = 16384;

std::atomic<std::uint64_t> censusSerials{0};

}  // namespace

IdentifierCensus::IdentifierCensus(const CodeIdentifiers& walk, TextMode textMode)
    : walk_(walk), textMode_(textMode), serial_(++censusSerials) {}

void IdentifierCensus::count(std::uint32_t file, std::string_view text, std::size_t readable) {
  FileSpellings& spellings = spellingsOfThisThread();
  spellings.start(file, text, readable, textMode_);
  walk_.walk(text, spellings);
  if (spellings.table().identifiers().size() >= kThreadIdentifiers) add(spellings.table());
}

FileSpellings& IdentifierCensus::spellingsOfThisThread() {
  thread_local std::uint64_t serial = 0;
  thread_local FileSpellings* spellings = nullptr;
  if (serial != serial_) {
    const std::lock_guard<std::mutex> lock(threadsMutex_);
    threads_.push_back(std::make_unique<FileSpellings>());
    spellings = threads_.back().get();
    serial = serial_;
  }
  return *spellings;
}

// The table's identifiers go to their shards one shard at a time, each under its own lock, and
// the table is emptied. A shard that another thread holds is passed over and come back to, so
// that threads adding at once do not queue up behind each other shard after shard.
void IdentifierCensus::add(SpellingTable& table) {
  const std::vector<std::uint32_t>& identifiers = table.identifiers();
  auto shardOf = [&](std::uint32_t identifier) {
    return table.spelling(identifier).key.hash >> (32 - kShardBits);
  };
  std::array<std::uint32_t, (1 << kShardBits) + 1> begins{};
  for (const std::uint32_t identifier : identifiers) ++begins[shardOf(identifier) + 1];
  for (std::size_t s = 1; s < begins.size(); ++s) begins[s] += begins[s - 1];
  std::vector<std::uint32_t> byShard(identifiers.size());
  std::array<std::uint32_t, 1 << kShardBits> next{};
  std::copy_n(begins.begin(), next.size(), next.begin());
  for (const std::uint32_t identifier : identifiers)
    byShard[next[shardOf(identifier)]++] = identifier;
  std::vector<std::uint32_t> waiting;
  for (std::uint32_t s = 0; s < shards_.size(); ++s)
    if (begins[s] != begins[s + 1]) waiting.push_back(s);
  auto merge = [&](std::uint32_t s) {
    shards_[s].table.addAll(table, std::span<const std::uint32_t>(byShard).subspan(
                                       begins[s], begins[s + 1] - begins[s]));
  };
  while (!waiting.empty()) {
    std::size_t kept = 0;
    for (const std::uint32_t s : waiting) {
      std::unique_lock<std::mutex> lock(shards_[s].mutex, std::try_to_lock);
      if (lock.owns_lock()) {
        merge(s);
      } else {
        waiting[kept++] = s;
      }
    }
    if (kept == waiting.size()) {  // all held: wait for the first
      const std::lock_guard<std::mutex> lock(shards_[waiting[0]].mutex);
      merge(waiting[0]);
      waiting.erase(waiting.begin());
      continue;
    }
    waiting.resize(kept);
  }
  table.clear();
}

std::vector<LearnedIdentifier> IdentifierCensus::learnt(const SpellingIndex& dictionary, bool all) {
  // What the threads still hold is added on as many threads at once.
  std::vector<std::thread> adding;
  for (const std::unique_ptr<FileSpellings>& spellings : threads_)
    adding.emplace_back([this, &spellings] { add(spellings->table()); });
  for (std::thread& thread : adding) thread.join();
  std::vector<std::pair<std::string, LearnedIdentifier>> byKey;
  for (const Shard& shard : shards_) {
    const SpellingTable& table = shard.table;
    for (const std::uint32_t identifier : all ? table.identifiers() : table.spelledApart()) {
      const std::string_view text = table.spelling(identifier).text();
      if (!hasLetter(text) || dictionary.find(text) != nullptr) continue;
      LearnedIdentifier learnt;
      for (std::uint32_t i = identifier + 1; i != 0;) {
        const SpellingTable::Spelling& spelling = table.spelling(i - 1);
        learnt.push_back({std::string(spelling.text()), spelling.count, spelling.first});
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
