#include "dictionary/ident_table.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/fail_places.h"
#include "platform/fatal.h"
#include "text/byte_class.h"

namespace recase {

IdentTable allocateIdentTable(std::size_t n) {
  IdentTable table;
  if (n == 0) return table;
  try {
    table.entries.resize(n + 1);
  } catch (const std::bad_alloc&) {
    failRun(kErrorNoHeap, kIdentTableMemoryPlace);
  }
  return table;
}

IdentEntry makeEntry(std::string_view spelling) {
  IdentEntry entry;
  entry.spelling.assign(spelling);
  char key[kMaxIdentBytes];
  const std::string_view kept = entry.spelling.view();
  for (std::size_t i = 0; i < kept.size(); ++i) key[i] = upperCaseByte(kept[i]);
  entry.key.assign({key, kept.size()});
  return entry;
}

int letterSlot(unsigned char firstByte) {
  return (firstByte >= 'A' && firstByte <= 'Z') ? firstByte - 'A' + 1 : kLetterSlots;
}

// How the exchange sort moves a group of equal keys. Pass i carries the entry of place i along
// the table and swaps it for every entry whose key is smaller than the one it carries, so one
// pass picks up at most one member of a group of equal keys v (the first one, when no smaller key
// comes before it) and sets it down at the first smaller key after it, behind the members in
// between. Followed through all passes, this gives, with m the number of keys below v and t(p)
// the number of keys below v in front of member p in the list:
//   go through the members in list order, keeping them in a queue; before a member joins at the
//   back, the queue turns (front to back) t(p) - t(previous member) times; after the last, it
//   turns m - t(last) times more. The queue is then the group's order in the sorted table.
// Distinct keys end in key order, as in any sort. The randomized test against the exchange sort
// itself holds this to the exchange sort's order.
//
// Turning a queue k times is moving its front k places round a ring, and a member joining at the
// back is inserted just before the front, so only the insert position is needed while going
// through the members; the ring itself is laid out afterwards, from the last insert back, each
// member taking the free place that its position names (a Fenwick tree over the places).
namespace {

// Counts over places 1 to size: add one at a place, sum up to a place, find the k-th place set.
class Fenwick {
 public:
  void reset(std::size_t size, bool allSet) {
    tree_.assign(size + 1, 0);
    if (allSet)
      for (std::size_t i = 1; i <= size; ++i) tree_[i] = static_cast<std::uint32_t>(i & (~i + 1));
    top_ = 1;
    while (top_ * 2 <= size) top_ *= 2;
  }
  void add(std::size_t place, int delta) {
    for (; place < tree_.size(); place += place & (~place + 1))
      tree_[place] = static_cast<std::uint32_t>(static_cast<int>(tree_[place]) + delta);
  }
  std::uint32_t sumTo(std::size_t place) const {
    std::uint32_t sum = 0;
    for (; place > 0; place -= place & (~place + 1)) sum += tree_[place];
    return sum;
  }
  // The place of the k-th set place (k from 1), which must exist.
  std::size_t kth(std::uint32_t k) const {
    std::size_t place = 0;
    for (std::size_t step = top_; step > 0; step /= 2)
      if (place + step < tree_.size() && tree_[place + step] < k) {
        place += step;
        k -= tree_[place];
      }
    return place + 1;
  }

 private:
  std::vector<std::uint32_t> tree_;
  std::size_t top_ = 1;
};

}  // namespace

void sortIdentTable(IdentTable& table) {
  const std::size_t n = table.count();
  if (n < 2) return;
  const std::vector<IdentEntry>& e = table.entries;

  // The entries in key order, equal keys in list order; rank[p] numbers the distinct keys.
  std::vector<std::uint32_t> byKey(n);
  for (std::size_t k = 0; k < n; ++k) byKey[k] = static_cast<std::uint32_t>(k + 1);
  std::sort(byKey.begin(), byKey.end(), [&e](std::uint32_t a, std::uint32_t b) {
    const int order = e[a].key.view().compare(e[b].key.view());  // bytes as unsigned values
    return order != 0 ? order < 0 : a < b;
  });
  std::vector<std::uint32_t> rank(n + 1);
  std::uint32_t ranks = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k == 0 || e[byKey[k - 1]].key.view() != e[byKey[k]].key.view()) ++ranks;
    rank[byKey[k]] = ranks;
  }

  // below[p]: how many entries in front of p in the list have a smaller key.
  std::vector<std::uint32_t> below(n + 1);
  Fenwick counts;
  counts.reset(ranks, false);
  for (std::size_t p = 1; p <= n; ++p) {
    below[p] = counts.sumTo(rank[p] - 1);
    counts.add(rank[p], 1);
  }

  std::vector<std::uint32_t> order(n + 1);  // order[place] = list number of the entry there
  std::vector<std::uint32_t> insertAt;
  Fenwick freePlaces;
  for (std::size_t groupStart = 0; groupStart < n;) {
    std::size_t groupEnd = groupStart + 1;
    while (groupEnd < n && rank[byKey[groupEnd]] == rank[byKey[groupStart]]) ++groupEnd;
    const std::size_t size = groupEnd - groupStart;
    const std::size_t smaller = groupStart;  // m: every key before the group is smaller
    if (size == 1) {
      order[groupStart + 1] = byKey[groupStart];
      groupStart = groupEnd;
      continue;
    }
    // The ring grows by one member at a time; front is the place of the queue's front in it.
    insertAt.resize(size);
    std::size_t front = 0;
    for (std::size_t j = 0; j < size; ++j) {
      const std::uint32_t p = byKey[groupStart + j];
      if (j > 0) front = (front + (below[p] - below[byKey[groupStart + j - 1]])) % j;
      insertAt[j] = static_cast<std::uint32_t>(front);
      ++front;
    }
    front = (front + (smaller - below[byKey[groupEnd - 1]])) % size;
    // The member inserted last holds, among all members, the place it was inserted at; each
    // earlier one holds its place among those inserted up to it, that is among the free places.
    freePlaces.reset(size, true);
    for (std::size_t j = size; j-- > 0;) {
      const std::size_t ringPlace = freePlaces.kth(insertAt[j] + 1) - 1;
      freePlaces.add(ringPlace + 1, -1);
      const std::size_t queuePlace = (ringPlace + size - front) % size;
      order[groupStart + 1 + queuePlace] = byKey[groupStart + j];
    }
    groupStart = groupEnd;
  }

  // Each entry moves once, cycle by cycle, through entry 0; a place done is marked 0.
  std::vector<IdentEntry>& entries = table.entries;
  for (std::size_t start = 1; start <= n; ++start) {
    if (order[start] == 0 || order[start] == start) continue;
    entries[0] = entries[start];
    std::size_t place = start;
    while (order[place] != start) {
      const std::size_t from = order[place];
      entries[place] = entries[from];
      order[place] = 0;
      place = from;
    }
    entries[place] = entries[0];
    order[place] = 0;
  }
}

LetterIndex buildLetterIndex(const IdentTable& table) {
  LetterIndex index{};
  for (std::size_t i = 1; i <= table.count(); ++i) {
    const std::string_view key = table.entries[i].key.view();
    LetterSlot& slot = index[letterSlot(key.empty() ? 0 : static_cast<unsigned char>(key[0]))];
    if (slot.first == 0) slot.first = static_cast<std::uint16_t>(i);
    ++slot.count;
  }
  return index;
}

}  // namespace recase
