#include "convert/line_converter.h"

namespace recase {

LineConverter::LineConverter(CompiledDictionary& dictionary, ScanMode mode)
    : dictionary_(dictionary), index_(dictionary), mode_(mode) {}

void LineConverter::convertLine(std::span<char>) {}

void convertFile(std::string_view, std::string_view, CompiledDictionary&, ScanMode, TextMode) {}

}  // namespace recase
