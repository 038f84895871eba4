// Whether the program is built with AddressSanitizer, which watches the bounds of heap blocks
// only: memory of the program's own pages is then taken from the heap instead.
#pragma once

namespace recase {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace recase
