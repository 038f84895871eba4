/*
 * Finds the stretches that the markers keep as written and puts their original bytes back after
 * conversion. OffOnRanges::next takes the texts of an input in order and remembers in off_ whether
 * a range is still open. KeptBytes::take must copy a piece's bytes before the piece is converted
 * in place, and restore then writes them over the result, which relies on conversion leaving every
 * byte offset unchanged.
 */
#include "convert/off_on.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/byte_class.h"
#include "text/byte_scan.h"

namespace recase {
namespace {

constexpr std::string_view kMarker = "recase:";

enum class Marker { None, Off, On, OffLine };

// The marker whose "recase:" stands at `at` of `text`.
Marker markerAt(std::string_view text, std::size_t at) {
  if (at > 0 && isIdentByte(text[at - 1])) return Marker::None;
  const std::string_view rest = text.substr(at + kMarker.size());
  auto is = [&](std::string_view word) {
    // The word must end here: " offset" and " off-by-one" both start with " off" but are no
    // markers.
    return rest.starts_with(word) &&
           (rest.size() == word.size() ||
            (!isIdentByte(rest[word.size()]) && rest[word.size()] != '-'));
  };
  if (is(" off-line")) return Marker::OffLine;
  if (is(" off")) return Marker::Off;
  if (is(" on")) return Marker::On;
  return Marker::None;
}

// False when `text` surely holds no "recase:": eight places at a time, by whether an "r" stands
// six bytes before a ":" (a line of the line path costs a few steps, no call).
bool mayHoldMarker(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  // Sets the high bit of every zero byte. A borrow may also flag a byte above a zero one, which
  // costs a needless search but never hides a marker.
  auto zeroBytes = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  const std::size_t size = text.size();
  std::size_t i = 0;
  for (; i + 6 + 8 <= size; i += 8) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, text.data() + i, 8);
    std::memcpy(&b, text.data() + i + 6, 8);
    if ((zeroBytes(a ^ (kOnes * 'r')) & zeroBytes(b ^ (kOnes * ':'))) != 0) return true;
  }
  // The places left over, where an eight-byte load at i + 6 would run past the text.
  for (; i + 6 < size; ++i)
    if (text[i] == 'r' && text[i + 6] == ':') return true;
  return false;
}

}  // namespace

void OffOnRanges::next(std::string_view text, std::vector<KeptRange>& ranges) {
  const bool unix = textMode_ == TextMode::Unix;
  auto endsLine = [unix](char byte) { return byte == '\r' || (unix && byte == '\n'); };
  if (!off_ && text.size() < 256 && !mayHoldMarker(text)) return;
  // Stays 0 when the range was opened in an earlier text, so that it goes on from this text's
  // first byte.
  std::size_t offFrom = 0;  // where the range that is open began
  for (std::size_t at = findWord(text, 0, kMarker); at != std::string_view::npos;
       at = findWord(text, at + 1, kMarker)) {
    const Marker marker = markerAt(text, at);
    if (off_ && marker == Marker::On) {
      // The 3 is the length of " on": a marker at 20 ends the range at 20 + 7 + 3 = 30.
      const std::size_t end = at + kMarker.size() + 3;
      if (end > offFrom) ranges.push_back({offFrom, end});
      off_ = false;
    } else if (!off_ && marker == Marker::Off) {
      offFrom = at;
      off_ = true;
    } else if (!off_ && marker == Marker::OffLine) {
      std::size_t begin = at, end = at;
      while (begin > 0 && !endsLine(text[begin - 1])) --begin;
      if (begin > 0 && text[begin] == '\n' && text[begin - 1] == '\r') ++begin;  // of a CR LF
      while (end < text.size() && !endsLine(text[end])) ++end;
      if (end > begin) ranges.push_back({begin, end});
    }
  }
  // off_ stays set, so the next text continues the range.
  if (off_ && text.size() > offFrom) ranges.push_back({offFrom, text.size()});
}

void KeptBytes::take(std::string_view piece, std::size_t from,
                     const std::vector<KeptRange>& ranges) {
  clear();
  const std::size_t to = from + piece.size();
  for (const KeptRange& range : ranges) {
    // Clips the range to the piece: for a piece of 50 bytes from 100, [90, 120) becomes [100,
    // 120), stored as [0, 20).
    const std::size_t begin = std::max(range.begin, from), end = std::min(range.end, to);
    if (begin >= end) continue;
    ranges_.push_back({begin - from, end - from});
    bytes_.append(piece.substr(begin - from, end - begin));
  }
}

void KeptBytes::restore(std::span<char> converted) const {
  std::size_t at = 0;
  // The bytes lie end to end in the order of ranges_, so `at` advances by each range's length.
  // Ranges that overlap hold the same original bytes, so writing them twice changes nothing.
  for (const KeptRange& range : ranges_) {
    std::memcpy(converted.data() + range.begin, bytes_.data() + at, range.end - range.begin);
    at += range.end - range.begin;
  }
}

}  // namespace recase
