// The language server: the editor's documents respelled on request, their findings shown as
// they change, over JSON-RPC as the language server protocol has it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/findings.h"
#include "convert/text_conversion.h"
#include "dictionary/compiled_dictionary.h"
#include "platform/exit_status.h"
#include "text/byte_class.h"

namespace recase {

// The dictionary for a document's path (its file: URI decoded; another URI as it is), or none
// with the one line that says why. A dictionary handed out must outlive the server.
struct DictionaryChoice {
  const CompiledDictionary* dictionary = nullptr;
  std::string refusal;
  ScanMode mode = ScanMode::SingleByte;  // one for each dictionary
};
using DictionaryChooser = std::function<DictionaryChoice(const std::string& path)>;

// Answers the messages of one client in their order. Documents are Unix text (their line ends
// are never changed), each converted with the dictionary that `choose` gives for its path, asked
// once a document. Each document is held whole; every request costs time linear in its
// document's size.
class LanguageServer {
 public:
  explicit LanguageServer(DictionaryChooser choose);
  ~LanguageServer();

  // The bodies to send for the message body `body`, in order: a response to a request (a
  // result, or an error for a body that is no JSON, no request, a request the server does not
  // know or whose parameters do not fit), and notifications such as the diagnostics of a
  // document that changed. Nothing here throws for any input.
  std::vector<std::string> receive(std::string_view body);
  // An error response, with no id, for a message whose frame could not be read.
  static std::string frameError(std::string_view why);

  bool exitRequested() const { return exit_; }
  // The process's exit status after "exit": 0 when "shutdown" came first, else 1.
  int exitStatus() const { return shutdown_ ? kStatusServerDone : kStatusServerCut; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool shutdown_ = false;
  bool exit_ = false;
};

// Serves the client on descriptors `in` and `out` until "exit" or the end of `in`; returns the
// exit status (1 at the end of the input without "shutdown" and "exit"). Failures to write end
// the server.
int serveLanguageServer(int in, int out, DictionaryChooser choose);

// The path of a document's URI: a file: URI's path with its %XX escapes decoded, any other URI
// as it is.
std::string pathOfUri(std::string_view uri);

}  // namespace recase
