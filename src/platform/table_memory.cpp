#include "platform/table_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/sanitizer.h"

namespace recase {
namespace {

constexpr std::size_t kLargePage = 2 * 1024 * 1024;  // on x86-64 and most others
constexpr std::size_t kMaxBlockBytes = 256 * kLargePage;
constexpr std::size_t kAlign = 64;

// Under AddressSanitizer every table comes from the heap, where the sanitizer watches its bounds.
constexpr bool kUseBlock = !kAddressSanitizer;

struct Block {
  std::mutex mutex;
  bool tried = false;
  char* begin = nullptr;  // none when the system gave no block
  std::size_t size = 0;
  std::size_t used = 0;
};

Block& theBlock() {
  static Block block;
  return block;
}

// A block of `size` bytes (whole large pages) that starts on a large page's bound, with the
// advice that the system back it with large pages (it may not: then it is a block of small pages
// like any other). Fresh memory from the system is zero, and only the pages touched are taken.
// Nullptr when the system gives none.
char* mapBlock(std::size_t size) {
  const std::size_t mapped = size + kLargePage;
  void* memory =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t begin = (at + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
  if (begin > at) ::munmap(memory, begin - at);
  if (at + mapped > begin + size)
    ::munmap(reinterpret_cast<void*>(begin + size), at + mapped - (begin + size));
  ::madvise(reinterpret_cast<void*>(begin), size, MADV_HUGEPAGE);  // advice only
  return reinterpret_cast<char*>(begin);
}

}  // namespace

void* takeTableMemory(std::size_t bytes) {
  if (kUseBlock && bytes >= kTableBlockMin) {
    Block& block = theBlock();
    const std::lock_guard<std::mutex> lock(block.mutex);
    if (!block.tried) {
      // The first large table is a dictionary's file; the index that follows it takes about as
      // much again.
      block.tried = true;
      const std::size_t wanted = bytes <= kMaxBlockBytes / 2 ? 2 * bytes : kMaxBlockBytes;
      block.size = (wanted + kLargePage - 1) & ~(kLargePage - 1);
      block.begin = mapBlock(block.size);
    }
    const std::size_t rounded = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (block.begin != nullptr && rounded >= bytes && rounded <= block.size - block.used) {
      char* memory = block.begin + block.used;
      block.used += rounded;
      return memory;
    }
  }
  // As operator new does: the new-handler is asked to find memory, or to end the run, or throw.
  void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
  while (memory == nullptr) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
  }
  return memory;
}

void giveBackTableMemory(void* memory, std::size_t) noexcept {
  if (kUseBlock) {
    Block& block = theBlock();
    const std::lock_guard<std::mutex> lock(block.mutex);
    const auto* at = static_cast<const char*>(memory);
    if (block.begin != nullptr && at >= block.begin && at < block.begin + block.size) return;
  }
  std::free(memory);
}

void adviseLargePages(void* memory, std::size_t bytes) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t begin = (at + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
  const std::uintptr_t end = (at + bytes) & ~std::uintptr_t{kLargePage - 1};
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace recase
