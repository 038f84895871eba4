// The guards of a dictionary applied to a converted text: every respelled token whose entry's
// guard does not hold where it stands is put back as it was written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dictionary/compiled_dictionary.h"
#include "text/byte_class.h"

namespace recase {

// A respelling keeps a token's length and changes nothing but identifier tokens of code text,
// so the guards are checked after the conversion, on the tokens where the converted text and
// the original differ. A token's guard is the one of its word's guarded line in the table that
// decides its spelling (the keywords when they hold the word); the member rule holds for every
// token. A guard that fails leaves the token as written: no later table or layer is asked.
class GuardPass {
 public:
  explicit GuardPass(const CompiledDictionary& dictionary);

  // False when the dictionary has no guards: then apply changes nothing.
  bool active() const { return member_.byte != 0 || !guards_.empty(); }

  // Puts back, in `text` (the conversion of `original`, of the same size), the original bytes
  // of every token that differs and whose guard fails. The context is read around the token:
  // blanks are spaces and tabs, line ends CR and LF.
  void apply(std::span<char> text, std::string_view original, ScanMode mode) const;

  // Whether the token text[begin, end) of code text may be respelled where it stands.
  bool allows(std::string_view text, std::size_t begin, std::size_t end) const {
    return decide(text, begin, end, {}, false) == Verdict::Holds;
  }

  // Whether the guards hold for the token text[begin, end), where `before` holds the (up to two)
  // bytes of a longer text right before `text` and `more` says that the text may go on after
  // `text`: Open when that depends on bytes after it.
  enum class Verdict { Holds, Fails, Open };
  Verdict decide(std::string_view text, std::size_t begin, std::size_t end, std::string_view before,
                 bool more) const;

  // A token whose guard depends on the text after a piece.
  struct OpenToken {
    std::size_t begin = 0, end = 0;
  };
  // As apply, on a piece of a longer text (`before` and `more` as for decide), for the tokens
  // whose first changed byte lies before `upTo`: an Open one is left as converted and added to
  // `open`.
  void applyToPiece(std::span<char> text, std::string_view original, ScanMode mode,
                    std::string_view before, bool more, std::size_t upTo,
                    std::vector<OpenToken>& open) const;

 private:
  MemberRule member_;
  std::vector<SpellingGuard> guards_;
  std::unordered_map<std::string_view, const SpellingGuard*> byKey_;
  // By a key's length and first and last bytes, whether a guarded word may have it: most
  // tokens are no guarded word and are not looked up.
  static std::size_t sieveBit(std::string_view key) {
    return (key.size() * 61 + static_cast<unsigned char>(key.front()) * 31 +
            static_cast<unsigned char>(key.back())) %
           (64 * 64);
  }
  std::array<std::uint64_t, 64> sieve_{};
};

}  // namespace recase
