/*
 * Hands message bodies straight to a LanguageServer, with no framing or descriptors, and checks
 * the JSON it gives back. The fixture holds two small dictionaries, chosen by the end of the path,
 * and helpers that wrap a message as a request or a notification. A test calls start first,
 * because requests are refused before "initialize", then opens a document and checks its
 * diagnostics or asks for edits. applied puts such edits into a text, so that results compare as
 * plain strings.
 */
#include "driver/language_server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/random_text.h"
#include "testing/reference_tables.h"

namespace recase {
namespace {

using Json = nlohmann::json;
using testing_support::dictionaryOf;

class LanguageServerTest : public testing::Test {
 protected:
  LanguageServerTest()
      : dictionary_(dictionaryOf({{"{", "}"}, {"'", "'"}}, {"begin", "end"}, {"WriteLn"})),
        sql_(dictionaryOf({{"--", ""}}, {"SELECT"}, {})),
        server_([this](const std::string& path) -> DictionaryChoice {
          if (path.ends_with(".pas")) return {&dictionary_, ""};
          if (path.ends_with(".sql")) return {&sql_, ""};
          return {nullptr, "no dictionary for " + path};
        }) {}

  std::vector<Json> send(const Json& message) { return sendText(message.dump()); }
  // Takes raw bytes, for bodies that dump would not write, such as cut JSON or invalid UTF-8. A
  // reply that is no JSON makes parse throw, which fails the test.
  std::vector<Json> sendText(const std::string& body) {
    std::vector<Json> replies;
    for (const std::string& reply : server_.receive(body)) replies.push_back(Json::parse(reply));
    return replies;
  }
  Json request(const std::string& method, const Json& params) {
    const std::vector<Json> replies =
        send({{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", params}});
    EXPECT_EQ(replies.size(), 1u) << method;
    return replies.empty() ? Json() : replies.back();
  }
  std::vector<Json> notify(const std::string& method, const Json& params) {
    return send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // Must come before the other requests. Where the client offers no encodings, the server has to
  // settle on utf-16, the protocol's default.
  void start(bool utf8 = false) {
    Json capabilities = Json::object();
    if (utf8) capabilities["general"] = {{"positionEncodings", {"utf-16", "utf-8"}}};
    const Json reply = request("initialize", {{"capabilities", capabilities}});
    EXPECT_EQ(reply["result"]["capabilities"]["positionEncoding"], utf8 ? "utf-8" : "utf-16");
    notify("initialized", Json::object());
  }
  Json open(const std::string& text, const std::string& uri = kUri) {
    const std::vector<Json> out =
        notify("textDocument/didOpen",
               {{"textDocument",
                 {{"uri", uri}, {"languageId", "pascal"}, {"version", 1}, {"text", text}}}});
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? Json() : out[0];
  }
  Json format() {
    return request("textDocument/formatting",
                   {{"textDocument", {{"uri", kUri}}}, {"options", {{"tabSize", 2}}}})["result"];
  }

  static constexpr const char* kUri = "file:///p/a.pas";
  // Declared before server_ and so destroyed after it: the chooser hands the server pointers to
  // them, and they must outlive it.
  CompiledDictionary dictionary_, sql_;
  LanguageServer server_;
  int id_ = 0;
};

Json range(int l1, int c1, int l2, int c2) {
  return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}

// The text with the edits put in, from the last to the first (they do not overlap), positions
// counted in UTF-16 units or bytes.
std::string applied(std::string text, const Json& edits, bool utf16) {
  std::vector<std::pair<std::size_t, Json>> placed;
  for (const Json& edit : edits) {
    // Turns a line and character into a byte offset: first over whole lines, with CR LF taken as
    // one line end, then over characters, whose length comes from the UTF-8 lead byte. In UTF-16
    // units a four-byte emoji adds 4 to `at` but 2 to `c`; a shorter character adds 1.
    const auto offset = [&](const Json& p) {
      std::size_t at = 0;
      for (int l = 0; l < p["line"].get<int>(); ++l) {
        at = text.find_first_of("\r\n", at);
        at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
      }
      for (int c = 0; c < p["character"].get<int>();) {
        const auto b = static_cast<unsigned char>(text[at]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        at += length;
        c += utf16 ? (length == 4 ? 2 : 1) : length;
      }
      return at;
    };
    placed.emplace_back(offset(edit["range"]["start"]), edit);
    // A respelling here changes case and not length, so the range must have as many bytes as the
    // new text. The replace below relies on it when it cuts spelling.size() bytes.
    EXPECT_EQ(offset(edit["range"]["end"]) - placed.back().first,
              edit["newText"].get<std::string>().size());
  }
  std::sort(placed.begin(), placed.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [at, edit] : placed) {
    const std::string spelling = edit["newText"];
    text.replace(at, spelling.size(), spelling);
  }
  return text;
}

TEST_F(LanguageServerTest, FormatsWithOneEditAToken) {
  start();
  // An emoji before the token: two UTF-16 units, four bytes.
  const std::string text = "BEGIN\r\n  { END }\n\xF0\x9F\x98\x80 writeln('END'); End\r";
  const Json diagnostics = open(text);
  EXPECT_EQ(diagnostics["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(diagnostics["params"]["diagnostics"].size(), 3u);
  EXPECT_EQ(diagnostics["params"]["diagnostics"][1]["range"], range(2, 3, 2, 10));
  const Json edits = format();
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0], Json({{"range", range(0, 0, 0, 5)}, {"newText", "begin"}}));
  EXPECT_EQ(edits[2]["range"], range(2, 19, 2, 22));
  EXPECT_EQ(applied(text, edits, true),
            "begin\r\n  { END }\n\xF0\x9F\x98\x80 WriteLn('END'); end\r");
  // Only the tokens that begin in the range.
  const Json some = request("textDocument/rangeFormatting",
                            {{"textDocument", {{"uri", kUri}}}, {"range", range(2, 4, 9, 0)}});
  ASSERT_EQ(some["result"].size(), 1u);
  EXPECT_EQ(some["result"][0]["newText"], "end");
}

TEST_F(LanguageServerTest, CountsBytesWhereTheClientOffersUtf8) {
  start(true);
  const std::string text = "\xF0\x9F\x98\x80 END";
  open(text);
  const Json edits = format();
  ASSERT_EQ(edits.size(), 1u);
  // Four bytes of emoji and one space put END at 5; in UTF-16 units it would be at 3.
  EXPECT_EQ(edits[0]["range"], range(0, 5, 0, 8));
  EXPECT_EQ(applied(text, edits, false), "\xF0\x9F\x98\x80 end");
}

TEST_F(LanguageServerTest, ChangesFullAndIncremental) {
  start();
  open("BEGIN\nx\n");
  // "x" becomes "é END", then the whole text is replaced.
  std::vector<Json> out =
      notify("textDocument/didChange",
             {{"textDocument", {{"uri", kUri}, {"version", 2}}},
              {"contentChanges", {{{"range", range(1, 0, 1, 1)}, {"text", "\xC3\xA9 END"}}}}});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["params"]["version"], 2);
  EXPECT_EQ(out[0]["params"]["diagnostics"].size(), 2u);
  // The é is two bytes but one UTF-16 unit, and a space follows it, so END starts at 2.
  EXPECT_EQ(out[0]["params"]["diagnostics"][1]["range"], range(1, 2, 1, 5));
  EXPECT_EQ(applied("BEGIN\n\xC3\xA9 END\n", format(), true), "begin\n\xC3\xA9 end\n");
  // A range past the end of a line or of the text clamps to it.
  notify("textDocument/didChange",
         {{"textDocument", {{"uri", kUri}, {"version", 3}}},
          {"contentChanges", {{{"range", range(0, 99, 7, 0)}, {"text", " WRITELN"}}}}});
  EXPECT_EQ(applied("BEGIN WRITELN", format(), true), "begin WriteLn");
  notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 4}}},
                                    {"contentChanges", {{{"text", "end"}}}}});
  EXPECT_EQ(format(), Json::array());
  out = notify("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}});
  ASSERT_EQ(out.size(), 1u);
  // The empty list clears the findings the client still shows. The server then no longer knows the
  // document, so a request that names it has bad parameters.
  EXPECT_EQ(out[0]["params"]["diagnostics"], Json::array());
  EXPECT_EQ(
      request("textDocument/formatting", {{"textDocument", {{"uri", kUri}}}})["error"]["code"],
      -32602);
}

TEST_F(LanguageServerTest, CodeActionsRespellOneOrAll) {
  start();
  open("BEGIN END");
  // The range is empty, a cursor inside END, which covers 6 to 9. That is enough for an action on
  // this token, even though the request's context carries no diagnostics.
  const Json actions =
      request("textDocument/codeAction", {{"textDocument", {{"uri", kUri}}},
                                          {"range", range(0, 7, 0, 7)},
                                          {"context", {{"diagnostics", Json::array()}}}})["result"];
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0]["title"], "Respell 'END' as 'end'");
  EXPECT_EQ(actions[0]["edit"]["changes"][kUri].size(), 1u);
  EXPECT_EQ(actions[1]["kind"], "source.fixAll");
  EXPECT_EQ(applied("BEGIN END", actions[1]["edit"]["changes"][kUri], true), "begin end");
}

TEST_F(LanguageServerTest, EachDocumentTakesTheDictionaryOfItsName) {
  start();
  // `end` is a word of the other dictionary only, and the second select stands after the opener
  // "--", so one finding is left.
  const Json sql = open("select end -- select", "file:///p/q%20r.sql");
  ASSERT_EQ(sql["params"]["diagnostics"].size(), 1u);
  EXPECT_EQ(sql["params"]["diagnostics"][0]["message"], "'select' is spelled 'SELECT'");
  const Json none = open("BEGIN", "untitled:Untitled-1");
  ASSERT_EQ(none["params"]["diagnostics"].size(), 1u);
  EXPECT_EQ(none["params"]["diagnostics"][0]["message"], "no dictionary for untitled:Untitled-1");
  EXPECT_EQ(pathOfUri("file:///p/q%20r%2Fs.sql"), "/p/q r/s.sql");
  EXPECT_EQ(pathOfUri("file://host/p/%zz%4"), "/p/%zz%4");
}

TEST_F(LanguageServerTest, ARefusedDocumentGetsADiagnostic) {
  start();
  // The length is given so that the NUL is kept; it is what gets the text refused as binary.
  const Json diagnostics = open(std::string("BEGIN\0", 6));
  ASSERT_EQ(diagnostics["params"]["diagnostics"].size(), 1u);
  EXPECT_EQ(diagnostics["params"]["diagnostics"][0]["severity"], 1);
  EXPECT_NE(diagnostics["params"]["diagnostics"][0]["message"].get<std::string>().find("binary"),
            std::string::npos);
  // The document is open but cannot be converted, so the request fails with another code than the
  // -32602 of a closed document.
  EXPECT_EQ(
      request("textDocument/formatting", {{"textDocument", {{"uri", kUri}}}})["error"]["code"],
      -32803);
}

TEST_F(LanguageServerTest, MalformedMessagesGetErrorsAndTheServerGoesOn) {
  struct Case {
    std::string body;
    int code;  // 0: no answer
  };
  const std::vector<Case> beforeStart = {
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"textDocument/formatting\"}", -32002},
      {"{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\"}", 0},
  };
  for (const Case& c : beforeStart) {
    const std::vector<Json> out = sendText(c.body);
    ASSERT_EQ(out.size(), c.code == 0 ? 0u : 1u) << c.body;
    if (c.code != 0) {
      EXPECT_EQ(out[0]["error"]["code"], c.code) << c.body;
    }
  }
  start();
  // -32700 answers what is no JSON, -32600 JSON that is no request, -32601 an unknown method and
  // -32602 parameters that do not fit. A notification, having no id, gets no answer even when it
  // is faulty. These bodies also show that a missing "jsonrpc" member is let pass.
  const std::vector<Case> cases = {
      {"", -32700},
      {"{\"id\":1,", -32700},
      {"\"\xFF\"", -32700},
      {"[1,2]", -32600},
      {"{\"id\":3}", -32600},
      {"{\"id\":[1],\"method\":\"shutdown\"}", -32600},
      {"{\"id\":4,\"method\":\"no/such\"}", -32601},
      {"{\"method\":\"no/such\"}", 0},
      {"{\"id\":5,\"method\":\"textDocument/formatting\",\"params\":{\"textDocument\":7}}", -32602},
      {"{\"id\":6,\"method\":\"textDocument/formatting\",\"params\":[]}", -32602},
      {"{\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":1}}}", 0},
      {"{\"method\":\"textDocument/didChange\",\"params\":{}}", 0},
      {"{\"id\":7,\"method\":\"textDocument/rangeFormatting\",\"params\":{\"textDocument\":{"
       "\"uri\":\"x\"},\"range\":{\"start\":{\"line\":-1,\"character\":0}}}}",
       -32602},
      {"{\"id\":8,\"result\":null}", 0},  // a response, to no request of the server's
  };
  for (const Case& c : cases) {
    const std::vector<Json> out = sendText(c.body);
    ASSERT_EQ(out.size(), c.code == 0 ? 0u : 1u) << c.body;
    if (c.code != 0) {
      EXPECT_EQ(out[0]["error"]["code"], c.code) << c.body;
    }
  }
  // Random bytes and random cuts of real messages.
  testing_support::RandomText random(7);
  const std::string real =
      "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"textDocument/didChange\",\"params\":{"
      "\"textDocument\":{\"uri\":\"file:///p/a.pas\",\"version\":2},\"contentChanges\":[{"
      "\"range\":{\"start\":{\"line\":0,\"character\":2},\"end\":{\"line\":0,\"character\":1}},"
      "\"text\":\"END\"}]}}";
  open("BEGIN");
  for (int round = 0; round < 2000; ++round) {
    std::string body = real.substr(0, random.pick(real.size()));
    body += random.text("{}[]\":,0-9 truefalsn\\u", 20);
    // The replies are left unread: what counts is that receive returns for whatever it is fed.
    server_.receive(body);
    server_.receive(random.text("{}[]\":,01ab\x80\xFF", 40));
  }
  // Opened afresh, since a round may have changed the text; the one finding then shows that the
  // server still works.
  open("BEGIN");
  EXPECT_EQ(format().size(), 1u);
  EXPECT_EQ(request("shutdown", nullptr)["result"], nullptr);
  // After "shutdown" even a request that fits is refused. "exit" is still taken, and the status is
  // 0 because "shutdown" came first.
  EXPECT_EQ(
      request("textDocument/formatting", {{"textDocument", {{"uri", kUri}}}})["error"]["code"],
      -32600);
  EXPECT_FALSE(server_.exitRequested());
  notify("exit", nullptr);
  EXPECT_TRUE(server_.exitRequested());
  EXPECT_EQ(server_.exitStatus(), 0);
}

}  // namespace
}  // namespace recase
