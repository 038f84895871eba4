// Memory for the large tables of a run, taken from the system in one block that it may back with
// large pages.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace recase {

// `bytes` zeroed bytes, aligned for any type: a request of kTableBlockMin bytes or more comes
// from the run's table block while it has room, any other from the heap. The block is taken on
// the first such request, twice its size in whole large pages (2 MiB at least), and kept until
// the end of the run. A system that fills a large page at once fills it far faster than as
// many small pages one by one, so the tables that a run starts by making (a large dictionary's
// file and its index, some 1.4 MB) cost it a fraction of the time. When there is no memory, it does
// what operator new does: the new-handler is called (see installLimitHandlers), or, without one,
// std::bad_alloc is thrown.
void* takeTableMemory(std::size_t bytes);

// Gives back what takeTableMemory gave: heap memory is freed; memory of the block stays taken.
void giveBackTableMemory(void* memory, std::size_t bytes) noexcept;

inline constexpr std::size_t kTableBlockMin = 64 * 1024;

// Advises the system to back the whole large pages that lie within `bytes` bytes from `memory`,
// heap memory not yet touched, with large pages as it fills them: a text of many megabytes that
// is about to be written then costs a fraction of the time its small pages would. Advice only;
// nothing when the range holds no whole large page.
void adviseLargePages(void* memory, std::size_t bytes) noexcept;

// The allocator of containers that hold such tables. An element made without a value is left as
// the memory holds it, which is zero in memory fresh from takeTableMemory: a table that is
// filled or zero anyway is not written twice.
template <typename T>
struct TableAllocator {
  using value_type = T;
  TableAllocator() = default;
  template <typename U>
  TableAllocator(const TableAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(takeTableMemory(n * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t n) noexcept { giveBackTableMemory(memory, n * sizeof(T)); }
  template <typename U>
  void construct(U* element) noexcept {
    static_assert(std::is_trivially_default_constructible_v<U>, "for plain bytes and numbers");
    ::new (static_cast<void*>(element)) U;
  }
  template <typename U, typename... Args>
  void construct(U* element, Args&&... args) {
    ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const TableAllocator<U>&) const {
    return true;
  }
};

}  // namespace recase
