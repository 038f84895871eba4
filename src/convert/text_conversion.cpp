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

}  // namespace recase
