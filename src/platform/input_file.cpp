#include "platform/input_file.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/descriptor_io.h"
#include "platform/name_probes.h"
#include "platform/output_file.h"

namespace recase {
namespace {

constexpr std::size_t kFirstBytes = 16 * 1024;  // a buffer's size before the file goes on

}  // namespace

InputFile::InputFile(std::string_view name, TextMode mode, FailPlace place, std::size_t blockBytes)
    : mode_(mode),
      name_(name),
      place_(place),
      buffer_(std::min(blockBytes, kFirstBytes) + kReadableSlack),
      capacity_(std::min(blockBytes, kFirstBytes)),
      blockBytes_(blockBytes) {
  if (name.empty()) {
    fd_ = STDIN_FILENO;
    return;
  }
  fd_ = openForReading(name, place_);
  ownsFd_ = true;
}

InputFile::~InputFile() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::fill() {
  if (physicalEnd_) return false;
  if (begin_ == end_) {  // all taken: a whole block fits again
    begin_ = end_ = 0;
    stopKnown_ = {};
    noLineEndBefore_ = 0;
  }
  if (end_ == capacity_) {
    if (capacity_ < blockBytes_) {  // the file goes on: the buffer grows to its block
      capacity_ = std::min(2 * capacity_, blockBytes_);
      buffer_.resize(capacity_ + kReadableSlack);
    } else if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      for (std::size_t& known : stopKnown_) known = known > begin_ ? known - begin_ : 0;
      noLineEndBefore_ = noLineEndBefore_ > begin_ ? noLineEndBefore_ - begin_ : 0;
      end_ -= begin_;
      begin_ = 0;
    } else {
      capacity_ *= 2;  // one line fills the whole buffer
      buffer_.resize(capacity_ + kReadableSlack);
    }
  }
  if (flushBeforeWaiting_ != nullptr && !canReadWithoutWaiting()) flushBeforeWaiting_->flush();
  const ssize_t n = readSome(fd_, buffer_.data() + end_, capacity_ - end_);
  if (n < 0) failFile(FileOp::Read, name_, errno, place_);
  if (n == 0) {
    physicalEnd_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(n);
  return true;
}

bool InputFile::atEnd() {
  if (logicalEnd_) return true;
  if (begin_ == end_ && !fill()) return true;
  if (mode_ != TextMode::Unix && buffer_[begin_] == kCtrlZ) logicalEnd_ = true;
  return logicalEnd_;
}

std::size_t InputFile::nextByteFrom(int kind, char byte, std::size_t from) {
  std::size_t& known = stopKnown_[kind];
  if (known < from) known = from;
  if (known >= end_) return end_;  // none up to the end of the buffered bytes
  if (buffer_[known] == byte) return known;
  // No such byte lies between `from` and `known`: search on from there, once over each byte.
  const void* hit = std::memchr(buffer_.data() + known, byte, end_ - known);
  known = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_.data()) : end_;
  return known;
}

std::size_t InputFile::findLineStop() {
  std::size_t stop = nextByteFrom(kStopCr, '\r', begin_);
  if (mode_ != TextMode::Dos) stop = std::min(stop, nextByteFrom(kStopLf, '\n', begin_));
  if (mode_ != TextMode::Unix) stop = std::min(stop, nextByteFrom(kStopCtrlZ, kCtrlZ, begin_));
  return stop;
}

std::string_view InputFile::lineEndAt(std::size_t offset) {
  const char byte = buffer_[begin_ + offset];
  if (byte == kCtrlZ) {
    logicalEnd_ = true;
    return {};
  }
  if (byte == '\n') return {buffer_.data() + begin_ + offset, 1};
  // A CR: a LF right after it belongs to the line end, even when it comes in the next block.
  if (begin_ + offset + 1 == end_) fill();
  const bool withLf = begin_ + offset + 1 < end_ && buffer_[begin_ + offset + 1] == '\n';
  return {buffer_.data() + begin_ + offset, withLf ? 2u : 1u};
}

bool InputFile::nextLine(std::span<char>& line, std::string_view& lineEnd) {
  line = {};
  lineEnd = {};
  if (atEnd()) return false;
  for (;;) {
    const std::size_t stop = findLineStop();
    if (stop < end_) {
      const std::size_t length = stop - begin_;
      lineEnd = lineEndAt(length);
      line = {buffer_.data() + begin_, length};
      begin_ += length + lineEnd.size();
      return true;
    }
    if (!fill()) {
      line = {buffer_.data() + begin_, end_ - begin_};
      begin_ = end_;
      return true;  // an unfinished last line, not empty since atEnd() was false
    }
  }
}

std::size_t BlockReader::lastLineEnd() {
  const std::size_t from = std::max(begin_, noLineEndBefore_);
  // What follows the last line end holds none, but for the last byte: a CR there may yet be
  // joined by its LF, so it is searched again next time.
  noLineEndBefore_ = end_ > from ? end_ - 1 : from;
  if (end_ <= from) return begin_;
  const char* base = buffer_.data();
  std::size_t stop = begin_;
  // A CR followed by a buffered byte ends a line for good, together with a LF right after it.
  if (end_ - from >= 2) {
    if (const void* cr = ::memrchr(base + from, '\r', end_ - 1 - from)) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
      stop = at + (base[at + 1] == '\n' ? 2 : 1);
    }
  }
  // Outside DOS text a LF ends a line wherever it stands.
  if (mode_ != TextMode::Dos) {
    if (const void* lf = ::memrchr(base + from, '\n', end_ - from))
      stop = std::max(stop, static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1);
  }
  return stop;
}

void BlockReader::exchangeBuffer(std::vector<char>& other) {
  if (other.size() < buffer_.size()) other.resize(buffer_.size());
  std::memcpy(other.data(), buffer_.data() + begin_, end_ - begin_);
  for (std::size_t& known : stopKnown_) known = known > begin_ ? known - begin_ : 0;
  noLineEndBefore_ = noLineEndBefore_ > begin_ ? noLineEndBefore_ - begin_ : 0;
  end_ -= begin_;
  begin_ = 0;
  capacity_ = other.size() - kReadableSlack;
  buffer_.swap(other);
}

bool BlockReader::nextLines(std::span<char>& text, const std::array<bool, 256>* cutAfter) {
  text = {};
  if (atEnd()) return false;
  for (;;) {
    if (mode_ != TextMode::Unix) {
      const std::size_t ctrlZ = nextByteFrom(kStopCtrlZ, kCtrlZ, begin_);
      if (ctrlZ < end_) {  // the file ends there; the line before it may be unfinished
        text = {buffer_.data() + begin_, ctrlZ - begin_};
        begin_ = ctrlZ;
        logicalEnd_ = true;
        return true;  // not empty, since atEnd() was false
      }
    }
    std::size_t stop = lastLineEnd();
    if (stop == begin_ && cutAfter != nullptr && begin_ == 0 && end_ == capacity_ &&
        capacity_ >= blockBytes_) {
      // The buffer is full of one line: it goes in parts rather than growing the buffer.
      for (std::size_t at = end_; at > begin_ && stop == begin_; --at) {
        const char byte = buffer_[at - 1];
        if ((*cutAfter)[static_cast<unsigned char>(byte)] && byte != '\r' && byte != '\n' &&
            byte != kCtrlZ)
          stop = at;
      }
    }
    if (stop > begin_) {
      text = {buffer_.data() + begin_, stop - begin_};
      begin_ = stop;
      return true;
    }
    if (!fill()) {
      text = {buffer_.data() + begin_, end_ - begin_};
      begin_ = end_;
      return true;  // an unfinished last line, not empty since atEnd() was false
    }
  }
}

bool LineReader::takeLine(char* kept, std::size_t capacity, std::size_t& keptSize) {
  keptSize = 0;
  if (atEnd()) return false;
  for (;;) {
    const std::size_t stop = findLineStop();
    const std::size_t length = stop - begin_;
    const std::size_t keep = std::min(length, capacity - keptSize);
    if (keep > 0) std::memcpy(kept + keptSize, buffer_.data() + begin_, keep);
    keptSize += keep;
    begin_ += length;  // the bytes are copied or passed over, so the buffer never grows here
    if (stop < end_) {
      begin_ += lineEndAt(0).size();
      return true;
    }
    if (!fill()) return true;  // an unfinished last line
  }
}

bool InputFile::canReadWithoutWaiting() const {
  pollfd ready{fd_, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&ready, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    return n != 0;  // a failure is left for the read to report
  }
}

bool InputFile::readsRegularFile() const {
  struct stat status {};
  return ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
}

void InputFile::close() {
  if (ownsFd_ && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) failFile(FileOp::Close, name_, errno, place_);
  }
}

}  // namespace recase
