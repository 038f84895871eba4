// Every place that the fatal report can name, in one list, so that no two call sites share one.
// A file's place is the first of kFileOpCount in a row: placeFor adds the operation that failed.
// A place for one failure that is no file operation (memory, a bad number) takes one offset.
#pragma once

#include <array>

#include "platform/fatal.h"

namespace recase {

inline constexpr int kFileOpCount = 5;  // OpenRead, OpenWrite, Read, Write, Close

// The driver and the platform: segment 1.
inline constexpr FailPlace kHelpPlace{1, 0x10};         // the help file
inline constexpr FailPlace kHelpOutputPlace{1, 0x20};   // standard output in the help run
inline constexpr FailPlace kConfigPlace{1, 0x30};       // recase.CFG
inline constexpr FailPlace kFileExistsPlace{1, 0x40};   // the probe of a file (its close)
inline constexpr FailPlace kVersionPlace{1, 0x50};      // standard output for --version
inline constexpr FailPlace kFilesOutputPlace{1, 0x60};  // the output of a run on paths
inline constexpr FailPlace kProjectPlace{1, 0x70};      // the project file .recase
inline constexpr FailPlace kProgramPathPlace{1, 0x80};  // the program's own path
inline constexpr FailPlace kOutOfMemoryPlace{1, 0x90};  // any allocation that failed (one)
inline constexpr FailPlace kExplainPlace{1, 0xA0};      // standard output for --explain
// The dictionaries: segment 2.
inline constexpr FailPlace kIdentTableMemoryPlace{2, 0x10};    // no memory for a table (one)
inline constexpr FailPlace kCompiledWritePlace{2, 0x20};       // the compiled file, written
inline constexpr FailPlace kCompiledReadPlace{2, 0x30};        // the compiled file, read
inline constexpr FailPlace kCompiledNumberPlace{2, 0x38};      // a count that is no number (one)
inline constexpr FailPlace kCompiledMemoryPlace{2, 0x39};      // no memory to hold it (one)
inline constexpr FailPlace kCommentListPlace{2, 0x40};         // the comment-pair list
inline constexpr FailPlace kIdentListPlaces[2] = {{2, 0x50},   // the keyword list
                                                  {2, 0x60}};  // the identifier list
inline constexpr FailPlace kKeepListPlace{2, 0x70};            // a keep list
// The conversion: segment 4.
inline constexpr FailPlace kConversionInputPlace{4, 0x10};
inline constexpr FailPlace kConversionOutputPlace{4, 0x20};

namespace fail_places_check {

struct Span {
  FailPlace first;
  int width;
};
// Every place above, with the number of offsets it takes.
inline constexpr std::array<Span, 21> kAll = {{
    {kHelpPlace, kFileOpCount},
    {kHelpOutputPlace, kFileOpCount},
    {kConfigPlace, kFileOpCount},
    {kFileExistsPlace, kFileOpCount},
    {kVersionPlace, kFileOpCount},
    {kFilesOutputPlace, kFileOpCount},
    {kProjectPlace, kFileOpCount},
    {kProgramPathPlace, kFileOpCount},
    {kOutOfMemoryPlace, 1},
    {kExplainPlace, kFileOpCount},
    {kIdentTableMemoryPlace, 1},
    {kCompiledWritePlace, kFileOpCount},
    {kCompiledReadPlace, kFileOpCount},
    {kCompiledNumberPlace, 1},
    {kCompiledMemoryPlace, 1},
    {kCommentListPlace, kFileOpCount},
    {kIdentListPlaces[0], kFileOpCount},
    {kIdentListPlaces[1], kFileOpCount},
    {kKeepListPlace, kFileOpCount},
    {kConversionInputPlace, kFileOpCount},
    {kConversionOutputPlace, kFileOpCount},
}};

constexpr bool apart(Span a, Span b) {
  return a.first.segment != b.first.segment || a.first.offset + a.width <= b.first.offset ||
         b.first.offset + b.width <= a.first.offset;
}

constexpr bool allApart() {
  for (std::size_t i = 0; i < kAll.size(); ++i)
    for (std::size_t j = i + 1; j < kAll.size(); ++j)
      if (!apart(kAll[i], kAll[j])) return false;
  return true;
}

static_assert(allApart(), "two places of the fatal report overlap");

}  // namespace fail_places_check

}  // namespace recase
