#include "platform/page_text.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

#include "platform/sanitizer.h"

namespace recase {
namespace {

constexpr bool kOwnPages = !kAddressSanitizer;

constexpr std::size_t kLargePage = 2 * 1024 * 1024;
// Texts of up to half a chunk are carved one after the other from their thread's chunk, which
// starts on a bound of its size; it goes back to the system once its texts are all given back and
// its thread has gone on to another. A chunk's room is never handed out twice.
constexpr std::size_t kChunkBytes = 2 * kLargePage;
constexpr std::size_t kAlign = 64;

// At the chunk's start, before its first text. A reference for each text and one for the thread
// that carves it: whoever drops the last gives the chunk back.
struct ChunkHead {
  std::atomic<std::size_t> references;
};
static_assert(sizeof(ChunkHead) <= kAlign);

// `bytes` of the system's zeroed pages from a bound of `align` (a power of two, at least a
// page), or nullptr.
char* mapAligned(std::size_t bytes, std::size_t align) {
  const std::size_t mapped = bytes + align;
  void* memory =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t begin = (at + align - 1) & ~std::uintptr_t{align - 1};
  if (begin > at) ::munmap(memory, begin - at);
  if (at + mapped > begin + bytes)
    ::munmap(reinterpret_cast<void*>(begin + bytes), at + mapped - (begin + bytes));
  return reinterpret_cast<char*>(begin);
}

// As operator new does when there is no memory: the new-handler is asked to find memory, or to
// end the run, or throw.
void noMemory() {
  const std::new_handler handler = std::get_new_handler();
  if (handler == nullptr) throw std::bad_alloc();
  handler();
}

ChunkHead& headOf(char* chunk) { return *reinterpret_cast<ChunkHead*>(chunk); }

void drop(char* chunk) noexcept {
  if (headOf(chunk).references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    ::munmap(chunk, kChunkBytes);
}

// The chunk that this thread carves texts from.
struct ThreadChunk {
  char* chunk = nullptr;
  std::size_t used = 0;
  ~ThreadChunk() {
    if (chunk != nullptr) drop(chunk);
  }
};

thread_local ThreadChunk threadChunk;

}  // namespace

bool ownPagesTaken() { return kOwnPages; }

void* takeOwnPages(std::size_t bytes) {
  if (bytes > kChunkBytes / 2) {
    for (;;) {
      if (char* memory = mapAligned(bytes, 4096); memory != nullptr) {
        if (bytes >= 2 * kLargePage) ::madvise(memory, bytes, MADV_HUGEPAGE);  // advice only
        return memory;
      }
      noMemory();
    }
  }
  const std::size_t rounded = (bytes + kAlign - 1) & ~(kAlign - 1);
  ThreadChunk& own = threadChunk;
  if (own.chunk == nullptr || own.used + rounded > kChunkBytes) {
    char* chunk = nullptr;
    while ((chunk = mapAligned(kChunkBytes, kChunkBytes)) == nullptr) noMemory();
    ::madvise(chunk, kChunkBytes, MADV_HUGEPAGE);  // advice only
    new (chunk) ChunkHead{};
    headOf(chunk).references.store(1, std::memory_order_relaxed);
    if (own.chunk != nullptr) drop(own.chunk);
    own.chunk = chunk;
    own.used = kAlign;
  }
  headOf(own.chunk).references.fetch_add(1, std::memory_order_relaxed);
  char* memory = own.chunk + own.used;
  own.used += rounded;
  return memory;
}

void giveBackOwnPages(void* memory, std::size_t bytes) noexcept {
  if (bytes > kChunkBytes / 2) {
    ::munmap(memory, bytes);
    return;
  }
  const auto at = reinterpret_cast<std::uintptr_t>(memory);
  drop(reinterpret_cast<char*>(at & ~std::uintptr_t{kChunkBytes - 1}));
}

}  // namespace recase
