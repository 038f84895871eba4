// Text whose large blocks lie in memory taken from the system for them alone and given back to
// it, never to the heap for other uses: an output pipe may then take those pages themselves
// rather than a copy of them (see OutputFile::handPages).
#pragma once

#include <cstddef>
#include <new>
#include <string>

namespace recase {

// A request of this many bytes or more gets pages of its own.
inline constexpr std::size_t kOwnPagesMin = 32 * 1024;

// `bytes` bytes of the system's zeroed pages that no other request gets, ever: up to 2 MiB
// carved, one after the other, from a 4 MiB block of the calling thread (backed by large pages
// where the system can), and a larger request pages of its own. A block goes back to the system
// once all its texts are given back and its thread has gone on to another. When there is no
// memory, it does what operator new does: the new-handler is called (see installLimitHandlers),
// or, without one, std::bad_alloc is thrown.
void* takeOwnPages(std::size_t bytes);
// Gives the room back. Pages go back to the system; whatever still refers to them (a pipe that
// took them) keeps them, unchanged, until it lets them go.
void giveBackOwnPages(void* memory, std::size_t bytes) noexcept;
// False where every block comes from the heap (under AddressSanitizer, which watches the heap).
bool ownPagesTaken();

template <typename T>
struct OwnPagesAllocator {
  using value_type = T;
  OwnPagesAllocator() = default;
  template <typename U>
  OwnPagesAllocator(const OwnPagesAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (ownPagesTaken() && bytes >= kOwnPagesMin) return static_cast<T*>(takeOwnPages(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* memory, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (ownPagesTaken() && bytes >= kOwnPagesMin) return giveBackOwnPages(memory, bytes);
    ::operator delete(memory);
  }
  template <typename U>
  bool operator==(const OwnPagesAllocator<U>&) const {
    return true;
  }
};

using PageText = std::basic_string<char, std::char_traits<char>, OwnPagesAllocator<char>>;

// Whether the bytes of `text` lie in pages of their own: a string asks its allocator for room of
// its capacity and its final NUL.
inline bool inOwnPages(const PageText& text) {
  return ownPagesTaken() && text.capacity() + 1 >= kOwnPagesMin;
}

}  // namespace recase
