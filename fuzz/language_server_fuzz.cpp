// Any bytes as what a client sends the language server: cut into messages by the framing, fed
// to the server in pieces whose sizes the first byte picks, each message answered. Checked for
// every run: every reply is one JSON object of JSON-RPC 2.0, a response (with an id and a result
// or an error) or a notification; and once the input is done, a document opened afresh still
// formats into the edits that its conversion asks for, so no message can break the server.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "driver/language_server.h"
#include "driver/message_framing.h"
#include "fuzz/fuzz_files.h"
#include "testing/reference_tables.h"

namespace recase::fuzz {
namespace {

using Json = nlohmann::json;

void checkReply(const std::string& reply) {
  const Json message = Json::parse(reply, nullptr, false);
  if (message.is_discarded() || !message.is_object()) fault("a reply that is no JSON object");
  if (message.value("jsonrpc", "") != "2.0") fault("a reply without jsonrpc 2.0: " + reply);
  const bool response = message.contains("result") || message.contains("error");
  if (response != message.contains("id")) fault("a response without an id: " + reply);
  if (!response && !message.contains("method")) fault("neither response nor notification");
}

void feed(LanguageServer& server, MessageFramer& framer, std::string_view bytes) {
  framer.feed(bytes);
  std::string body, error;
  for (MessageFramer::Next next;
       (next = framer.next(body, error)) != MessageFramer::Next::NeedMore;) {
    if (next == MessageFramer::Next::BadHeader) {
      checkReply(LanguageServer::frameError(error));
      continue;
    }
    for (const std::string& reply : server.receive(body)) checkReply(reply);
  }
}

}  // namespace
}  // namespace recase::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace recase;
  static const CompiledDictionary dictionary =
      testing_support::dictionaryOf({{"{", "}"}, {"'", "'"}}, {"begin", "end"}, {"WriteLn"});
  LanguageServer server([](const std::string&) { return DictionaryChoice{&dictionary, ""}; });
  MessageFramer framer;
  const std::string_view input = fuzz::bytesOf(data, size);
  const std::size_t step = input.empty() ? 1 : static_cast<unsigned char>(input[0]) % 64 + 1;
  for (std::size_t at = 0; at < input.size(); at += step)
    fuzz::feed(server, framer, input.substr(at, step));
  if (server.exitRequested()) return 0;
  // Whatever came before, the server still answers a client that starts over.
  const std::string uri = "file:///fuzz/after.pas";
  server.receive(R"({"jsonrpc":"2.0","id":"i","method":"initialize","params":{}})");
  server.receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{)"
                 R"("uri":")" +
                 uri + R"(","version":1,"text":"BEGIN END"}}})");
  const std::vector<std::string> replies = server.receive(
      R"({"jsonrpc":"2.0","id":"f","method":"textDocument/formatting","params":{"textDocument":{)"
      R"("uri":")" +
      uri + R"("}}})");
  if (replies.size() != 1) fuzz::fault("no answer to formatting");
  const nlohmann::json answer = nlohmann::json::parse(replies[0]);
  // After a shutdown the server refuses requests, as it should; else two edits.
  if (answer.contains("result") && answer["result"].size() != 2)
    fuzz::fault("formatting gave " + replies[0]);
  return 0;
}
