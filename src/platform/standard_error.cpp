#include "platform/standard_error.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/descriptor_io.h"

namespace recase {

namespace {

std::atomic<bool> standardErrorGone{false};
std::atomic<LineEnd> messageLineEnd{LineEnd::CrLf};

}  // namespace

void setMessageLineEnd(LineEnd end) { messageLineEnd.store(end, std::memory_order_relaxed); }

void writeMessage(std::string_view line) {
  std::string text(line);
  text += messageLineEnd.load(std::memory_order_relaxed) == LineEnd::CrLf ? "\r\n" : "\n";
  writeStandardErrorBytes(text);  // one write, so that lines of threads do not mix
}

void writeStandardErrorBytes(std::string_view bytes) {
  if (standardErrorGone.load(std::memory_order_relaxed)) return;
  if (writeAll(STDERR_FILENO, bytes) == EPIPE) standardErrorGone.store(true);
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }
bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::string errorText(int error) {
  char text[256];
  // The GNU strerror_r gives a pointer to the text, which need not be `text`.
  return std::string(::strerror_r(error, text, sizeof text));
}

}  // namespace recase
