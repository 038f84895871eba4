// Times the language server on one document: the review after a whole-text change (conversion
// and findings, which every change pays), a one-character change, and the formatting request
// (one edit a respelled token). Prints the median of each in milliseconds.
//   lsp_format DICTIONARY.$$$ FILE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/compiled_dictionary.h"
#include "driver/language_server.h"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Takes its own copy, so sorting leaves the caller's samples in round order. There must be at
// least one sample. With the default 21 rounds it returns element 10, the true middle; with an
// even count it returns the upper of the two middle ones, as element 2 of 4.
double medianMs(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lsp_format DICTIONARY FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 21;
  // Binary mode keeps the line ends as they are in FILE, so the server gets the same bytes on
  // every platform.
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  recase::DictionaryLoad load = recase::readCompiledDictionary(argv[1], recase::TableForm::Packed);
  if (!load.refusal.empty()) {
    std::fprintf(stderr, "%s\n", load.refusal.c_str());
    return 1;
  }
  // The callback ignores its argument and hands out a pointer into `load`, which therefore has to
  // outlive the server.
  recase::LanguageServer server([&](const std::string&) {
    return recase::DictionaryChoice{&load.dictionary, "", recase::ScanMode::SingleByte};
  });
  // For the untimed setup messages only. `dump` throws on a string that is not valid UTF-8, so
  // FILE has to be UTF-8.
  const auto send = [&](const Json& message) { return server.receive(message.dump()); };
  // The protocol wants `initialize` before any document notification.
  send({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", Json::object()}});
  const std::string uri = "file:///bench.pas";
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/didOpen"},
        {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}});
  const Json whole = {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didChange"},
      {"params",
       {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", {{{"text", text}}}}}}};
  // Serialized once before the loop, so that the timings cover the server's parsing and work but
  // not the building of the message.
  const std::string wholeBody = whole.dump();
  const Json format = {{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "textDocument/formatting"},
                       {"params", {{"textDocument", {{"uri", uri}}}, {"options", Json::object()}}}};
  const std::string formatBody = format.dump();
  std::vector<double> changes, keys, formats;
  std::size_t edits = 0, bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    // Carries no range, so it replaces the whole text and drops the previous round's one-character
    // edit; edits do not pile up over the rounds.
    server.receive(wholeBody);
    changes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // One character put in at the middle line and taken out again.
    const Json key = {{"jsonrpc", "2.0"},
                      {"method", "textDocument/didChange"},
                      {"params",
                       {{"textDocument", {{"uri", uri}, {"version", 3}}},
                        {"contentChanges",
                         {{{"range",
                            {{"start", {{"line", 1000}, {"character", 0}}},
                             {"end", {{"line", 1000}, {"character", round % 2}}}}},
                           {"text", round % 2 ? "" : " "}}}}}}};
    // Even rounds send the empty range 0 to 0 with a space, an insertion; odd rounds send the
    // range 0 to 1 with no text, a deletion.
    const std::string keyBody = key.dump();
    start = Clock::now();
    server.receive(keyBody);
    keys.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    const std::vector<std::string> reply = server.receive(formatBody);
    formats.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // Parsed after the clock has been read. Each round overwrites both figures, so the last
    // round's are printed.
    edits = Json::parse(reply.at(0))["result"].size();
    bytes = reply.at(0).size();
  }
  std::printf("document %zu bytes, %zu edits (%zu bytes of response)\n", text.size(), edits, bytes);
  std::printf("whole-text change and review: %.2f ms\n", medianMs(changes));
  std::printf("one-character change and review: %.2f ms\n", medianMs(keys));
  std::printf("formatting request: %.2f ms\n", medianMs(formats));
  return 0;
}
