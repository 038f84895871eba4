// Text files read by the line rules of their text mode, in large blocks: the control files line
// by line, the input of a conversion in runs of whole lines.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_text.h"
#include "platform/fatal.h"
#include "platform/text_mode.h"

namespace recase {

class OutputFile;

inline constexpr char kCtrlZ = '\x1A';

// A file open for reading by the line rules of its text mode: what the two readers below share.
// Every failure ends the run with the fatal report naming `place`.
class InputFile {
 public:
  static constexpr std::size_t kReadableSlack = 64;

  static constexpr std::size_t kBlockBytes = 256 * 1024;

  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // True at the physical end, and (but for Unix) when the next byte is 0x1A.
  bool atEnd();

  // Takes the next line whole, whatever its length. `line` points into the file's buffer and may
  // be changed in place (but for its CR, LF and 0x1A bytes, which must stay); both spans stay
  // valid until the next call. `lineEnd` lies in the buffer right after `line`, and at least
  // kReadableSlack bytes after the line's end may be read (their values are of no meaning).
  // `lineEnd` holds the bytes that ended the line (empty for a last line without one). False, with
  // both empty, at the end.
  bool nextLine(std::span<char>& line, std::string_view& lineEnd);

  // Closes the file (not standard input); a failure is fatal. The destructor closes silently.
  void close();

 protected:
  // Opens `name` for reading; an empty name is standard input. A missing file fails with code 2,
  // a missing directory on its path with 3, a directory with 5. Reads go `blockBytes` at a time.
  InputFile(std::string_view name, TextMode mode, FailPlace place, std::size_t blockBytes);

  bool fill();  // reads more bytes after the buffered ones; false at the physical end
  // The place of the first `byte` at or after `from` among the buffered bytes, or end_. Where
  // the last search of this kind found one, or found none up to, is kept in stopKnown_[kind],
  // so that a search passes over each buffered byte once.
  std::size_t nextByteFrom(int kind, char byte, std::size_t from);
  // The place of the first CR, LF or 0x1A at or after begin_ that ends a line in this file's
  // rules, or end_.
  std::size_t findLineStop();
  // The line end whose first byte lies `offset` bytes after the first unread one: "\r\n", "\r",
  // "\n" (its bytes in the buffer), or empty for a 0x1A (which ends the file). Reads on when a
  // CR is the last byte buffered; that may move the buffered bytes, never their offset. Takes no
  // byte.
  std::string_view lineEndAt(std::size_t offset);
  // True when a read would not wait: bytes or the end are there (always so for a regular
  // file); false while a pipe or terminal has nothing more yet.
  bool canReadWithoutWaiting() const;
  // True when the input is a regular file, false for a pipe, a terminal or a device.
  bool readsRegularFile() const;

  int fd_ = -1;
  bool ownsFd_ = false;
  bool physicalEnd_ = false;
  bool logicalEnd_ = false;  // a 0x1A was met (not in Unix text)
  TextMode mode_;
  std::string name_;  // for the failure line; empty for the standard stream
  FailPlace place_;
  static constexpr int kStopCr = 0, kStopLf = 1, kStopCtrlZ = 2;
  // capacity_ bytes for reading, then kReadableSlack more. It starts small, so that a short
  // file costs little, and grows to blockBytes_ as the file goes on, and further only for a line
  // that fills it.
  std::vector<char> buffer_;
  std::size_t capacity_;
  std::size_t blockBytes_;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // one past the last buffered byte
  std::array<std::size_t, 3> stopKnown_{};
  std::size_t noLineEndBefore_ = 0;  // BlockReader::lastLineEnd found none from begin_ up to here
  OutputFile* flushBeforeWaiting_ = nullptr;  // see BlockReader::flushBeforeWaiting
};

// A control file (configuration, help, list) read line by line into limited texts.
class LineReader final : public InputFile {
 public:
  // Control text unless `mode` says otherwise.
  LineReader(std::string_view name, FailPlace place, TextMode mode = TextMode::Control)
      : InputFile(name, mode, place, kBlockBytes) {}

  // Reads one line into a limited text: its first Capacity bytes; the rest of the line is
  // skipped without being held, however long it is. Past the end it gives an empty text.
  template <std::size_t Capacity>
  void readLine(ByteText<Capacity>& text) {
    std::array<char, Capacity> kept;
    std::size_t keptSize = 0;
    takeLine(kept.data(), Capacity, keptSize);
    text.assign(std::string_view(kept.data(), keptSize));
  }

 private:
  // Takes the next line, copying its first `capacity` bytes to `kept`; the rest is passed over.
  // False at the end.
  bool takeLine(char* kept, std::size_t capacity, std::size_t& keptSize);
};

// The input of a conversion, taken in runs of whole lines (or a line at a time by nextLine) from
// a buffer that the pipeline may take over.
class BlockReader final : public InputFile {
 public:
  BlockReader(std::string_view name, TextMode mode, FailPlace place,
              std::size_t blockBytes = kBlockBytes)
      : InputFile(name, mode, place, blockBytes) {}

  // Takes every whole line that is buffered, at least one, each with its line end: the bytes from
  // the next unread one to a place where a line ends by this file's rules and the next read
  // cannot change that (a CR LF is never split). The last line of the file comes without a line
  // end when it has none; in DOS and Control text a 0x1A ends the file. `text` may be changed in
  // place but for its CR and LF bytes and stays valid until the next call; kReadableSlack bytes
  // after it may be read (their values are of no meaning). False, with `text` empty, at the end.
  // With `cutAfter`, a line that does not fit the buffer is given in parts instead of being held
  // whole: a part ends after a byte that the table allows (CR, LF and 0x1A never end a part).
  bool nextLines(std::span<char>& text, const std::array<bool, 256>* cutAfter = nullptr);

  // Gives away the buffer, which holds the text that nextLines gave last (it stays valid there),
  // in exchange for `other`, whose bytes are of no meaning: the bytes not taken yet are copied
  // into it, and it grows to the buffer's size. So the text need not be copied to be kept.
  void exchangeBuffer(std::vector<char>& other);

  using InputFile::canReadWithoutWaiting;
  using InputFile::readsRegularFile;

  // From now on, before a read that would wait for more input (from a pipe or a terminal),
  // what `output` has buffered is written out. `output` must outlive the reads.
  void flushBeforeWaiting(OutputFile& output) { flushBeforeWaiting_ = &output; }

 private:
  // One past the last place in the buffered bytes from begin_ on where a line ends for good, or
  // begin_ when there is none yet. The bytes searched without finding one are not searched again.
  std::size_t lastLineEnd();
};

}  // namespace recase
