#include "testing/reference_findings.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "dictionary/ident_table.h"

namespace recase::testing_support {

std::string referenceFindings(FindingFormat format, std::string_view path, std::string_view text,
                              const std::vector<Finding>& findings, std::size_t artifact) {
  std::string out;
  const std::string jsonPath = jsonString(path);
  const std::string uri = jsonString(uriOf(path));
  const std::string githubFile = githubEscaped(path, true);
  // Room for all of it at once: the text is copied as it grows otherwise, and room that is
  // never written costs nothing.
  std::size_t perFinding = 160 + jsonPath.size();
  if (format == FindingFormat::Github) perFinding = 160 + githubFile.size();
  if (format == FindingFormat::Sarif) perFinding = 400 + 2 * uri.size();
  out.reserve(findings.size() * (perFinding + 4 * kMaxIdentBytes));
  const auto add = [&out](std::size_t n) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, end.ptr);
  };
  for (const Finding& f : findings) {
    // Code points from the line's start, as SARIF's columnKind "unicodeCodePoints" counts.
    const std::size_t column = characterColumn(text, f.lineStart, f.offset, false) + 1;
    const std::size_t endColumn =
        column + characterColumn(text, f.offset, f.offset + f.found.size(), false);
    const std::string_view list = findingListName(f.list);
    switch (format) {
      case FindingFormat::Text:
        break;
      case FindingFormat::Json:
        out += "{\"path\":";
        out += jsonPath;
        out += ",\"line\":";
        add(f.line);
        out += ",\"column\":";
        add(f.column);
        out += ",\"offset\":";
        add(f.offset);
        out += ",\"length\":";
        add(f.found.size());
        out += ",\"found\":";
        appendJsonString(out, f.found);
        out += ",\"spelling\":";
        appendJsonString(out, f.spelling);
        out += ",\"list\":\"";
        out += list;
        out += "\",\"entry\":";
        add(f.entry);
        out += "}\n";
        break;
      case FindingFormat::Github:
        out += "::warning file=";
        out += githubFile;
        out += ",line=";
        add(f.line);
        out += ",col=";
        add(column);
        out += ",endColumn=";
        add(endColumn);
        out += ",title=recase::";
        out += githubEscaped(findingMessage(f), false);
        out += '\n';
        break;
      case FindingFormat::Sarif: {
        out += ",\n{\"ruleId\":\"";
        out += list;
        // The rule names the list; the log is large, so the entry is left to the JSON lines.
        out += "\",\"message\":{\"text\":";
        appendJsonString(out, "'" + f.found + "' is spelled '" + f.spelling + "'");
        out += "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":";
        out += uri;
        out += "},\"region\":{\"startLine\":";
        add(f.line);
        out += ",\"startColumn\":";
        add(column);
        out += ",\"endColumn\":";
        add(endColumn);
        // The fix names the file by its artifact alone and the token by its bytes alone.
        out += "}}}],\"fixes\":[{\"artifactChanges\":[{\"artifactLocation\":{\"index\":";
        add(artifact);
        out += "},\"replacements\":[{\"deletedRegion\":{\"byteOffset\":";
        add(f.offset);
        out += ",\"byteLength\":";
        add(f.found.size());
        out += "},\"insertedContent\":{\"text\":";
        appendJsonString(out, f.spelling);
        out += "}}]}]}]}";
        break;
      }
      case FindingFormat::Gitlab: {
        // A fingerprint that tells findings apart: FNV-1a of the path, offset and token.
        std::uint64_t hash = 0xCBF29CE484222325ull;
        const std::string key =
            std::string(path) + '\0' + std::to_string(f.offset) + '\0' + f.found;
        for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        char fingerprint[17];
        std::snprintf(fingerprint, sizeof fingerprint, "%016llx",
                      static_cast<unsigned long long>(hash));
        out += ",\n{\"description\":";
        appendJsonString(out, findingMessage(f));
        out += ",\"check_name\":\"recase-";
        out += list;
        out += "\",\"fingerprint\":\"";
        out += fingerprint;
        out += "\",\"severity\":\"minor\",\"location\":{\"path\":";
        out += jsonPath;
        out += ",\"lines\":{\"begin\":";
        add(f.line);
        out += "}}}";
        break;
      }
    }
  }
  return out;
}

}  // namespace recase::testing_support
