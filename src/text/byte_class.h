// Byte classes shared by the tokenizer, the searches and the dictionaries.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace recase {

// How the text is scanned: byte by byte, or with Shift-JIS double-byte characters kept whole.
enum class ScanMode { SingleByte = 0, ShiftJis = 1 };

namespace detail {
struct ByteTables {
  std::array<bool, 256> ident{};  // identifier bytes
  std::array<bool, 256> lead{};   // Shift-JIS lead bytes
  std::array<char, 256> upper{};  // a-z to A-Z, the rest unchanged
};

constexpr ByteTables makeByteTables() {
  ByteTables tables;
  for (int b = 0; b < 256; ++b) {
    const bool ident =
        (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
    tables.ident[b] = ident;
    tables.lead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    tables.upper[b] = static_cast<char>((b >= 'a' && b <= 'z') ? b - 'a' + 'A' : b);
  }
  return tables;
}

inline constexpr ByteTables kByteTables = makeByteTables();
}  // namespace detail

// True for the identifier bytes "0"-"9", "A"-"Z", "a"-"z" and "_"; false for every other byte,
// all bytes of 0x80 and up too.
inline bool isIdentByte(unsigned char byte) { return detail::kByteTables.ident[byte]; }
inline bool isIdentByte(char byte) { return isIdentByte(static_cast<unsigned char>(byte)); }

// True for 0x81-0x9F and 0xE0-0xFC: a byte that starts a double-byte character.
inline bool isLeadByte(unsigned char byte) { return detail::kByteTables.lead[byte]; }
inline bool isLeadByte(char byte) { return isLeadByte(static_cast<unsigned char>(byte)); }

inline char upperCaseByte(char byte) {
  return detail::kByteTables.upper[static_cast<unsigned char>(byte)];
}

// Each byte "a"-"z" becomes its capital; every other byte stays. Same length out as in.
std::string upperCase(std::string_view text);

}  // namespace recase
