#include "convert/text_conversion.h"

#include <cstring>

#include "convert/line_converter.h"
#include "convert/off_on.h"

namespace recase {
namespace {

// In DOS text a CR alone ends a line as a CR LF does, and a last line without an end is given
// one: true when the text needs neither.
bool hasDosLineEnds(std::string_view text) {
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1))
    if (cr + 1 == text.size() || text[cr + 1] != '\n') return false;
  return text.empty() || text.ends_with("\r\n");
}

void appendWithDosLineEnds(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() + text.size() / 32 + 2);
  std::size_t from = 0;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos;
       cr = text.find('\r', cr + 1)) {
    if (cr + 1 < text.size() && text[cr + 1] == '\n') continue;
    out.append(text.substr(from, cr + 1 - from));
    out += '\n';
    from = cr + 1;
  }
  out.append(text.substr(from));
  if (!text.empty() && !text.ends_with('\r') && !text.ends_with("\r\n")) out += "\r\n";
}

}  // namespace

TextConverter::TextConverter(const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode)
    : dictionary_(dictionary),
      plan_(planConversion(dictionary.comments, mode, textMode)),
      guards_(dictionary) {
  if (plan_.byBlocks()) {
    index_.emplace(dictionary);
    runs_.emplace(dictionary.comments, *index_, plan_);
  }
}

void TextConverter::convertByLines(std::span<char> text, std::size_t readable) const {
  // The line converter reorders its dictionary's comment pairs as it goes, so each text gets a
  // copy of its own.
  CompiledDictionary dictionary = dictionary_;
  LineConverter converter(dictionary,
                          plan_.byBlocks() ? planLines(dictionary_.comments, plan_.mode) : plan_);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' &&
           !(text[end] == '\n' && plan_.textMode == TextMode::Unix))
      ++end;
    converter.convertLine(text.subspan(start, end - start), readable - start);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
}

// The guards look at the text as it was written, and where the blocks' check finds a place the
// text is converted again by lines from it; without either, nothing is copied.
bool TextConverter::keepsOriginal() const {
  return guards_.active() || (runs_ && plan_.checksKinds);
}

std::string_view TextConverter::convert(std::span<char> text, std::size_t readable,
                                        std::string& grown) const {
  const std::string original = keepsOriginal() ? std::string(text.data(), text.size()) : "";
  return convert(text, readable, original, grown);
}

std::string_view TextConverter::convert(std::span<char> text, std::size_t readable,
                                        std::string_view whole, std::string& grown) const {
  if (plan_.textMode == TextMode::Dos) {
    if (const void* ctrlZ = std::memchr(text.data(), '\x1A', text.size()))
      text = text.first(static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - text.data()));
  }
  const std::string_view original = whole.substr(0, text.size());
  // What the off and on markers keep, as it stands.
  std::vector<KeptRange> ranges;
  OffOnRanges(plan_.textMode).next({text.data(), text.size()}, ranges);
  KeptBytes kept;
  if (!ranges.empty()) kept.take({text.data(), text.size()}, 0, ranges);
  if (runs_ && plan_.checksKinds) {
    RunConverter::KindFacts facts;
    runs_->convert(text, readable, 0, &facts);
    if (facts.diverged) {
      std::memcpy(text.data(), original.data(), original.size());
      convertByLines(text, readable);
    }
  } else if (runs_) {
    runs_->convert(text, readable, 0);
  } else {
    convertByLines(text, readable);
  }
  if (!kept.empty()) kept.restore(text);
  if (guards_.active()) guards_.apply(text, original, plan_.mode);
  const std::string_view converted(text.data(), text.size());
  if (plan_.textMode == TextMode::Unix || hasDosLineEnds(converted)) return converted;
  appendWithDosLineEnds(converted, grown);
  return grown;
}

bool TextConverter::changes(std::span<char> text, std::size_t readable, std::string_view original,
                            std::size_t firstPiece) const {
  // A piece of whole lines converts from code text as the whole text does up to its end: where
  // the check of the kinds met nothing in it, the lines' conversion of the whole text (if it
  // comes to that) gives the same bytes there too. Its kept ranges are the whole text's, its
  // tokens decided by the guards are as they end up, and those whose guards look past the piece
  // are left out.
  if (plan_.textMode == TextMode::Unix && runs_ && firstPiece < text.size()) {
    const void* lineEnd = std::memchr(text.data() + firstPiece, '\n', text.size() - firstPiece);
    const std::size_t cut =
        lineEnd == nullptr
            ? text.size()
            : static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1;
    if (cut < text.size()) {
      const std::span<char> piece = text.first(cut);
      std::vector<KeptRange> ranges;
      OffOnRanges(plan_.textMode).next({text.data(), text.size()}, ranges);
      KeptBytes kept;
      if (!ranges.empty()) kept.take({text.data(), cut}, 0, ranges);
      RunConverter::KindFacts facts;
      runs_->convert(piece, readable, 0, plan_.checksKinds ? &facts : nullptr);
      if (!facts.diverged) {
        if (!kept.empty()) kept.restore(piece);
        std::vector<GuardPass::OpenToken> open;
        if (guards_.active())
          guards_.applyToPiece(piece, original.substr(0, cut), plan_.mode, {}, true, cut, open);
        for (const GuardPass::OpenToken& token : open)
          std::memcpy(piece.data() + token.begin, original.data() + token.begin,
                      token.end - token.begin);
        if (std::memcmp(piece.data(), original.data(), cut) != 0) return true;
      }
      std::memcpy(piece.data(), original.data(), cut);
    }
  }
  std::string grown;
  return convert(text, readable, original, grown) != original;
}

}  // namespace recase
