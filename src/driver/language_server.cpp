/*
 * Runs a language server on two descriptors: serveLanguageServer cuts the input into messages, and
 * LanguageServer::receive turns each into the bodies to send back, in order. The state between
 * messages is the open documents, each with its text, its respeller and the findings of its last
 * review. Findings hold byte offsets into the text, so a changed text must be reviewed again
 * before diagnostics, edits or code actions read them. Positions are converted between bytes and
 * the client's units, which initialize settles before other methods are let through. Failures are
 * thrown and become error responses in receive, for requests only.
 */
#include "driver/language_server.h"

#include <algorithm>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>

#include "driver/finding_formats.h"
#include "driver/message_framing.h"
#include "driver/runs.h"
#include "platform/descriptor_io.h"
#include "platform/resource_limits.h"
#include "text/utf8.h"

namespace recase {
namespace {

using Json = nlohmann::json;

// JSON-RPC's error codes, and those of the language server protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;
// For a well-formed request that cannot be carried out, such as formatting a document that has a
// refusal.
constexpr int kRequestFailed = -32803;

// A failure of a request, answered as an error response.
struct RequestError {
  int code;
  std::string message;
};

// Some calls are made outside the try block of receive or in its handlers, where an exception
// would leave receive. The -1 writes the message on one line.
std::string dumped(const Json& message) {
  // Text that is no UTF-8 is replaced rather than thrown on.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The id is null where the request's own could not be read.
Json errorResponse(const Json& id, int code, std::string_view message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// How positions count characters: in UTF-16 code units (the protocol's default) or in bytes
// (UTF-8, where the client offers it). A byte that is no part of valid UTF-8 is one unit.
struct Units {
  bool utf16 = true;
  // The bytes and units of the character at text[i].
  std::pair<std::size_t, std::size_t> at(std::string_view text, std::size_t i) const {
    // A length of 0 marks a byte outside valid UTF-8; counting it as one byte keeps the loops that
    // step by this result moving. In UTF-16 a four-byte sequence is a surrogate pair: "é" and an
    // emoji take 6 bytes, and 1 + 2 = 3 units.
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) return {1, 1};
    if (!utf16) return {length, length};
    return {length, length == 4 ? 2 : 1};
  }
  // `from` must be the start of a character. A `to` inside a character counts that character
  // whole.
  std::size_t between(std::string_view text, std::size_t from, std::size_t to) const {
    std::size_t units = 0;
    while (from < to) {
      const auto [bytes, count] = at(text, from);
      from += bytes;
      units += count;
    }
    return units;
  }
};

bool isLineEnd(std::string_view text, std::size_t i) { return text[i] == '\n' || text[i] == '\r'; }
// CR LF is one line end and a lone CR is one too: in "a\r\nb" the end at 1 leads to 3.
std::size_t afterLineEnd(std::string_view text, std::size_t i) {
  return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
}

// The byte offset of the position (line, character): a character past its line's end is the
// line's end, a line past the last is the text's end, as the protocol asks.
std::size_t offsetOf(std::string_view text, const Json& position, Units units) {
  const auto line = position.at("line").get<std::size_t>();
  const auto character = position.at("character").get<std::size_t>();
  std::size_t at = 0;
  for (std::size_t l = 0; l < line; ++l) {
    while (at < text.size() && !isLineEnd(text, at)) ++at;
    if (at == text.size()) return at;
    at = afterLineEnd(text, at);
  }
  // Whole characters are stepped over, so a position between the halves of a surrogate pair lands
  // after the character, and an edit never splits its bytes.
  for (std::size_t counted = 0; counted < character && at < text.size() && !isLineEnd(text, at);) {
    const auto [bytes, count] = units.at(text, at);
    at += bytes;
    counted += count;
  }
  return at;
}

// A token's place: its line, and the characters from the line's start to its first character
// and to past its last, in the client's units.
struct Place {
  std::size_t line = 0, start = 0, end = 0;
};

// One line number serves both ends, since a token does not run over a line end.
void appendRange(std::string& out, const Place& place) {
  const std::string line = std::to_string(place.line);
  out += R"({"start":{"line":)" + line + R"(,"character":)" + std::to_string(place.start) +
         R"(},"end":{"line":)" + line + R"(,"character":)" + std::to_string(place.end) + "}}";
}

// What converts the documents of one dictionary.
struct Respeller {
  Respeller(const CompiledDictionary& dictionary, ScanMode mode)
      : converter(dictionary, mode, TextMode::Unix), finder(dictionary, mode, TextMode::Unix) {}
  TextConverter converter;
  FindingFinder finder;
};

struct Document {
  // Borrowed from State::respellers, where the unique_ptr keeps the address fixed while the map
  // grows.
  const Respeller* respeller = nullptr;  // none when no dictionary takes the document
  std::string text;
  Json version;
  // Valid only for `text` as review last saw it.
  std::vector<Finding> findings;
  std::string refusal;        // why the document is not respelled; empty when it is
  // Kept apart from `refusal`, which review clears on each run, while the choice is made only at
  // opening.
  std::string choiceRefusal;  // why no dictionary takes it
};

}  // namespace

struct LanguageServer::State {
  explicit State(DictionaryChooser chooser) : choose(std::move(chooser)) {}

  DictionaryChooser choose;
  // One respeller a dictionary, built when a document first needs it and not erased, so the
  // pointers in the documents stay good. The key is the dictionary's address, so a dictionary must
  // stay in place as long as the server lives.
  std::map<const CompiledDictionary*, std::unique_ptr<Respeller>> respellers;
  Units units;
  bool initialized = false;
  std::map<std::string, Document> documents;

  // The dictionary of a document just opened, or its refusal.
  void chooseFor(const std::string& uri, Document& document) {
    const DictionaryChoice choice = choose(pathOfUri(uri));
    document.respeller = nullptr;
    document.choiceRefusal = choice.refusal;
    if (choice.dictionary == nullptr) return;
    std::unique_ptr<Respeller>& respeller = respellers[choice.dictionary];
    if (!respeller) respeller = std::make_unique<Respeller>(*choice.dictionary, choice.mode);
    document.respeller = respeller.get();
  }

  // The findings of the document, or its refusal.
  void review(Document& document) const {
    // Afterwards a document has either a refusal and no findings, or no refusal and the findings
    // of its current text. The methods below rely on this and test only the refusal.
    document.findings.clear();
    document.refusal.clear();
    if (document.respeller == nullptr) {
      document.refusal =
          document.choiceRefusal.empty() ? "no dictionary takes this file" : document.choiceRefusal;
      return;
    }
    if (document.text.find('\0') != std::string::npos) {
      document.refusal = "a binary file (it holds a NUL byte); not respelled";
      return;
    }
    const AllocationFailuresThrow throwHere;
    try {
      // The converter gets a copy, with 64 bytes of room counted in the capacity, because the
      // finder needs the unconverted text to compare with. The result is a view, so `bytes` and
      // `grown` must live until find returns.
      std::vector<char> bytes(document.text.size() + 64);
      std::copy(document.text.begin(), document.text.end(), bytes.begin());
      std::string grown;
      const std::string_view converted = document.respeller->converter.convert(
          {bytes.data(), document.text.size()}, bytes.size(), grown);
      document.findings = document.respeller->finder.find(document.text, converted);
    } catch (const std::bad_alloc&) {
      document.findings.clear();
      document.refusal = "too large for the memory there is; not respelled";
    }
  }

  // The places of the findings, in the client's units; a line's findings are counted from the
  // one before on the same line, so a long line costs its length once.
  std::vector<Place> places(const Document& document) const {
    std::vector<Place> out;
    out.reserve(document.findings.size());
    // No line starts at npos, so the first finding always begins a new count. In "é IF X" with
    // UTF-16 units, IF at byte 3 gets 2 to 4; the count goes on from byte 5, and X at byte 6 gets
    // 5 to 6.
    std::size_t lineStart = std::string::npos, counted = 0, countedTo = 0;
    for (const Finding& f : document.findings) {
      if (f.lineStart != lineStart) {
        lineStart = countedTo = f.lineStart;
        counted = 0;
      }
      // This needs the findings in ascending order without overlap: were an offset before
      // countedTo, nothing would be added and the place would be wrong.
      counted += units.between(document.text, countedTo, f.offset);
      const std::size_t length = units.between(document.text, f.offset, f.offset + f.found.size());
      // Findings count lines from 1, the protocol from 0.
      out.push_back({f.line - 1, counted, counted + length});
      counted += length;
      countedTo = f.offset + f.found.size();
    }
    return out;
  }

  // The diagnostics notification, written out here: a large document has thousands, which the
  // JSON library would build as objects first.
  std::string diagnostics(const std::string& uri, const Document& document) const {
    std::string out =
        R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)";
    appendJsonString(out, uri);
    // Left out when the client gave no version.
    if (!document.version.is_null()) out += ",\"version\":" + dumped(document.version);
    out += ",\"diagnostics\":[";
    bool first = true;
    // A refusal is shown as an error on an empty range at the start of the document, so the user
    // sees why nothing is respelled.
    if (!document.refusal.empty()) {
      out += R"({"range":)";
      appendRange(out, {0, 0, 0});
      out += R"(,"severity":1,"source":"recase","message":)";
      appendJsonString(out, document.refusal);
      out += '}';
      first = false;
    }
    const std::vector<Place> at = places(document);
    for (std::size_t i = 0; i < at.size(); ++i) {
      const Finding& f = document.findings[i];
      out += first ? "" : ",";
      first = false;
      out += R"({"range":)";
      appendRange(out, at[i]);
      out += R"(,"severity":2,"source":"recase","code":")";
      out += f.list == FindingList::Keyword ? "keyword" : "identifier";
      out += R"(","message":)";
      appendJsonString(out, "'" + f.found + "' is spelled '" + f.spelling + "'");
      out += '}';
    }
    return out + "]}}";
  }

  // The reference holds until the document is erased, as a std::map does not move its entries.
  Document& documentOf(const Json& params) {
    const auto uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = documents.find(uri);
    if (found == documents.end()) throw RequestError{kInvalidParams, "no open document " + uri};
    return found->second;
  }

  // The edits of the findings whose tokens begin in [from, to), one a token, as a JSON array.
  std::string edits(const Document& document, std::size_t from, std::size_t to) const {
    // An empty array would tell the client that nothing needs respelling, so a refusal is an error
    // instead.
    if (!document.refusal.empty()) throw RequestError{kRequestFailed, document.refusal};
    std::string out = "[";
    // All places are worked out, even for a small range, since each is counted from the one
    // before.
    const std::vector<Place> at = places(document);
    for (std::size_t i = 0; i < at.size(); ++i) {
      const Finding& f = document.findings[i];
      if (f.offset < from || f.offset >= to) continue;
      if (out.size() > 1) out += ',';
      out += R"({"range":)";
      appendRange(out, at[i]);
      out += R"(,"newText":)";
      appendJsonString(out, f.spelling);
      out += '}';
    }
    return out + "]";
  }

  Json initialize(const Json& params) {
    // UTF-8 positions where the client offers them, else the protocol's UTF-16.
    units.utf16 = true;
    // A "capabilities" that is no object makes value() throw, which happens before `initialized`
    // is set, so the client may try again.
    if (params.is_object() && params.contains("capabilities")) {
      const Json& general = params["capabilities"].value("general", Json::object());
      if (general.is_object() && general.contains("positionEncodings") &&
          general["positionEncodings"].is_array()) {
        for (const Json& encoding : general["positionEncodings"])
          if (encoding == "utf-8") units.utf16 = false;
      }
    }
    initialized = true;
    // Sync kind 2 means incremental changes, the form that change() applies; formatting and code
    // actions rely on the text it keeps.
    return {{"capabilities",
             {{"positionEncoding", units.utf16 ? "utf-16" : "utf-8"},
              {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
              {"documentFormattingProvider", true},
              {"documentRangeFormattingProvider", true},
              {"codeActionProvider", {{"codeActionKinds", {"quickfix", "source.fixAll"}}}}}},
            {"serverInfo", {{"name", "recase"}, {"version", std::string(kVersion)}}}};
  }

  void change(Document& document, const Json& changes) {
    // Each range refers to the text that the change before it left, so the offsets must be worked
    // out one change at a time and in order.
    for (const Json& change : changes) {
      const auto text = change.at("text").get<std::string>();
      if (!change.contains("range")) {
        document.text = text;
        continue;
      }
      const Json& range = change.at("range");
      const std::size_t from = offsetOf(document.text, range.at("start"), units);
      // An end before its start would make the length wrap around; with from 5 and end 3, `to`
      // becomes 5 and the text is inserted there.
      const std::size_t to = std::max(from, offsetOf(document.text, range.at("end"), units));
      document.text.replace(from, to - from, text);
    }
  }

  std::string codeActions(const std::string& uri, const Document& document,
                          const Json& range) const {
    // Read before the refusal is looked at, so a malformed range is an error for a refused
    // document too.
    const std::size_t from = offsetOf(document.text, range.at("start"), units);
    const std::size_t to = offsetOf(document.text, range.at("end"), units);
    if (!document.refusal.empty()) return "[]";
    std::string out = "[";
    const std::vector<Place> at = places(document);
    // The opening of the edit that the actions share; each one adds its array of edits and closes
    // the braces.
    std::string changesOf = R"("edit":{"changes":{)";
    appendJsonString(changesOf, uri);
    changesOf += ':';
    for (std::size_t i = 0; i < at.size(); ++i) {
      // Both ends count as touching: for a token from byte 5 to 8, a cursor at 5 or 8 gets the
      // action, one at 4 or 9 does not.
      const Finding& f = document.findings[i];
      // A token that the range touches, or that holds an empty range.
      if (f.offset + f.found.size() < from || f.offset > to) continue;
      if (out.size() > 1) out += ',';
      out += R"({"title":)";
      appendJsonString(out, "Respell '" + f.found + "' as '" + f.spelling + "'");
      out += R"(,"kind":"quickfix",)" + changesOf + R"([{"range":)";
      appendRange(out, at[i]);
      out += R"(,"newText":)";
      appendJsonString(out, f.spelling);
      out += "}]}}}";
    }
    // Covers the whole document, and is offered even where the range touches no token.
    if (!at.empty()) {
      if (out.size() > 1) out += ',';
      out += R"({"title":"Respell all )" + std::to_string(at.size()) +
             R"( tokens","kind":"source.fixAll",)" + changesOf +
             edits(document, 0, std::string::npos) + "}}}";
    }
    return out + "]";
  }
};

LanguageServer::LanguageServer(DictionaryChooser choose)
    : state_(std::make_unique<State>(std::move(choose))) {}

LanguageServer::~LanguageServer() = default;

std::string LanguageServer::frameError(std::string_view why) {
  return dumped(errorResponse(nullptr, kParseError, why));
}

std::vector<std::string> LanguageServer::receive(std::string_view body) {
  std::vector<std::string> out;
  // With exceptions turned off, a bad text gives a discarded value, tested next.
  const Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    out.push_back(dumped(errorResponse(nullptr, kParseError, "the message is no JSON")));
    return out;
  }
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    // A response from the client (to a request this server never makes) is passed over.
    if (message.is_object() && message.contains("id") &&
        (message.contains("result") || message.contains("error")))
      return out;
    const Json id = message.is_object() ? message.value("id", Json()) : Json();
    out.push_back(dumped(errorResponse(id, kInvalidRequest, "no request or notification")));
    return out;
  }
  const auto method = message["method"].get<std::string>();
  // A message without an id is a notification and gets no response, not even for an error. An id
  // of null still makes a request, which the type check below refuses.
  const bool request = message.contains("id");
  const Json id = request ? message["id"] : Json();
  const Json params = message.value("params", Json::object());
  State& s = *state_;
  try {
    if (request && !id.is_string() && !id.is_number_integer())
      throw RequestError{kInvalidRequest, "an id is a number or a string"};
    // Comes before the checks on shutdown and initialize, so that "exit" works in any state.
    if (method == "exit") {
      exit_ = true;
      return out;
    }
    if (shutdown_ && request) throw RequestError{kInvalidRequest, "the server is shut down"};
    if (!s.initialized && method != "initialize") {
      if (request) throw RequestError{kServerNotInitialized, "initialize comes first"};
      return out;
    }
    // Stays "null" for "shutdown", whose response carries no data.
    std::string result = "null";  // the result as JSON text
    if (method == "initialize") {
      result = dumped(s.initialize(params));
    } else if (method == "shutdown") {
      shutdown_ = true;
    } else if (method == "textDocument/didOpen") {
      const Json& item = params.at("textDocument");
      const auto uri = item.at("uri").get<std::string>();
      Document& document = s.documents[uri];
      document.text = item.at("text").get<std::string>();
      document.version = item.value("version", Json());
      // The choice must come before the review, which reads the respeller.
      s.chooseFor(uri, document);
      s.review(document);
      out.push_back(s.diagnostics(uri, document));
    } else if (method == "textDocument/didChange") {
      Document& document = s.documentOf(params);
      s.change(document, params.at("contentChanges"));
      document.version = params.at("textDocument").value("version", Json());
      s.review(document);
      // The const operator[] needs keys that exist; documentOf has already read both with at().
      out.push_back(s.diagnostics(params["textDocument"]["uri"].get<std::string>(), document));
    } else if (method == "textDocument/didClose") {
      const auto uri = params.at("textDocument").at("uri").get<std::string>();
      s.documents.erase(uri);
      // A blank document has neither refusal nor findings, so the empty list clears what the
      // client still shows.
      out.push_back(s.diagnostics(uri, Document{}));
    } else if (method == "textDocument/formatting") {
      // With npos as the end, no token is left out.
      result = s.edits(s.documentOf(params), 0, std::string::npos);
    } else if (method == "textDocument/rangeFormatting") {
      const Document& document = s.documentOf(params);
      const Json& range = params.at("range");
      result = s.edits(document, offsetOf(document.text, range.at("start"), s.units),
                       offsetOf(document.text, range.at("end"), s.units));
    } else if (method == "textDocument/codeAction") {
      result = s.codeActions(params.at("textDocument").at("uri").get<std::string>(),
                             s.documentOf(params), params.at("range"));
    } else if (request) {
      throw RequestError{kMethodNotFound, "no method " + method};
    }
    // Notifications the server does not know (such as "initialized" and "$/" ones) need nothing.
    if (request)
      out.push_back(R"({"jsonrpc":"2.0","id":)" + dumped(id) + R"(,"result":)" + result + "}");
  } catch (const RequestError& error) {
    if (request) out.push_back(dumped(errorResponse(id, error.code, error.message)));
  } catch (const Json::exception& error) {
    // A parameter missing or of another type.
    if (request) out.push_back(dumped(errorResponse(id, kInvalidParams, error.what())));
  }
  return out;
}

std::string pathOfUri(std::string_view uri) {
  // Another scheme's URI is handed on as it stands, escapes included.
  if (!uri.starts_with("file://")) return std::string(uri);
  std::string_view rest = uri.substr(7);
  // "file://host/path": the path from its first "/".
  rest.remove_prefix(std::min(rest.find('/'), rest.size()));
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const auto hex = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
    };
    // A "%" without two hex digits after it stays as it is, so "%zz" is kept. "%C3%A9" becomes the
    // two bytes of "é", the first as 12 * 16 + 3 = 195.
    if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      path += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

int serveLanguageServer(int in, int out, DictionaryChooser choose) {
  LanguageServer server(std::move(choose));
  MessageFramer framer;
  // A block may hold part of a message or several, so the framer keeps what is left between reads.
  std::vector<char> block(1 << 16);
  const auto send = [out](const std::string& body) {
    return writeAll(out, framedMessage(body)) == 0;
  };
  for (;;) {
    const ssize_t n = readSome(in, block.data(), block.size());
    if (n <= 0) return kStatusServerCut;  // the client went away without "exit"
    framer.feed({block.data(), static_cast<std::size_t>(n)});
    // All complete messages are answered before the next read, which could otherwise block while
    // the client waits for a reply.
    std::string body, error;
    for (MessageFramer::Next next;
         (next = framer.next(body, error)) != MessageFramer::Next::NeedMore;) {
      std::vector<std::string> replies;
      if (next == MessageFramer::Next::BadHeader) {
        replies.push_back(LanguageServer::frameError(error));
      } else {
        replies = server.receive(body);
      }
      for (const std::string& reply : replies)
        if (!send(reply)) return kStatusServerCut;
      // Tested after each message, so what follows "exit" in the same block is not handled.
      if (server.exitRequested()) return server.exitStatus();
    }
  }
}

}  // namespace recase
