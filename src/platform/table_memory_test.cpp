#include "platform/table_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace recase {
namespace {

// Every request gets zeroed memory of its own, whether from the block or, once that is full,
// from the heap.
TEST(TableMemoryTest, GivesEachRequestZeroedMemoryOfItsOwn) {
  struct Taken {
    unsigned char* memory;
    std::size_t bytes;
  };
  std::vector<Taken> taken;
  const std::size_t sizes[] = {1, 100, kTableBlockMin - 1, kTableBlockMin, 700 * 1024, 3 << 20};
  for (int round = 0; round < 3; ++round)
    for (const std::size_t bytes : sizes) {
      auto* memory = static_cast<unsigned char*>(takeTableMemory(bytes));
      ASSERT_NE(memory, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignof(std::max_align_t), 0u);
      for (std::size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(memory[i], 0) << "byte " << i << " of " << bytes;
      for (std::size_t i = 0; i < bytes; ++i) memory[i] = static_cast<unsigned char>(taken.size());
      taken.push_back({memory, bytes});
    }
  for (std::size_t k = 0; k < taken.size(); ++k) {  // no request wrote over another
    for (std::size_t i = 0; i < taken[k].bytes; ++i)
      ASSERT_EQ(taken[k].memory[i], static_cast<unsigned char>(k)) << "request " << k;
    giveBackTableMemory(taken[k].memory, taken[k].bytes);
  }
  std::vector<int, TableAllocator<int>> table(200000);
  EXPECT_EQ(table[199999], 0);
}

}  // namespace
}  // namespace recase
