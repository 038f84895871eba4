#include "dictionary/ident_table.h"

#include <new>
#include <utility>

#include "platform/fatal.h"
#include "text/byte_class.h"

namespace recase {
namespace {

constexpr FailPlace kTablePlace{2, 0x10};

bool keyAfter(const IdentEntry& a, const IdentEntry& b) {
  // Bytes compare as unsigned values, and a key that begins the other comes first.
  const std::string_view x = a.key.view(), y = b.key.view();
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    const auto p = static_cast<unsigned char>(x[i]), q = static_cast<unsigned char>(y[i]);
    if (p != q) return p > q;
  }
  return x.size() > y.size();
}

}  // namespace

IdentTable allocateIdentTable(std::size_t n) {
  IdentTable table;
  if (n == 0) return table;
  try {
    table.entries.resize(n + 1);
  } catch (const std::bad_alloc&) {
    failRun(kErrorNoHeap, kTablePlace);
  }
  return table;
}

IdentEntry makeEntry(std::string_view spelling) {
  IdentEntry entry;
  entry.spelling.assign(spelling);
  entry.key.assign(upperCase(entry.spelling.view()));
  return entry;
}

int letterSlot(unsigned char firstByte) {
  return (firstByte >= 'A' && firstByte <= 'Z') ? firstByte - 'A' + 1 : kLetterSlots;
}

void exchangeSortIdentTable(IdentTable& table) {
  const std::size_t n = table.count();
  auto& e = table.entries;
  for (std::size_t i = 1; i + 1 <= n; ++i)
    for (std::size_t j = i + 1; j <= n; ++j)
      if (keyAfter(e[i], e[j])) {
        e[0] = e[i];
        e[i] = e[j];
        e[j] = e[0];
      }
}

void sortIdentTable(IdentTable& table) { exchangeSortIdentTable(table); }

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

std::string_view lookupIdent(std::string_view token, const IdentTable& keywordTable,
                             const LetterIndex& keywordIndex, const IdentTable& identTable,
                             const LetterIndex& identIndex) {
  if (token.empty() || token.size() > kMaxIdentBytes) return token;
  const std::string key = upperCase(token);
  const int s = letterSlot(static_cast<unsigned char>(key[0]));
  const std::pair<const IdentTable*, const LetterIndex*> tables[] = {
      {&keywordTable, &keywordIndex}, {&identTable, &identIndex}};
  for (const auto& [table, index] : tables) {
    if (key[0] == '_') {
      // "_" keys stand at the end of the table, outside the run that slot 27 names when digit
      // keys come first: the whole table is searched in order.
      for (std::size_t i = 1; i <= table->count(); ++i)
        if (table->entries[i].key.view() == key) return table->entries[i].spelling.view();
      continue;
    }
    const LetterSlot slot = (*index)[s];
    for (std::size_t i = slot.first; slot.count > 0 && i < std::size_t{slot.first} + slot.count;
         ++i)
      if (table->entries[i].key.view() == key) return table->entries[i].spelling.view();
  }
  return token;
}

}  // namespace recase
