#include "driver/finding_formats.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "dictionary/ident_table.h"
#include "driver/runs.h"
#include "platform/table_memory.h"
#include "text/byte_class.h"
#include "text/utf8.h"

namespace recase {
namespace {

constexpr std::size_t kLargeRoom = 4 << 20;
// The bytes of a SARIF result other than its path, tokens and numbers.
constexpr std::size_t kSarifFixedBytes = 350;

}  // namespace

std::string_view findingListName(FindingList list) {
  return list == FindingList::Keyword ? "keyword" : "identifier";
}

std::string findingMessage(const Finding& finding) {
  return "'" + finding.found + "' is spelled '" + finding.spelling + "' (" +
         std::string(findingListName(finding.list)) + " list, entry " +
         std::to_string(finding.entry) + ")";
}

std::string githubEscaped(std::string_view text, bool property) {
  std::string out;
  for (const char c : text) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else if (property && c == ':') {
      out += "%3A";
    } else if (property && c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

std::string uriOf(std::string_view path) {
  std::string out = path.starts_with('/') ? "file://" : "";
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        std::string_view("-._~/!$&'()*+,;=@").find(c) != std::string_view::npos) {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    }
  }
  return out;
}

std::optional<FindingFormat> findingFormatNamed(std::string_view name) {
  const std::string u = upperCase(name);
  if (u == "TEXT") return FindingFormat::Text;
  if (u == "JSON") return FindingFormat::Json;
  if (u == "GITHUB") return FindingFormat::Github;
  if (u == "SARIF") return FindingFormat::Sarif;
  if (u == "GITLAB") return FindingFormat::Gitlab;
  return std::nullopt;
}

void appendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  for (std::size_t i = 0; i < bytes.size();) {
    // The plain printable ASCII bytes, most of any text, go in one append.
    std::size_t plain = i;
    while (plain < bytes.size() && bytes[plain] >= 0x20 && bytes[plain] < 0x7F &&
           bytes[plain] != '"' && bytes[plain] != '\\')
      ++plain;
    out.append(bytes.substr(i, plain - i));
    i = plain;
    if (i == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = utf8SequenceLength(bytes, i);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F || length == 0) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", b);
      out += escaped;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    ++i;
  }
  out += '"';
}

std::string jsonString(std::string_view bytes) {
  std::string out;
  appendJsonString(out, bytes);
  return out;
}

namespace {

// True for a token of identifier bytes alone, as every token of code text is: no format
// escapes any of its bytes, and each is one character.
bool plainToken(std::string_view token) {
  return token.size() <= kMaxIdentBytes &&
         std::all_of(token.begin(), token.end(), [](char c) { return isIdentByte(c); });
}

// The bytes of one finding, gathered on the stack and appended at once; what has no bound (the
// path, the escaped texts) goes straight to the output.
template <typename Text>
class FindingText {
 public:
  explicit FindingText(Text& out) : out_(out) {}
  template <std::size_t N>
  void add(const char (&literal)[N]) {
    room(N - 1);
    std::memcpy(end_, literal, N - 1);
    end_ += N - 1;
  }
  void add(std::string_view bytes) {
    if (bytes.size() > kRoom / 4) {
      flush();
      out_.append(bytes);
      return;
    }
    room(bytes.size());
    std::memcpy(end_, bytes.data(), bytes.size());
    end_ += bytes.size();
  }
  void add(std::size_t n) {
    room(24);
    end_ = std::to_chars(end_, end_ + 24, n).ptr;
  }
  void add(char c) {
    room(1);
    *end_++ = c;
  }
  // As a JSON string, quotes included.
  void addJson(std::string_view bytes) {
    flush();
    if constexpr (std::is_same_v<Text, std::string>) {
      appendJsonString(out_, bytes);
    } else {
      out_.append(jsonString(bytes));
    }
  }
  void flush() {
    out_.append(bytes_, end_);
    end_ = bytes_;
  }

 private:
  static constexpr std::size_t kRoom = 1024;
  void room(std::size_t n) {
    if (static_cast<std::size_t>(bytes_ + kRoom - end_) < n) flush();
  }
  Text& out_;
  char bytes_[kRoom];
  char* end_ = bytes_;
};

// The columns of a file's findings in code points from their line's start, as
// characterColumn() counts them, each line's text counted once however many findings it holds.
class CodePointColumns {
 public:
  explicit CodePointColumns(std::string_view text) : text_(text) {}
  std::size_t before(std::size_t lineStart, std::size_t offset) {
    if (lineStart != lineStart_ || offset < at_) {
      lineStart_ = lineStart;
      at_ = lineStart;
      units_ = 0;
    }
    // ASCII, most of any line, a character a byte; the rest as characterColumn() reads it.
    std::size_t i = at_;
    while (i < offset && static_cast<unsigned char>(text_[i]) < 0x80) ++i;
    if (i == offset) {
      units_ += i - at_;
      at_ = i;
      return units_;
    }
    lineStart_ = kNone;
    return characterColumn(text_, lineStart, offset, false);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::string_view text_;
  std::size_t lineStart_ = kNone, at_ = 0, units_ = 0;
};

}  // namespace

std::string formatFindings(FindingFormat format, std::string_view path, std::string_view text,
                           const std::vector<Finding>& findings, std::size_t artifact) {
  std::string out;
  appendFindings(out, format, path, text, findings, artifact);
  return out;
}

namespace {

template <typename Text>
void appendFindingsTo(Text& out, FindingFormat format, std::string_view path, std::string_view text,
                      const std::vector<Finding>& findings, std::size_t artifact) {
  if (findings.empty() || format == FindingFormat::Text) return;
  std::string escapedPath;  // as the format writes the path
  if (format == FindingFormat::Json || format == FindingFormat::Gitlab)
    escapedPath = jsonString(path);
  if (format == FindingFormat::Github) escapedPath = githubEscaped(path, true);
  if (format == FindingFormat::Sarif) escapedPath = jsonString(uriOf(path));
  // Room for all of it at once: the text is copied as it grows otherwise. A SARIF log's room is
  // counted close, since room taken for the pages of a pipe is never taken again: its fixed
  // bytes, the path, the tokens' own (escaped ones may grow past it) and numbers no longer than
  // the text's size.
  std::size_t room = findings.size() * (160 + escapedPath.size() + 4 * kMaxIdentBytes);
  if (format == FindingFormat::Sarif) {
    const std::size_t digits = std::to_string(std::max(text.size() + 1, artifact)).size();
    room = 0;
    for (const Finding& f : findings)
      room += kSarifFixedBytes + escapedPath.size() + 2 * (f.found.size() + f.spelling.size()) +
              6 * digits;
  }
  out.reserve(out.size() + room);
  // A large file's findings fill many megabytes at once, on the path of the run's output.
  if (out.capacity() - out.size() >= kLargeRoom)
    adviseLargePages(out.data() + out.size(), out.capacity() - out.size());
  FindingText<Text> t(out);
  CodePointColumns columns(text);
  for (const Finding& f : findings) {
    const bool plain = plainToken(f.found) && plainToken(f.spelling);
    const std::string_view list = findingListName(f.list);
    std::size_t column = 0, endColumn = 0;
    if (format == FindingFormat::Github || format == FindingFormat::Sarif) {
      // Code points from the line's start, as SARIF's columnKind "unicodeCodePoints" counts.
      column = columns.before(f.lineStart, f.offset) + 1;
      endColumn =
          column + (plain ? f.found.size()
                          : characterColumn(text, f.offset, f.offset + f.found.size(), false));
    }
    switch (format) {
      case FindingFormat::Text:
        break;
      case FindingFormat::Json:
        t.add("{\"path\":");
        t.add(escapedPath);
        t.add(",\"line\":");
        t.add(f.line);
        t.add(",\"column\":");
        t.add(f.column);
        t.add(",\"offset\":");
        t.add(f.offset);
        t.add(",\"length\":");
        t.add(f.found.size());
        t.add(",\"found\":");
        if (plain) {
          t.add('"');
          t.add(f.found);
          t.add("\",\"spelling\":\"");
          t.add(f.spelling);
          t.add('"');
        } else {
          t.addJson(f.found);
          t.add(",\"spelling\":");
          t.addJson(f.spelling);
        }
        t.add(",\"list\":\"");
        t.add(list);
        t.add("\",\"entry\":");
        t.add(f.entry);
        t.add("}\n");
        break;
      case FindingFormat::Github:
        t.add("::warning file=");
        t.add(escapedPath);
        t.add(",line=");
        t.add(f.line);
        t.add(",col=");
        t.add(column);
        t.add(",endColumn=");
        t.add(endColumn);
        t.add(",title=recase::");
        if (plain) {
          t.add('\'');
          t.add(f.found);
          t.add("' is spelled '");
          t.add(f.spelling);
          t.add("' (");
          t.add(list);
          t.add(" list, entry ");
          t.add(f.entry);
          t.add(')');
        } else {
          t.add(githubEscaped(findingMessage(f), false));
        }
        t.add('\n');
        break;
      case FindingFormat::Sarif: {
        t.add(",\n{\"ruleId\":\"");
        t.add(list);
        // The rule names the list; the log is large, so the entry is left to the JSON lines.
        t.add("\",\"message\":{\"text\":");
        if (plain) {
          t.add("\"'");
          t.add(f.found);
          t.add("' is spelled '");
          t.add(f.spelling);
          t.add("'\"");
        } else {
          t.addJson("'" + f.found + "' is spelled '" + f.spelling + "'");
        }
        t.add("},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":");
        t.add(escapedPath);
        t.add("},\"region\":{\"startLine\":");
        t.add(f.line);
        t.add(",\"startColumn\":");
        t.add(column);
        t.add(",\"endColumn\":");
        t.add(endColumn);
        // The fix names the file by its artifact alone and the token by its bytes alone, which
        // keeps the large log smaller; the place by bytes is given once, in the fix.
        t.add("}}}],\"fixes\":[{\"artifactChanges\":[{\"artifactLocation\":{\"index\":");
        t.add(artifact);
        t.add("},\"replacements\":[{\"deletedRegion\":{\"byteOffset\":");
        t.add(f.offset);
        t.add(",\"byteLength\":");
        t.add(f.found.size());
        t.add("},\"insertedContent\":{\"text\":");
        if (plain) {
          t.add('"');
          t.add(f.spelling);
          t.add('"');
        } else {
          t.addJson(f.spelling);
        }
        t.add("}}]}]}]}");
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
        t.add(",\n{\"description\":");
        t.addJson(findingMessage(f));
        t.add(",\"check_name\":\"recase-");
        t.add(list);
        t.add("\",\"fingerprint\":\"");
        t.add(std::string_view(fingerprint, 16));
        t.add("\",\"severity\":\"minor\",\"location\":{\"path\":");
        t.add(escapedPath);
        t.add(",\"lines\":{\"begin\":");
        t.add(f.line);
        t.add("}}}");
        break;
      }
    }
  }
  t.flush();
}

}  // namespace

void appendFindings(std::string& out, FindingFormat format, std::string_view path,
                    std::string_view text, const std::vector<Finding>& findings,
                    std::size_t artifact) {
  appendFindingsTo(out, format, path, text, findings, artifact);
}

void appendFindings(PageText& out, FindingFormat format, std::string_view path,
                    std::string_view text, const std::vector<Finding>& findings,
                    std::size_t artifact) {
  appendFindingsTo(out, format, path, text, findings, artifact);
}

std::string findingsHead(FindingFormat format) {
  if (format == FindingFormat::Gitlab) return "[";
  if (format != FindingFormat::Sarif) return "";
  const auto rule = [](std::string_view id, std::string_view name, std::string_view what) {
    return "{\"id\":\"" + std::string(id) + "\",\"name\":\"" + std::string(name) +
           "\",\"shortDescription\":{\"text\":\"" + std::string(what) +
           "\"},\"defaultConfiguration\":{\"level\":\"warning\"}}";
  };
  return "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
         "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"recase\",\"version\":\"" +
         std::string(kVersion) + "\",\"rules\":[" +
         rule("keyword", "KeywordSpelling",
              "A keyword spelled otherwise than its entry in the keyword list") +
         "," +
         rule("identifier", "IdentifierSpelling",
              "An identifier spelled otherwise than its entry in the identifier list") +
         "]}},"
         // The program counts bytes; columns are code points where a line is UTF-8 and bytes
         // where it is not, and each fix's byteOffset and byteLength place its token exactly.
         "\"columnKind\":\"unicodeCodePoints\",\"results\":[";
}

bool findingsSeparated(FindingFormat format) {
  return format == FindingFormat::Sarif || format == FindingFormat::Gitlab;
}

std::string findingsTail(FindingFormat format, const std::vector<std::string>& paths) {
  if (format == FindingFormat::Gitlab) return "\n]\n";
  if (format != FindingFormat::Sarif) return "";
  std::string out = "\n],\"artifacts\":[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"location\":{\"uri\":";
    appendJsonString(out, uriOf(paths[i]));
    out += "}}";
  }
  return out + "]}]}\n";
}

}  // namespace recase
