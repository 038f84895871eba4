// The findings of --check written as text for people and programs: JSON lines, GitHub
// workflow commands, SARIF.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/findings.h"
#include "platform/page_text.h"

namespace recase {

enum class FindingFormat {
  Text,    // the names of the files that would change, one a line
  Json,    // one JSON object a finding, one a line
  Github,  // one "::warning" workflow command a finding
  Sarif,   // one SARIF 2.1.0 log: one run, one result a finding
  Gitlab,  // one GitLab code quality report: a JSON array, one object a finding
};

// The format of "--format=NAME" (any letter case), or none for an unknown name.
std::optional<FindingFormat> findingFormatNamed(std::string_view name);

// `bytes` as the text of a JSON string, quotes included: UTF-8 sequences as they are, control
// characters, quote and backslash escaped, and each byte that is no part of valid UTF-8 as the
// character of its value (\u0080 to \u00FF, as Latin-1 reads it).
std::string jsonString(std::string_view bytes);
void appendJsonString(std::string& out, std::string_view bytes);  // out += jsonString(bytes)

// "keyword" or "identifier": the list that decided a finding.
std::string_view findingListName(FindingList list);
// A finding's message: the spelling found, the one it would take, the list and the entry.
std::string findingMessage(const Finding& finding);
// A workflow command's message: "%", CR and LF as GitHub decodes them; a property's also ":"
// and ",".
std::string githubEscaped(std::string_view text, bool property);
// A path as a relative or file URI reference: the bytes that a URI path may hold as they are,
// every other byte percent-encoded.
std::string uriOf(std::string_view path);

// The findings of the file `path` of content `text` in `format` (not Text). A run writes
// findingsHead(), then the findings of every file, then findingsTail() of all the run's paths
// (SARIF lists them as the log's artifacts). Where findingsSeparated(), each finding begins with
// a ",", which the run's first leaves out. A SARIF fix names the file by `artifact`, its place in
// those paths.
std::string formatFindings(FindingFormat format, std::string_view path, std::string_view text,
                           const std::vector<Finding>& findings, std::size_t artifact = 0);
// The same, appended to `out`.
void appendFindings(std::string& out, FindingFormat format, std::string_view path,
                    std::string_view text, const std::vector<Finding>& findings,
                    std::size_t artifact = 0);
void appendFindings(PageText& out, FindingFormat format, std::string_view path,
                    std::string_view text, const std::vector<Finding>& findings,
                    std::size_t artifact = 0);
std::string findingsHead(FindingFormat format);
std::string findingsTail(FindingFormat format, const std::vector<std::string>& paths);
bool findingsSeparated(FindingFormat format);

}  // namespace recase
