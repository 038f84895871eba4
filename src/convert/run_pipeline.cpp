#include "convert/run_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "text/byte_scan.h"

namespace recase {
namespace {

constexpr std::size_t kMaxWorkers = 8;
constexpr std::size_t kPiece = 256 * 1024;  // the size of the pieces a long run is cut into
// A run with no place to cut it for this long after a piece's size is converted in place.
constexpr std::size_t kLongestPiece = 4 * kPiece;

// The places of the CRs that end a line alone in DOS text.
void findLoneCrs(std::string_view text, std::vector<std::size_t>& places) {
  places.clear();
  for (std::size_t cr = findLoneCr(text, 0); cr != std::string_view::npos;
       cr = findLoneCr(text, cr + 1))
    places.push_back(cr);
}

// Writes a converted piece: in DOS text a LF after each CR that ends a line alone, and CR LF
// after a last line without any end when the piece ends its run.
void writePiece(OutputFile& output, std::string_view text, TextMode textMode,
                const std::vector<std::size_t>& loneCrs, bool endsRun) {
  if (textMode == TextMode::Unix) {
    output.write(text);
    return;
  }
  std::size_t from = 0;
  for (const std::size_t cr : loneCrs) {
    output.write(text.substr(from, cr + 1 - from));
    output.write("\n");
    from = cr + 1;
  }
  output.write(text.substr(from));
  if (endsRun && !text.empty() && text.back() != '\r' && !text.ends_with("\r\n"))
    output.write("\r\n");
}

// A piece of a run copied out of the input's buffer.
struct Block {
  std::vector<char> bytes;  // the piece, then bytes that may be read past it
  std::size_t size = 0;
  bool endsRun = false;
  // Traced: the markers are sought as if the run began in code text.
  bool traced = false;
  std::vector<std::size_t> entries;  // the first places where that search began a region
  int fromCode = 0;                  // and the state it ended in
  int state = 0;                     // the region state at its start, once known
  bool converted = false;
  std::vector<std::size_t> loneCrs;
};

// Threads that convert blocks given in the input's order. The workers first seek each block's
// markers as if it began in code text; in the input's order one thread then finds each block's
// real state at its start from the state after the block before, which mostly takes a line or
// two; then the workers convert it.
class Pipeline {
 public:
  static constexpr std::size_t kEntries = 256;

  Pipeline(const RunConverter& converter, TextMode textMode, std::size_t workers, int state)
      : converter_(converter), textMode_(textMode), state_(state) {
    threads_.emplace_back([this] { findStates(); });
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Pipeline() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void submit(Block* block) {
    {
      const std::lock_guard lock(mutex_);
      block->traced = block->converted = false;
      untraced_.push_back(block);
      inOrder_.push_back(block);
    }
    changed_.notify_all();
  }
  bool isConverted(const Block* block) {
    const std::lock_guard lock(mutex_);
    return block->converted;
  }
  void waitFor(const Block* block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [block] { return block->converted; });
  }
  // The state after every block submitted; all of them must be converted.
  int state() {
    const std::lock_guard lock(mutex_);
    return state_;
  }
  void setState(int state) {
    const std::lock_guard lock(mutex_);
    state_ = state;
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock,
                    [this] { return stopping_ || !unconverted_.empty() || !untraced_.empty(); });
      if (!unconverted_.empty()) {  // converted blocks free their place soonest
        Block* block = unconverted_.front();
        unconverted_.pop_front();
        lock.unlock();
        converter_.convert({block->bytes.data(), block->size}, block->bytes.size(), block->state);
        if (textMode_ == TextMode::Dos)
          findLoneCrs({block->bytes.data(), block->size}, block->loneCrs);
        lock.lock();
        block->converted = true;
      } else if (!untraced_.empty()) {
        Block* block = untraced_.front();
        untraced_.pop_front();
        lock.unlock();
        block->fromCode = converter_.traceFromCode({block->bytes.data(), block->size},
                                                   block->bytes.size(), block->entries, kEntries);
        lock.lock();
        block->traced = true;
      } else {
        return;  // stopping, with nothing left to do
      }
      changed_.notify_all();
    }
  }

  void findStates() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(
          lock, [this] { return stopping_ || (!inOrder_.empty() && inOrder_.front()->traced); });
      if (inOrder_.empty() || !inOrder_.front()->traced) return;  // stopping
      Block* block = inOrder_.front();
      inOrder_.pop_front();
      block->state = state_;
      lock.unlock();
      const int after =
          converter_.stateAfter({block->bytes.data(), block->size}, block->bytes.size(),
                                block->state, block->entries, block->fromCode);
      lock.lock();
      state_ = after;
      unconverted_.push_back(block);
      changed_.notify_all();
    }
  }

  const RunConverter& converter_;
  TextMode textMode_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block*> untraced_;     // waiting for a worker to trace them
  std::deque<Block*> inOrder_;      // waiting for their state, in the input's order
  std::deque<Block*> unconverted_;  // waiting for a worker to convert them
  int state_;                       // the state after the blocks whose state is known
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

void convertRuns(InputFile& input, OutputFile& output, const RunConverter& converter,
                 TextMode textMode) {
  const std::size_t cores = std::thread::hardware_concurrency();
  const std::size_t workerCount = std::min(kMaxWorkers, cores > 1 ? cores - 1 : 0);
  const std::size_t maxInFlight = workerCount + 2;
  // Declared before the pipeline, so that the blocks outlive the threads that use them.
  std::vector<std::unique_ptr<Block>> blocks;
  std::deque<Block*> inFlight;  // submitted, in the input's order
  std::vector<Block*> spare;
  std::unique_ptr<Pipeline> pipeline;
  auto writeFront = [&] {
    Block* block = inFlight.front();
    pipeline->waitFor(block);
    writePiece(output, {block->bytes.data(), block->size}, textMode, block->loneCrs,
               block->endsRun);
    inFlight.pop_front();
    spare.push_back(block);
  };
  std::vector<std::size_t> loneCrs;
  // Converts a piece right here, from `state` on.
  auto convertHere = [&](std::span<char> piece, std::size_t readable, int state, bool endsRun) {
    state = converter.convert(piece, readable, state);
    const std::string_view bytes(piece.data(), piece.size());
    if (textMode == TextMode::Dos) findLoneCrs(bytes, loneCrs);
    writePiece(output, bytes, textMode, loneCrs, endsRun);
    return state;
  };

  int state = 0;  // before the pipeline starts
  bool firstRun = true;
  std::span<char> text;
  while (input.nextLines(text)) {
    // The first run, when short (all of a short input), is converted right here.
    const bool here = workerCount == 0 || (firstRun && text.size() <= kPiece);
    firstRun = false;
    if (here) {
      state = convertHere(text, text.size() + InputFile::kReadableSlack, state, true);
      continue;
    }
    if (!pipeline) pipeline = std::make_unique<Pipeline>(converter, textMode, workerCount, state);
    // The run in pieces of about kPiece bytes, cut where a line may be cut.
    std::size_t from = 0;
    while (from < text.size()) {
      std::size_t to = text.size();
      if (to - from > 2 * kPiece) {
        to = from + kPiece;
        while (to < text.size() && to - from < kLongestPiece &&
               !converter.canCutAfter(text[to - 1]))
          ++to;
        if (!converter.canCutAfter(text[to - 1])) {  // no place to cut: the rest goes here
          while (!inFlight.empty()) writeFront();
          const std::span<char> rest = text.subspan(from);
          pipeline->setState(
              convertHere(rest, rest.size() + InputFile::kReadableSlack, pipeline->state(), true));
          break;
        }
      }
      if (inFlight.size() >= maxInFlight) writeFront();
      if (spare.empty()) {
        blocks.push_back(std::make_unique<Block>());
        spare.push_back(blocks.back().get());
      }
      Block* block = spare.back();
      spare.pop_back();
      const std::size_t size = to - from;
      block->bytes.resize(std::max(block->bytes.size(), size + InputFile::kReadableSlack));
      std::memcpy(block->bytes.data(), text.data() + from, size);
      block->size = size;
      block->endsRun = to == text.size();
      pipeline->submit(block);
      inFlight.push_back(block);
      from = to;
    }
    while (!inFlight.empty() && pipeline->isConverted(inFlight.front())) writeFront();
  }
  while (!inFlight.empty()) writeFront();
}

}  // namespace recase
