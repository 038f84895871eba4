#include "convert/run_pipeline.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/off_on.h"
#include "platform/cpu_count.h"
#include "text/byte_scan.h"

namespace recase {
namespace {

// Four workers convert faster than the blocks can be written one after another; more only contend
// for the lock and wake one another.
constexpr std::size_t kMaxWorkers = 4;
constexpr std::size_t kPiece = kRunBlockBytes;  // the size of the pieces a long run is cut into
// The main thread's share: an input is converted on the main thread alone up to here; threads
// pay only for a larger one.
constexpr std::size_t kMainThreadShare = 1024 * 1024;
// A run with no place to cut it for this long after a piece's size is converted in place.
constexpr std::size_t kLongestPiece = 4 * kPiece;

constexpr std::size_t kNoCut = static_cast<std::size_t>(-1);

// The end of the piece of the run `text` that begins at `from`: all the rest when it is at most
// two pieces long, else the first place from kPiece bytes on after which a line may be cut, or
// kNoCut when there is none within kLongestPiece bytes.
std::size_t pieceEnd(std::span<const char> text, std::size_t from, const RunConverter& converter) {
  if (text.size() - from <= 2 * kPiece) return text.size();
  std::size_t to = from + kPiece;
  while (to < text.size() && to - from < kLongestPiece && !converter.canCutAfter(text[to - 1]))
    ++to;
  return converter.canCutAfter(text[to - 1]) ? to : kNoCut;
}

// Writes a converted piece: in DOS text a LF after each CR that ends a line alone (`loneCr`:
// there may be one).
void writePiece(OutputFile& output, std::string_view text, TextMode textMode, bool loneCr = true) {
  if (textMode == TextMode::Unix || !loneCr) {
    output.write(text);
    return;
  }
  std::size_t from = 0;
  for (std::size_t cr = findLoneCr(text, 0); cr != std::string_view::npos;
       cr = findLoneCr(text, cr + 1)) {
    output.write(text.substr(from, cr + 1 - from));
    output.write("\n");
    from = cr + 1;
  }
  output.write(text.substr(from));
}

bool isBlankOrLineEnd(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// Writes the converted pieces of a text in order. With guards, each piece comes with its
// original bytes and the tokens whose guard depends on the text after it (GuardPass::Open),
// which are held back with the rest of the piece from the first of them on until the text after
// them decides.
class PieceWriter {
 public:
  PieceWriter(OutputFile& output, TextMode textMode, const GuardPass* guards)
      : output_(output), textMode_(textMode), guards_(guards) {}

  const GuardPass* guards() const { return guards_; }

  void write(std::string_view converted, bool loneCr) {
    writePiece(output_, converted, textMode_, loneCr);
  }
  // `before`: the (up to two) bytes of the text before the piece.
  void write(std::span<char> converted, std::string_view original, bool loneCr,
             const std::vector<GuardPass::OpenToken>& open, std::string_view before) {
    const std::string_view piece(converted.data(), converted.size());
    if (!tail_.empty()) {
      // The piece's bytes up to its first that is no blank, the identifier run there and two
      // more decide what the held tokens wait for, unless they reach its end.
      std::size_t n = 0;
      while (n < piece.size() && isBlankOrLineEnd(piece[n])) ++n;
      while (n < piece.size() && isIdentByte(piece[n])) ++n;
      n = std::min(n + 2, piece.size());
      if (!decideTail(tail_ + std::string(piece.substr(0, n)), n == piece.size())) {
        for (const GuardPass::OpenToken& token : open)
          tailOpen_.push_back({token.begin + tail_.size(), token.end + tail_.size()});
        tail_ += piece;
        tailOriginal_ += original;
        return;
      }
      write(tail_, true);
      tail_.clear();
      tailOriginal_.clear();
    }
    if (open.empty()) {
      write(piece, loneCr);
      return;
    }
    const std::size_t first = open.front().begin;
    write(piece.substr(0, first), loneCr);
    const std::string joined = std::string(before) + std::string(original.substr(0, first));
    tailBefore_ = joined.substr(joined.size() - std::min<std::size_t>(2, joined.size()));
    tail_ = piece.substr(first);
    tailOriginal_ = original.substr(first);
    tailOpen_.clear();
    for (const GuardPass::OpenToken& token : open)
      tailOpen_.push_back({token.begin - first, token.end - first});
  }
  // The text ends: what is held back is decided and written.
  void finish() {
    if (tail_.empty()) return;
    decideTail(tail_, false);
    write(tail_, true);
    tail_.clear();
  }

 private:
  // Decides the held tokens in `context`, the held text and what follows it (`more`: the text
  // may go on after it); true when none is left open.
  bool decideTail(const std::string& context, bool more) {
    std::vector<GuardPass::OpenToken> open;
    for (const GuardPass::OpenToken& token : tailOpen_) {
      switch (guards_->decide(context, token.begin, token.end, tailBefore_, more)) {
        case GuardPass::Verdict::Holds:
          break;
        case GuardPass::Verdict::Fails:
          std::copy(tailOriginal_.begin() + static_cast<std::ptrdiff_t>(token.begin),
                    tailOriginal_.begin() + static_cast<std::ptrdiff_t>(token.end),
                    tail_.begin() + static_cast<std::ptrdiff_t>(token.begin));
          break;
        case GuardPass::Verdict::Open:
          open.push_back(token);
          break;
      }
    }
    tailOpen_ = std::move(open);
    return tailOpen_.empty();
  }

  OutputFile& output_;
  TextMode textMode_;
  const GuardPass* guards_;
  std::string tail_, tailOriginal_, tailBefore_;
  std::vector<GuardPass::OpenToken> tailOpen_;
};

// The (up to two) bytes before `at` in `text`, after `earlier`, those before `text`.
std::string bytesBefore(std::string_view earlier, std::string_view text, std::size_t at) {
  if (at >= 2) return std::string(text.substr(at - 2, 2));
  const std::string joined = std::string(earlier) + std::string(text.substr(0, at));
  return joined.substr(joined.size() - std::min<std::size_t>(2, joined.size()));
}

// The converters read the pieces' slack: a whole window of masks and a whole word of a token
// are read in place up to a piece's end.
static_assert(InputFile::kReadableSlack + 1 >= WindowClassifier::kReadBytes,
              "windows are classified in place");
static_assert(InputFile::kReadableSlack >= kMaxIdentBytes, "tokens are looked up in place");

// The lines of `text` (whole lines, but for the first, which may be the rest of one, and the
// input's last) converted in place by `lines` from `from` on, up to the line before which
// `stop(place, state there)` is true; returns that place (the size when there is none).
template <class Stop>
std::size_t convertLinesFrom(LineConverter& lines, std::span<char> text, std::size_t readable,
                             const LineConverter::KindState& from, bool unixLines, Stop stop) {
  lines.resume(from);
  const std::string_view bytes(text.data(), text.size());
  for (std::size_t start = 0; start < text.size();) {
    // Found 16 bytes at a time: byte by byte, the search took half the time of a piece
    // converted by lines.
    std::size_t end = unixLines ? findEither(bytes, start, '\r', '\n') : bytes.find('\r', start);
    if (end == std::string_view::npos) end = text.size();
    lines.convertLine(text.subspan(start, end - start), readable - start);
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
    if (start < text.size() && stop(start, lines.kindState())) return start;
  }
  return text.size();
}

// A line's start where a conversion by lines is in code text, in a mode (whether each pair
// nests): from there on, a conversion in the same state goes alike.
struct LineMeeting {
  std::size_t at = 0;
  std::array<bool, kMaxCommentPairs + 1> nests{};
};

// A piece's course through a nesting region of one pair, by that pair's markers alone, as if
// the piece began inside it: reach[k - 1] is the place after the end marker where the depth
// first falls by k, and `change` the depth's change over the whole piece.
struct DeepCourse {
  int pair = 0;  // 0: not made
  std::vector<std::size_t> reach;
  int change = 0;
};

// What the conversion of a text by blocks that check the region kinds carries from piece to
// piece besides the region state, in the input's order: whether each pair nests (the mode
// directives met) and the depth of a nesting region. A piece where the check found a place is
// converted again from its original bytes by the line converter, from the state at its start.
// A nesting region deeper than 1, which the blocks cannot carry, is passed over by its markers
// alone up to where its depth is 1 again, and the blocks go on from there. Used by one thread at
// a time, but for its const members.
class KindsInOrder {
 public:
  KindsInOrder(const CompiledDictionary& dictionary, TextMode textMode)
      : dictionary_(dictionary),
        lines_(dictionary, ScanMode::SingleByte),
        table_(lines_.comments()),
        unixLines_(textMode == TextMode::Unix),
        nests_(lines_.kindState().nests) {
    for (int k = 1; k <= table_.count; ++k)
      if (table_.pairs[k].kind == PairKind::Word) wordPair_ = k;
  }

  const CompiledDictionary& dictionary() const { return dictionary_; }
  bool unixLines() const { return unixLines_; }
  const std::array<bool, kMaxCommentPairs + 1>& nests() const { return nests_; }
  // True when the text goes on inside a nesting region deeper than the blocks can carry.
  bool deep() const { return depth_ > 1; }

  // The course of `text` through a region of the nesting pair `pair`; the places where the
  // depth falls are kept up to `most` of them.
  void courseOf(std::span<const char> text, int pair, DeepCourse& course, std::size_t most) const {
    // Inside a word region, the nesting region open in it.
    const CommentPair& marks =
        table_
            .pairs[pair >= RunConverter::kInWordRegion ? pair - RunConverter::kInWordRegion : pair];
    const std::string_view start = marks.start.view(), end = marks.end.view();
    const std::string_view rest(text.data(), text.size());
    course.pair = pair;
    course.reach.clear();
    int change = 0;
    for (std::size_t at = 0; at < rest.size();) {
      at = findEither(rest, at, start[0], end[0]);
      if (at == std::string_view::npos) break;
      if (rest.substr(at).starts_with(end)) {
        at += end.size();
        if (--change < 0 && static_cast<std::size_t>(-change) > course.reach.size() &&
            course.reach.size() < most)
          course.reach.push_back(at);
      } else if (rest.substr(at).starts_with(start)) {
        at += start.size();
        ++change;
      } else {
        ++at;
      }
    }
    course.change = change;
  }
  // In a deep region of pair `state`, along `course` (made for that pair, and complete or
  // reaching depth 1): the place after the end marker that leaves it at depth 1, or npos when
  // the text stays deeper.
  std::size_t passDeep(const DeepCourse& course) {
    const auto fall = static_cast<std::size_t>(depth_ - 1);
    if (fall <= course.reach.size()) {
      depth_ = 1;
      return course.reach[fall - 1];
    }
    depth_ += course.change;
    return std::string_view::npos;
  }
  // Whether `course` tells where the deep region of pair `state` goes in its piece.
  bool guides(const DeepCourse& course, int state, std::size_t most) const {
    return course.pair == state &&
           (course.reach.size() < most || static_cast<std::size_t>(depth_ - 1) <= most);
  }
  // The blocks' conversion of a piece stands; it met `facts` and ended in `state`.
  int take(const RunConverter::KindFacts& facts, int state) {
    depth_ = state != 0 ? 1 : 0;
    if (facts.directive < 0) return state;
    const ModeDirective& directive = table_.directives[static_cast<std::size_t>(facts.directive)];
    for (int k = 1; k <= table_.count; ++k)
      if (table_.pairs[k].kind == PairKind::Nesting)
        nests_[static_cast<std::size_t>(k)] = directive.nests;
    return state;
  }
  // A conversion by lines of a piece stands; it ended in `after`.
  int take(const LineConverter::KindState& after) {
    nests_ = after.nests;
    depth_ = after.depth;
    return after.inner != 0 ? RunConverter::kInWordRegion + after.inner : after.state;
  }
  // The state at the start of a piece from `state` on, for a line converter.
  LineConverter::KindState stateAt(int state) const {
    if (state >= RunConverter::kInWordRegion)
      return {wordPair_, std::max(depth_, 1), nests_, state - RunConverter::kInWordRegion};
    return {state, state != 0 ? std::max(depth_, 1) : 0, nests_};
  }
  // Converts `text` by lines from region state `state` on, and returns the state at its end.
  int convertByLines(std::span<char> text, std::size_t readable, int state) {
    convertLinesFrom(lines_, text, readable, stateAt(state), unixLines_,
                     [](std::size_t, const LineConverter::KindState&) { return false; });
    return take(lines_.kindState());
  }
  // As convertByLines, where `converted` is the text converted by lines from another state,
  // which was in code text at `meetings`: from the first of these where this conversion is in
  // code text in the same mode on, it is taken, ending in `end`; `met` is that place (else the
  // size).
  int convertByLinesMeeting(std::span<char> text, std::size_t readable, int state,
                            std::span<const char> converted,
                            const std::vector<LineMeeting>& meetings,
                            const LineConverter::KindState& end, std::size_t& met) {
    std::size_t next = 0;
    met = convertLinesFrom(lines_, text, readable, stateAt(state), unixLines_,
                           [&](std::size_t at, const LineConverter::KindState& here) {
                             while (next < meetings.size() && meetings[next].at < at) ++next;
                             return next < meetings.size() && meetings[next].at == at &&
                                    here.state == 0 && here.nests == meetings[next].nests;
                           });
    if (met == text.size()) return take(lines_.kindState());
    std::copy(converted.begin() + static_cast<std::ptrdiff_t>(met), converted.end(),
              text.begin() + static_cast<std::ptrdiff_t>(met));
    return take(end);
  }
  // Converts `text` in place from `state` on (not deep), by blocks where that stands, else by
  // lines.
  int convert(const RunConverter& converter, std::span<char> text, std::size_t readable,
              int state) {
    saved_.assign(text.begin(), text.end());
    RunConverter::KindFacts facts;
    const int after = converter.convert(text, readable, state, &facts);
    if (!facts.diverged) return take(facts, after);
    std::copy(saved_.begin(), saved_.end(), text.begin());
    return convertByLines(text, readable, state);
  }
  // As convert, where the text may begin in a deep region.
  int convertAny(const RunConverter& converter, std::span<char> text, std::size_t readable,
                 int state) {
    if (!deep()) return convert(converter, text, readable, state);
    DeepCourse course;
    courseOf(text, state, course, static_cast<std::size_t>(depth_ - 1));
    const std::size_t from = passDeep(course);
    if (from == std::string_view::npos) return state;
    return convert(converter, text.subspan(from), readable - from, state);
  }
  // Keeps the piece's original bytes, which its repair may change, until restore.
  void save(std::span<const char> text) { saved_.assign(text.begin(), text.end()); }
  void restore(std::span<char> text) const {
    std::copy(saved_.begin(), saved_.end(), text.begin());
  }

 private:
  const CompiledDictionary& dictionary_;
  LineConverter lines_;
  const CommentTable table_;  // in the dictionary's order, as the converters' states number it
  bool unixLines_;
  std::array<bool, kMaxCommentPairs + 1> nests_;
  int depth_ = 0;
  int wordPair_ = 0;  // the table's word pair (the blocks take one at most), or 0
  std::vector<char> saved_;
};

struct Block;

// A queue of at most a given number of blocks, taken in one allocation when it is made: passing
// the blocks along then allocates and frees nothing (a deque takes and frees a node every 64).
class BlockQueue {
 public:
  explicit BlockQueue(std::size_t capacity) : slots_(capacity) {}
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  Block* front() const { return slots_[first_]; }
  Block* at(std::size_t k) const { return slots_[(first_ + k) % slots_.size()]; }
  void push_back(Block* block) {
    slots_[(first_ + count_) % slots_.size()] = block;
    ++count_;
  }
  void pop_front() {
    first_ = (first_ + 1) % slots_.size();
    --count_;
  }
  void push_front(Block* block) {
    first_ = (first_ + slots_.size() - 1) % slots_.size();
    slots_[first_] = block;
    ++count_;
  }

 private:
  std::vector<Block*> slots_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

// A piece of a run, taken out of the input's buffer.
struct Block {
  std::vector<char> bytes;  // the piece from `offset` on, then bytes that may be read past it
  KeptBytes kept;           // what the off and on markers keep of the piece
  std::size_t offset = 0;
  std::size_t size = 0;
  std::vector<char> out;  // the piece converted, then bytes that may be read past it
  // Converted by a worker as if it began in code text, with the first places where a region
  // began on the way and the state it ended in.
  bool assumedCode = false;
  std::vector<std::size_t> entries;
  int assumedEnd = 0;
  RunConverter::KindFacts facts;  // what that conversion met, where the blocks check the kinds
  // Where the blocks check the kinds. Made when the text before was inside a deep nesting
  // region as the block was taken: its course through that region (the block is not converted
  // when it cannot leave it: `skipped`). Where the blocks' check found a place: `out` converted
  // by lines instead, from code text with `nestsAssumed`, ending in `linesEnd`.
  DeepCourse course;
  bool skipped = false;
  bool byLines = false;
  std::array<bool, kMaxCommentPairs + 1> nestsAssumed{};
  LineConverter::KindState linesEnd;
  std::vector<LineMeeting> meetings;  // the first places of that conversion in code text
  // With guards: the bytes before the block and the tokens of its conversion by the worker
  // whose guard depends on the text after it.
  std::string before;
  std::vector<GuardPass::OpenToken> open;
  bool written = false;       // repaired (as converted from its real state at its start), written
  char* converted = nullptr;  // once repaired: `out`, or the piece in `bytes` where it was redone
  bool loneCr = false;        // in DOS text, a CR that ends a line alone, written with a LF

  std::span<char> text() { return {bytes.data() + offset, size}; }
  std::size_t readable() const { return bytes.size() - offset; }
};

// Threads that convert blocks given in the input's order and write them. The workers convert
// each block as if it began in code text; in the input's order one of them at a time then repairs
// what that got wrong, from the real state after the block before, and writes the block: the
// worker that converts the next block to be written writes it, and then every block after it that
// is converted. So the thread that reads the input does not also write, the copies into and out of
// the program overlap, and no thread is woken to write (with a thread of its own for the writing,
// the 214 MB file took 3 to 10 % longer and 2 to 4 % more CPU seconds on all CPUs); a block is
// mostly written by the worker that converted it, from its own cache.
//
// Why the repair is short and right: the conversion goes forward only, and what it does at a
// place depends on the state there and the bytes from there on, which neither pass has changed
// yet (tokens are respelled behind the scan). So once the pass from the real state begins a
// region at a place where the pass assuming code text began one too, both are in the same state
// at the same place and go alike to the block's end: the repair stops there and copies only what
// it converted before. A block whose real state is code text needs no repair at all; one that
// begins inside a region meets the other pass at the first region that both begin after that
// region's end, mostly a line or two on. When they never meet within the entries recorded (a
// block of regions that end nowhere, or more than kEntries regions before the meeting), the
// repair converts the whole block, so each block is converted at most twice.
class Pipeline {
 public:
  static constexpr std::size_t kEntries = 256;
  static constexpr std::size_t kCourse = 64;  // the depths a deep region's course is kept for

  // A thread that the system cannot start (its limit of threads or of memory) means fewer
  // workers; started() is false when not even one could start.
  // At most `capacity` blocks are submitted and not yet written at any time.
  Pipeline(const RunConverter& converter, PieceWriter& writer, TextMode textMode, ScanMode mode,
           std::size_t workers, std::size_t capacity, int state, KindsInOrder* kinds)
      : converter_(converter),
        kinds_(kinds),
        writer_(writer),
        guards_(writer.guards()),
        mode_(mode),
        textMode_(textMode),
        unconverted_(capacity),
        inOrder_(capacity),
        state_(state) {
    noteKinds();
    threads_.reserve(workers);
    try {
      for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
    }
  }
  bool started() const { return !threads_.empty(); }
  ~Pipeline() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void submit(Block* block) {
    {
      const std::lock_guard lock(mutex_);
      block->assumedCode = block->written = false;
      unconverted_.push_back(block);
      inOrder_.push_back(block);
    }
    work_.notify_one();
  }
  bool isWritten(const Block* block) {
    const std::lock_guard lock(mutex_);
    return block->written;
  }
  void waitFor(const Block* block) {
    std::unique_lock lock(mutex_);
    awaited_ = block;
    written_.wait(lock, [block] { return block->written; });
    awaited_ = nullptr;
  }
  // The state after every block submitted; all of them must be written. The output is then the
  // caller's again.
  int state() {
    const std::lock_guard lock(mutex_);
    return state_;
  }
  void setState(int state) {
    const std::lock_guard lock(mutex_);
    state_ = state;
    noteKinds();
  }

 private:
  // Each thread is woken only for what it waits for: the workers for work, the main thread for
  // the block it waits for.
  // The blocks' buffers are sized where they are handed out, so the workers allocate nothing.
  void work() {
    std::optional<LineConverter> lines;  // by the kinds, made when first needed
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stopping_ || !unconverted_.empty(); });
      if (unconverted_.empty()) return;  // stopping, with nothing left to do
      Block* block = unconverted_.front();
      unconverted_.pop_front();
      const int deepPair = deepPair_;
      block->nestsAssumed = nests_;
      lock.unlock();
      const std::span<char> text = block->text();
      block->course.pair = 0;
      block->skipped = block->byLines = false;
      if (deepPair != 0) {  // mostly the block lies in the region too, and needs no conversion
        kinds_->courseOf(text, deepPair, block->course, kCourse);
        block->skipped = block->course.reach.empty();
      }
      if (!block->skipped) {
        std::copy(text.begin(), text.end(), block->out.begin());
        block->assumedEnd =
            converter_.convertAssumingCode({block->out.data(), text.size()}, block->out.size(),
                                           block->entries, kEntries, &block->facts);
      }
      if (!block->skipped && kinds_ != nullptr && block->facts.diverged) {
        // As the block's repair will mostly find it: from code text, in the mode of the blocks
        // written so far.
        if (!lines) lines.emplace(kinds_->dictionary(), ScanMode::SingleByte);
        std::copy(text.begin(), text.end(), block->out.begin());
        block->meetings.clear();
        convertLinesFrom(*lines, {block->out.data(), text.size()}, block->out.size(),
                         {0, 0, block->nestsAssumed}, kinds_->unixLines(),
                         [&](std::size_t at, const LineConverter::KindState& here) {
                           if (here.state == 0 && block->meetings.size() < kEntries)
                             block->meetings.push_back({at, here.nests});
                           return false;
                         });
        block->linesEnd = lines->kindState();
        block->byLines = true;
      }
      if (guards_ != nullptr) {
        block->open.clear();
        if (!block->skipped)
          guards_->applyToPiece({block->out.data(), text.size()}, {text.data(), text.size()}, mode_,
                                block->before, true, text.size(), block->open);
      }
      block->loneCr = textMode_ == TextMode::Dos &&
                      findLoneCr({text.data(), text.size()}, 0) != std::string_view::npos;
      lock.lock();
      block->assumedCode = true;
      // Writes the blocks that are next in order and converted, unless another worker does.
      while (!writing_ && !inOrder_.empty() && inOrder_.front()->assumedCode) {
        if (inOrder_.front()->skipped && !kinds_->deep()) {
          convertSkipped();
          break;
        }
        Block* next = inOrder_.front();
        inOrder_.pop_front();
        writing_ = true;
        const int state = state_;
        lock.unlock();
        std::size_t redone = 0;
        const int after = repair(*next, state, redone);
        write(*next, redone);
        lock.lock();
        writing_ = false;
        state_ = after;
        noteKinds();
        next->written = true;
        if (next == awaited_) written_.notify_one();
      }
    }
  }

  // Makes the block what its conversion from its real state `state` gives, and returns the
  // state at its end; the block's `converted` points at it.
  int repair(Block& block, int state, std::size_t& redone) {
    block.converted = block.out.data();
    redone = 0;
    if (kinds_ == nullptr) {
      if (state != 0) keepOriginal(block);
      return converter_.repairFromState({block.out.data(), block.size}, block.text(),
                                        block.readable(), state, block.entries, block.assumedEnd,
                                        nullptr, &redone);
    }
    if (block.byLines && !kinds_->deep() && state == 0 && kinds_->nests() == block.nestsAssumed)
      return kinds_->take(block.linesEnd);
    // Else the block's text is converted in place, from its start up to `redone`.
    block.converted = block.text().data();
    redone = block.size;
    if (kinds_->deep()) {
      // A block taken before the text was known to be in the region has no course through it
      // yet: made here, it spares the conversion of a block that stays in the region (on all
      // CPUs, the 13 to 16 such blocks of the Free Pascal sources cost 3 to 4 ms converted).
      if (block.course.pair != state) kinds_->courseOf(block.text(), state, block.course, kCourse);
      if (!kinds_->guides(block.course, state, kCourse)) {
        keepOriginal(block);
        return kinds_->convertAny(converter_, block.text(), block.readable(), state);
      }
      const std::size_t from = kinds_->passDeep(block.course);
      if (from == std::string_view::npos) {
        redone = 0;  // the block is all in the region, as it was
        return state;
      }
      keepOriginal(block);
      return kinds_->convert(converter_, block.text().subspan(from), block.readable() - from,
                             state);
    }
    // A block taken as lying in a deep region is converted before it is repaired, when it does
    // not (convertSkipped).
    if (block.byLines || block.facts.diverged || state != 0) keepOriginal(block);
    if (block.byLines)
      return kinds_->convertByLinesMeeting(block.text(), block.readable(), state,
                                           {block.out.data(), block.size}, block.meetings,
                                           block.linesEnd, redone);
    if (!block.facts.diverged) {
      // The original bytes, for the conversion by lines where the repair finds a place: with
      // guards they are kept already.
      if (state != 0 && guards_ == nullptr) kinds_->save(block.text());
      RunConverter::KindFacts facts = block.facts;
      const int after =
          converter_.repairFromState({block.out.data(), block.size}, block.text(), block.readable(),
                                     state, block.entries, block.assumedEnd, &facts, &redone);
      if (!facts.diverged) {
        block.converted = block.out.data();
        return kinds_->take(facts, after);
      }
      redone = block.size;
      if (state != 0 && guards_ == nullptr) kinds_->restore(block.text());
      if (state != 0 && guards_ != nullptr)
        std::copy_n(original_.begin(), block.size, block.text().begin());
      return kinds_->convertByLines(block.text(), block.readable(), state);
    }
    return kinds_->convertAny(converter_, block.text(), block.readable(), state);
  }

  // With guards: the block's original bytes, kept before its repair converts its text in place.
  void keepOriginal(Block& block) {
    if (guards_ != nullptr) original_.assign(block.text().begin(), block.text().end());
  }

  // Writes the block once repaired: with guards, those of the tokens up to `redone`, which the
  // worker's conversion did not give, are applied first.
  void write(Block& block, std::size_t redone) {
    if (!block.kept.empty()) block.kept.restore({block.converted, block.size});
    if (guards_ == nullptr) {
      writer_.write({block.converted, block.size}, block.loneCr);
      return;
    }
    const std::span<char> converted(block.converted, block.size);
    // Without a repair the text is as it was.
    const std::string_view original = redone > 0
                                          ? std::string_view(original_.data(), block.size)
                                          : std::string_view(block.text().data(), block.size);
    std::vector<GuardPass::OpenToken> open;
    if (redone > 0)
      guards_->applyToPiece(converted, original, mode_, block.before, true, redone, open);
    for (const GuardPass::OpenToken& token : block.open)
      if (token.begin >= redone) open.push_back(token);
    writer_.write(converted, original, block.loneCr, open, block.before);
  }

  // The deep region ended before the blocks that were taken as lying in it: the workers convert
  // them after all, before any other (under the lock, with no block being written).
  void convertSkipped() {
    for (std::size_t k = inOrder_.size(); k-- > 0;) {
      Block* block = inOrder_.at(k);
      if (!block->assumedCode || !block->skipped) continue;
      block->assumedCode = false;
      unconverted_.push_front(block);
    }
    work_.notify_all();
  }
  // What the workers take from the blocks written so far (under the lock): the pair of the deep
  // nesting region the text is in (0: none), and whether each pair nests.
  void noteKinds() {
    if (kinds_ == nullptr) return;
    deepPair_ = kinds_->deep() ? state_ : 0;
    nests_ = kinds_->nests();
  }

  const RunConverter& converter_;
  KindsInOrder* kinds_;
  int deepPair_ = 0;
  PieceWriter& writer_;
  const GuardPass* guards_;
  // With guards: the original bytes of the block being repaired and written, where its repair
  // converts its text in place (one block at a time is).
  std::vector<char> original_;
  ScanMode mode_;
  std::array<bool, kMaxCommentPairs + 1> nests_{};
  TextMode textMode_;
  std::mutex mutex_;
  std::condition_variable work_, written_;
  BlockQueue unconverted_;          // waiting for a worker
  BlockQueue inOrder_;              // waiting to be repaired, in the input's order
  const Block* awaited_ = nullptr;  // the block this thread waits for
  int state_;                       // the state after the blocks repaired
  bool writing_ = false;            // a worker repairs and writes a block
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

void convertRuns(BlockReader& input, OutputFile& output, const RunConverter& converter,
                 TextMode textMode, const CompiledDictionary* byKinds, const GuardPass* guards,
                 ScanMode mode) {
  PieceWriter writer(output, textMode, guards);
  std::string before;    // with guards: the last two bytes of the text taken so far
  std::string original;  // with guards: a piece converted on the main thread, as it was
  std::optional<KindsInOrder> kinds;
  if (byKinds != nullptr) kinds.emplace(*byKinds, textMode);
  const std::size_t cores = usableCpuCount();
  const std::size_t workerCount = std::min(kMaxWorkers, cores > 1 ? cores - 1 : 0);
  const std::size_t maxInFlight = 2 * workerCount + 2;
  // Declared before the pipeline, so that the blocks outlive the threads that use them.
  std::vector<std::unique_ptr<Block>> blocks;
  BlockQueue inFlight(maxInFlight);  // submitted, in the input's order
  std::vector<Block*> spare;
  std::unique_ptr<Pipeline> pipeline;
  auto makeBlock = [&] {
    blocks.push_back(std::make_unique<Block>());
    Block& block = *blocks.back();
    block.bytes.resize(kPiece + InputFile::kReadableSlack);
    block.out.resize(kPiece + InputFile::kReadableSlack);
    block.entries.reserve(Pipeline::kEntries);
    if (kinds) block.meetings.reserve(Pipeline::kEntries);
    spare.push_back(&block);
  };
  // Takes back the first block in flight once it is written.
  auto reclaimFront = [&] {
    Block* block = inFlight.front();
    pipeline->waitFor(block);
    inFlight.pop_front();
    spare.push_back(block);
  };
  // Takes back the first quarter of the blocks in flight (two at least) once they are written
  // (they are written in order): the worker that writes the last of them then wakes this one
  // once for them all, and the rest keep the blocks after them taken meanwhile. A block whose
  // check finds a place is converted again by lines (some 4 ms, while the writer takes 0.2 to
  // 0.4 ms a block): the earlier it is taken, the less the writer waits for it. (On all CPUs,
  // with the Free Pascal sources, by halves the wall time was 3 to 4 % longer; by single blocks
  // as long as by halves; with two blocks more in flight 1 % shorter.)
  auto reclaimSome = [&] {
    const std::size_t some =
        std::min(inFlight.size(), std::max<std::size_t>(2, inFlight.size() / 4));
    pipeline->waitFor(inFlight.at(some - 1));
    for (std::size_t k = 0; k < some; ++k) {
      spare.push_back(inFlight.front());
      inFlight.pop_front();
    }
  };
  OffOnRanges offOn(textMode);
  std::vector<KeptRange> kept;  // of the run read last
  KeptBytes keptBytes;
  // Converts a piece on the main thread, from `state` on; `from`: its place in the run.
  auto convertOnMainThread = [&](std::span<char> piece, std::size_t readable, int state,
                                 std::size_t from) {
    if (guards != nullptr) original.assign(piece.data(), piece.size());
    if (!kept.empty()) keptBytes.take({piece.data(), piece.size()}, from, kept);
    state = kinds ? kinds->convertAny(converter, piece, readable, state)
                  : converter.convert(piece, readable, state);
    if (!kept.empty()) keptBytes.restore(piece);
    if (guards == nullptr) {
      writer.write({piece.data(), piece.size()}, true);
      return state;
    }
    std::vector<GuardPass::OpenToken> open;
    guards->applyToPiece(piece, original, mode, before, true, piece.size(), open);
    writer.write(piece, original, true, open, before);
    before = bytesBefore(before, original, original.size());
    return state;
  };

  int state = 0;           // before the pipeline starts
  bool noThreads = false;  // no thread could be started
  std::size_t mainThreadBytes = 0;
  std::span<char> text;
  bool endsLine = true;  // in DOS text: the last run ended with a line end, or there was none
  for (;;) {
    // What is converted goes out before the program waits for more input from a pipe.
    if (!input.canReadWithoutWaiting()) {
      while (!inFlight.empty()) reclaimFront();
      output.flush();
    }
    if (!input.nextLines(text, &converter.cutAfter())) break;
    const std::string_view taken(text.data(), text.size());
    endsLine = taken.ends_with('\r') || taken.ends_with("\r\n");
    kept.clear();
    offOn.next(taken, kept);
    // The first runs (all of a short input) are converted on the main thread.
    const bool onMainThread = workerCount == 0 || noThreads ||
                              (!pipeline && mainThreadBytes + text.size() <= kMainThreadShare);
    mainThreadBytes += text.size();
    if (onMainThread) {
      state = convertOnMainThread(text, text.size() + InputFile::kReadableSlack, state, 0);
      continue;
    }
    if (!pipeline) {
      // A stream's blocks are made at once, so that its memory stays as it is from here on
      // however long it runs. A file's are made as they are needed: each new page costs the
      // system some microseconds, and made at once they held up the first pieces (on all CPUs a
      // 2 MB file took almost twice as long).
      if (!input.readsRegularFile())
        for (std::size_t i = 0; i < maxInFlight; ++i) makeBlock();
      pipeline = std::make_unique<Pipeline>(converter, writer, textMode, mode, workerCount,
                                            maxInFlight, state, kinds ? &*kinds : nullptr);
      if (!pipeline->started()) {  // the main thread goes on alone
        pipeline.reset();
        noThreads = true;
        state = convertOnMainThread(text, text.size() + InputFile::kReadableSlack, state, 0);
        continue;
      }
    }
    // The run in pieces of about kPiece bytes, cut where a line may be cut.
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t to = pieceEnd(text, from, converter);
      if (to == kNoCut) {  // the rest goes here
        while (!inFlight.empty()) reclaimFront();
        const std::span<char> rest = text.subspan(from);
        pipeline->setState(convertOnMainThread(rest, rest.size() + InputFile::kReadableSlack,
                                               pipeline->state(), from));
        break;
      }
      if (inFlight.size() >= maxInFlight) reclaimSome();
      if (spare.empty()) makeBlock();
      Block* block = spare.back();
      spare.pop_back();
      block->size = to - from;
      block->kept.clear();
      if (!kept.empty()) block->kept.take(taken.substr(from, block->size), from, kept);
      if (block->size == text.size()) {  // the whole run: the block takes the buffer it lies in
        input.exchangeBuffer(block->bytes);
        block->offset = static_cast<std::size_t>(text.data() - block->bytes.data());
      } else {
        block->bytes.resize(std::max(block->bytes.size(), block->size + InputFile::kReadableSlack));
        std::memcpy(block->bytes.data(), text.data() + from, block->size);
        block->offset = 0;
      }
      // The worker's output buffer, as large as what it may read (after a long line, larger
      // than a piece).
      block->out.resize(std::max(block->out.size(), block->readable()));
      if (guards != nullptr) {
        const std::string_view bytes(block->text().data(), block->size);
        block->before = before;
        before = bytesBefore(before, bytes, bytes.size());
      }
      pipeline->submit(block);
      inFlight.push_back(block);
      from = to;
    }
    while (!inFlight.empty() && pipeline->isWritten(inFlight.front())) reclaimFront();
  }
  while (!inFlight.empty()) reclaimFront();
  writer.finish();
  // In DOS text a last line without a line end gets one.
  if (textMode == TextMode::Dos && !endsLine) output.write("\r\n");
}

}  // namespace recase
