#include "convert/identifier_census.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

#include "dictionary/ident_table.h"
#include "text/byte_class.h"

namespace recase {
namespace {

bool hasLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return upperCaseByte(c) >= 'A' && upperCaseByte(c) <= 'Z'; });
}

}  // namespace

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
constexpr std::size_t kThreadIdentifiers = 8192;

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
  // What the threads still hold is added on as many threads at once; what a thread that the
  // system cannot start would have done is done here.
  std::vector<std::thread> adding;
  for (const std::unique_ptr<FileSpellings>& spellings : threads_) {
    try {
      adding.emplace_back([this, &spellings] { add(spellings->table()); });
    } catch (const std::system_error&) {
      add(spellings->table());
    }
  }
  for (std::thread& thread : adding) thread.join();
  // The shards are gone through on as many threads too, each thread taking every n-th shard.
  using Keyed = std::vector<std::pair<std::string, LearnedIdentifier>>;
  const std::size_t parts = std::max<std::size_t>(1, threads_.size());
  std::vector<Keyed> found(parts);
  auto pick = [&](std::size_t part) {
    for (std::size_t s = part; s < shards_.size(); s += parts) {
      const SpellingTable& table = shards_[s].table;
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
        found[part].emplace_back(upperCase(text), std::move(learnt));
      }
    }
  };
  std::vector<std::thread> picking;
  std::vector<std::size_t> pickedHere = {0};
  for (std::size_t part = 1; part < parts; ++part) {
    try {
      picking.emplace_back(pick, part);
    } catch (const std::system_error&) {
      pickedHere.push_back(part);
    }
  }
  for (const std::size_t part : pickedHere) pick(part);
  for (std::thread& thread : picking) thread.join();
  Keyed byKey;
  for (Keyed& part : found) std::move(part.begin(), part.end(), std::back_inserter(byKey));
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
