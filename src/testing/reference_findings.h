// The findings of a file as each format writes them, by plain string appends, one piece at a
// time, that the formatting of the findings is checked against.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "driver/finding_formats.h"

namespace recase::testing_support {

// What formatFindings() gives for the same arguments.
std::string referenceFindings(FindingFormat format, std::string_view path, std::string_view text,
                              const std::vector<Finding>& findings, std::size_t artifact = 0);

}  // namespace recase::testing_support
