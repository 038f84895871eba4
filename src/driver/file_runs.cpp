#include "driver/file_runs.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>

#include "convert/code_identifiers.h"
#include "convert/findings.h"
#include "convert/identifier_census.h"
#include "convert/kept_names.h"
#include "convert/text_conversion.h"
#include "driver/file_pool.h"
#include "platform/cpu_count.h"
#include "platform/fail_places.h"
#include "platform/interrupt.h"
#include "platform/name_probes.h"
#include "platform/output_file.h"
#include "platform/page_text.h"
#include "platform/read_file.h"
#include "platform/replace_file.h"
#include "platform/resource_limits.h"
#include "platform/standard_error.h"
#include "text/unified_diff.h"

namespace recase {
namespace {

// What the task of one file hands to the delivery.
struct FileResult {
  Outcome outcome = Outcome::Unchanged;
  std::string message;                // the line for standard error, without its LF
  std::vector<std::string> warnings;  // Check: lines for standard error, without their LFs
  ReadBytes bytes;                    // Print: the file as read and converted
  std::string grown;                  // Print: the conversion when it grew
  std::string report;                 // Diff: the diff of the file
  PageText findings;                  // Check in a format: its findings
  std::string_view text;              // Print: the converted text, in `bytes` or `grown`
  bool waiting = false;  // InPlace: its new file waits for its batch to be put in place
};

bool stillRunning() { return !interruptRequested(); }

// The one-line reasons for a file left as it is.
std::string refusal(const TreeFile& file, std::string_view why, FileMode mode) {
  std::string line = "recase: " + shownName(file.path) + ": " + std::string(why);
  if (mode == FileMode::InPlace) line += "; left as it is";
  return line;
}

// Blocks of memory once used, handed back to the workers: the texts of findings once written,
// the bytes of files once converted. The next files take their room, whose pages are in memory
// already (fresh memory is slow to take), and those beyond a few, or too large to keep, are
// freed there rather than on the thread that gives them back. Blocks smaller than
// `smallestKept` are left to the heap, which gives a thread the memory it freed last, still in
// its processor's cache.
template <typename Block>
class Spares {
 public:
  Spares(std::size_t kept, std::size_t smallestKept, std::size_t largestKept)
      : kept_(kept), smallestKept_(smallestKept), largestKept_(largestKept) {}
  // Never throws: a block that finds no room is freed, and so is one given after close.
  void give(Block&& block) noexcept {
    if (block.capacity() == 0 || block.capacity() < smallestKept_) return;
    try {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!closed_) spare_.push_back(std::move(block));
    } catch (...) {
    }
    block = Block{};
  }
  // No block is kept from now on: those kept are freed here, on the thread that asks (a worker
  // near the run's end, so that the blocks are freed beside the last files' work, not after it).
  void close() {
    std::vector<Block> spare;
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    spare.swap(spare_);
  }
  // An empty block, with the room of one given back where there is one: with `wanted`, the
  // smallest of those that hold that many elements, or else the largest (so that a large block
  // serves the large files, and few blocks grow).
  Block take(std::optional<std::size_t> wanted = std::nullopt) {
    if (wanted && *wanted < smallestKept_) return {};
    std::vector<Block> beyond;  // freed as this returns
    Block block;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!spare_.empty()) {
        std::size_t best = spare_.size() - 1;
        if (wanted) {
          for (std::size_t i = 0; i < spare_.size(); ++i) {
            const std::size_t room = spare_[i].capacity(), bestRoom = spare_[best].capacity();
            const bool fits = room >= *wanted, bestFits = bestRoom >= *wanted;
            if (fits ? !bestFits || room < bestRoom : !bestFits && room > bestRoom) best = i;
          }
        }
        block = std::move(spare_[best]);
        spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(best));
      }
      while (spare_.size() > kept_) {
        beyond.push_back(std::move(spare_.back()));
        spare_.pop_back();
      }
    }
    if (block.capacity() > largestKept_) return {};
    block.clear();
    return block;
  }

 private:
  std::size_t kept_, smallestKept_, largestKept_;
  std::mutex mutex_;
  std::vector<Block> spare_;
  bool closed_ = false;
};

// The blocks kept: of findings, and of a file (its bytes read, its copy as read).
constexpr std::size_t kLargestFindingsKept = 4 << 20;
constexpr std::size_t kSmallestFileKept = 128 << 10, kLargestFileKept = 8 << 20;

// The blocks of files, kept for the next ones.
struct FileSpares {
  FileSpares(std::size_t threadCount, std::size_t fileCount)
      : threads(threadCount),
        files(fileCount),
        reads(threadCount, kSmallestFileKept, kLargestFileKept),
        originals(threadCount, kSmallestFileKept, kLargestFileKept) {}
  std::size_t threads, files;  // of the run
  Spares<ReadBytes> reads;
  Spares<std::string> originals;
};

// The blocks of one file's work, given back when it is done; for one of the run's last files
// (`last`), when no file is left to take them, freed with all those kept.
struct WorkBlocks {
  FileSpares& spares;
  bool last = false;
  ReadFile read;         // the file as read, then converted in place
  std::string original;  // the file as read
  ~WorkBlocks() {
    if (last) {
      spares.reads.close();
      spares.originals.close();
    }
    spares.reads.give(std::move(read.bytes));
    spares.originals.give(std::move(original));
  }
};

class FileWork {
 public:
  // `batch` and `settled` (one flag a file, set once its result is whole) for InPlace.
  FileWork(std::span<const FileConversion> conversions, const FileRunOptions& options,
           IdentifierCensus& census, ReplaceBatch* batch, std::atomic<bool>* settled,
           Spares<PageText>* spareTexts, Spares<PageText>* retiredTexts, FileSpares* fileSpares)
      : options_(options),
        conversions_(conversions.begin(), conversions.end()),
        census_(census),
        batch_(batch),
        settled_(settled),
        spareTexts_(spareTexts),
        retiredTexts_(retiredTexts),
        fileSpares_(fileSpares) {
    for (const FileConversion& conversion : conversions) {
      const CompiledDictionary* dictionary = conversion.dictionary;
      converters_.push_back(
          std::make_unique<TextConverter>(*dictionary, conversion.scanMode, conversion.textMode));
      // Check looks for findings in a format of them, and where the dictionary names where
      // run-time names are declared; each conversion has its finder, or a null one.
      const bool names = options.mode == FileMode::Check && options.keptNamesReport &&
                         !dictionary->runtimeNames.empty();
      finders_.push_back(
          (options.mode == FileMode::Check && options.format != FindingFormat::Text) || names ||
                  options.lines != nullptr
              ? std::make_unique<FindingFinder>(*dictionary, conversion.scanMode,
                                                conversion.textMode)
              : nullptr);
      nameFinders_.push_back(names ? std::make_unique<RuntimeNameFinder>(
                                         *dictionary, conversion.scanMode, conversion.textMode)
                                   : nullptr);
    }
    hasOutputFile_ = options.mode == FileMode::Print &&
                     regularFileIdentity(options.outputName, outputDevice_, outputInode_);
  }

  // `number` is the file's place in the files' order, `conversion` the index of its conversion.
  void run(TreeFile& file, std::size_t number, std::size_t conversion, FileResult& result) const {
    // After Ctrl-C the tasks still taken end at once.
    if (options_.mode == FileMode::InPlace && interruptRequested()) {
      result.outcome = Outcome::Stopped;
      return;
    }
    const AllocationFailuresThrow throwHere;  // a file that does not fit is refused alone
    try {
      work(file, number, conversion, result);
    } catch (const std::bad_alloc&) {
      result = FileResult{};
      // The refusal takes a little memory; where even that is gone, the run ends with 203.
      const AllocationFailuresEndTheRun endHere;
      refuse(result, file, "out of memory");
    }
  }

 private:
  void refuse(FileResult& result, const TreeFile& file, std::string_view why) const {
    result.outcome = Outcome::Refused;
    result.message = refusal(file, why, options_.mode);
  }

  void work(TreeFile& file, std::size_t number, std::size_t conversion, FileResult& result) const {
    WorkBlocks blocks{*fileSpares_, number + fileSpares_->threads >= fileSpares_->files, {}, {}};
    ReadFile& read = blocks.read;
    if (!take(file, conversion, read, result)) return;
    const std::string_view bytes(read.bytes.data(), read.size);
    if (conversion == kPassThrough) {  // left out by the selection: as it is
      if (options_.mode == FileMode::Print) {
        result.bytes = std::move(read.bytes);
        result.text = {result.bytes.data(), read.size};
      }
      return;
    }
    if (options_.mode != FileMode::Print &&
        !isText(file, bytes,
                options_.mode == FileMode::Learn ? options_.textMode
                                                 : conversions_[conversion].textMode,
                result))
      return;
    if (options_.mode == FileMode::Learn) {
      // The counts of all files are shared: a count given up halfway would stay half counted.
      const AllocationFailuresEndTheRun endHere;
      census_.count(static_cast<std::uint32_t>(number), bytes, read.bytes.size());
      return;
    }
    blocks.original = fileSpares_->originals.take(read.size);
    respell(file, number, conversion, read, blocks.original, result);
  }

  // Reads the file into `read`, or refuses it (false): what the walk could not look at, what
  // this mode cannot take, what cannot be read. The directory the file holds goes to `read`.
  bool take(TreeFile& file, std::size_t conversion, ReadFile& read, FileResult& result) const {
    const bool inPlace = options_.mode == FileMode::InPlace;
    if (file.error != 0) {
      result.outcome = Outcome::Refused;
      const char* what = file.kind == EntryKind::Directory ? "list" : "read";
      result.message = "recase: cannot " + std::string(what) + " " + shownName(file.path) + ": " +
                       errorText(file.error);
      return false;
    }
    if (conversion == kNoConversion) {
      refuse(result, file, "no dictionary is chosen for its name (see --language)");
      return false;
    }
    if (file.standardInput && inPlace) {
      refuse(result, file, "standard input cannot be respelled in place");
      return false;
    }
    // Found by a walk, a FIFO or a device would be waited on or read without end.
    if (!file.named && file.kind != EntryKind::Regular) {
      refuse(result, file, "not a regular file");
      return false;
    }
    // A FIFO or a device named as a path would be waited on or read without end, but by the
    // plain conversion to the output, which reads anything as cat does.
    const ReadRule rule = inPlace                            ? ReadRule::RegularName
                          : options_.mode == FileMode::Print ? ReadRule::AnyFile
                                                             : ReadRule::RegularFile;
    read = readFileWhole(
        file.standardInput ? "-" : file.path, rule, file.trusted, std::move(file.directory),
        [this](std::size_t size) { return fileSpares_->reads.take(size + kReadSlack + 1); });
    if (read.kind == EntryKind::Symlink && inPlace) {
      refuse(result, file, "a symbolic link (name the file it leads to)");
      return false;
    }
    if (read.error != 0) {
      result.outcome = Outcome::Refused;
      result.message = "recase: cannot read " + shownName(file.path) + ": " + errorText(read.error);
      return false;
    }
    if (read.kind != EntryKind::Regular && rule != ReadRule::AnyFile && !file.standardInput) {
      refuse(result, file, "not a regular file");
      return false;
    }
    if (hasOutputFile_ && !file.standardInput && read.device == outputDevice_ &&
        read.inode == outputInode_) {
      refuse(result, file, "is also the output file");
      return false;
    }
    return true;
  }

  // True when `bytes` may be taken as text by the modes that look at a file's text rather than
  // copy it (all but Print); otherwise the file is refused.
  bool isText(const TreeFile& file, std::string_view bytes, TextMode textMode,
              FileResult& result) const {
    if (bytes.find('\0') != std::string_view::npos) {
      refuse(result, file, "a binary file (it holds a NUL byte)");
      return false;
    }
    if (textMode == TextMode::Dos) {
      const std::size_t ctrlZ = bytes.find('\x1A');
      if (ctrlZ != std::string_view::npos && ctrlZ + 1 < bytes.size()) {
        refuse(result, file, "holds a 0x1A before its end, where DOS text ends");
        return false;
      }
    }
    return true;
  }

  // Converts the file read as `read` and hands the result on as the mode asks; `original` (empty)
  // takes the bytes as read.
  void respell(const TreeFile& file, std::size_t number, std::size_t conversion, ReadFile& read,
               std::string& original, FileResult& result) const {
    const FileMode mode = options_.mode;
    const TextConverter& converter = *converters_[conversion];
    original.assign(read.bytes.data(), read.size);
    // A check that only names the files it would change asks no more than whether it would.
    if (mode == FileMode::Check && options_.format == FindingFormat::Text &&
        options_.lines == nullptr && finders_[conversion] == nullptr) {
      result.outcome =
          converter.changes({read.bytes.data(), read.size}, read.bytes.size(), original)
              ? Outcome::Changed
              : Outcome::Unchanged;
      return;
    }
    std::string grown;
    std::string_view converted =
        converter.convert({read.bytes.data(), read.size}, read.bytes.size(), original, grown);
    std::string selected;
    if (options_.lines != nullptr) {
      // The whole file converted, for its regions' sake; the tokens off the lines taken back.
      const auto ranges = options_.lines->find(file.path);
      selected = respelledOnLines(
          original, finders_[conversion]->find(original, converted),
          ranges == options_.lines->end() ? std::vector<LineRange>{} : ranges->second);
      converted = selected;
    }
    result.outcome = converted == original ? Outcome::Unchanged : Outcome::Changed;
    if (mode == FileMode::Print) {
      // The text lies in `grown` or in the block of `bytes`, which moves along unchanged.
      result.grown = options_.lines != nullptr ? std::move(selected) : std::move(grown);
      result.text = converted.data() == read.bytes.data() ? converted : result.grown;
      result.bytes = std::move(read.bytes);
      return;
    }
    if (result.outcome == Outcome::Unchanged) return;
    if (finders_[conversion] != nullptr && mode == FileMode::Check) {
      const std::vector<Finding> findings = finders_[conversion]->find(original, converted);
      if (nameFinders_[conversion] != nullptr)
        for (const std::size_t i : nameFinders_[conversion]->find(original, findings))
          result.warnings.push_back(
              "recase: warning: " + shownName(file.path) + ":" + std::to_string(findings[i].line) +
              ": " + shownName(findings[i].found) + " is a name kept at run time (see --keep)");
      if (options_.format != FindingFormat::Text) {
        result.findings = spareTexts_->take();
        retiredTexts_->take();  // frees those that the writing thread retired
        appendFindings(result.findings, options_.format, file.path, original, findings, number);
      }
    }
    if (mode == FileMode::Diff) result.report = unifiedDiff(file.path, original, converted);
    if (mode == FileMode::InPlace) replace(file, number, read, original, converted, result);
  }

  // Replaces the changed file read as `read` by `converted`, in a batch: the outcome stays
  // Changed only when it was replaced, which may be settled later, on another thread.
  void replace(const TreeFile& file, std::size_t number, ReadFile& read, std::string_view original,
               std::string_view converted, FileResult& result) const {
    // A file with other names would keep the old text under them; the rename needs no write
    // permission on the file, so it is asked for here.
    if (read.links > 1)
      return refuse(result, file, "has " + std::to_string(read.links) + " names (hard links)");
    if (!mayWrite(file.path, read)) return refuse(result, file, "not writable");
    result.waiting = true;
    batch_->add(file.path, read, original, converted, stillRunning,
                [this, &file, &result, number](int error) {
                  settle(file, error, result);
                  settled_[number].store(true, std::memory_order_release);
                });
  }

  void settle(const TreeFile& file, int error, FileResult& result) const {
    if (error == ECANCELED) {
      result.outcome = Outcome::Stopped;
    } else if (error == ESTALE) {
      refuse(result, file, "changed while it was being converted");
    } else if (error != 0) {
      result.outcome = Outcome::Refused;
      result.message = "recase: cannot replace " + shownName(file.path) + ": " + errorText(error) +
                       "; left as it was";
    }
  }

  const FileRunOptions& options_;
  std::vector<FileConversion> conversions_;
  std::vector<std::unique_ptr<TextConverter>> converters_;       // one for each conversion
  std::vector<std::unique_ptr<FindingFinder>> finders_;          // Check in a format of findings
  std::vector<std::unique_ptr<RuntimeNameFinder>> nameFinders_;  // Check: null without rules
  IdentifierCensus& census_;        // Learn: the spellings of all files
  ReplaceBatch* batch_;             // InPlace
  std::atomic<bool>* settled_;      // InPlace
  Spares<PageText>* spareTexts_;    // Check in a format of findings
  Spares<PageText>* retiredTexts_;  // the same, whose pages a pipe took: to be freed only
  FileSpares* fileSpares_;
  bool hasOutputFile_ = false;
  std::uint64_t outputDevice_ = 0, outputInode_ = 0;
};

// The count of files done on standard error, while a run on a terminal lasts: shown after a
// second, then about ten times a second, and cleared before any other line and at the end.
class Progress {
 public:
  explicit Progress(std::size_t total)
      : total_(total), enabled_(standardErrorIsTerminal()), start_(Clock::now()) {}

  void update(std::size_t done) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - shownAt_ < std::chrono::milliseconds(100))
      return;
    shownAt_ = now;
    const std::string line =
        "\rrecase: " + std::to_string(done) + " of " + std::to_string(total_) + " files";
    writeStandardErrorBytes(line);
    width_ = line.size() - 1;
  }

  void clear() {
    if (width_ == 0) return;
    std::string blank(width_ + 2, ' ');  // built in place: GCC 12 warns wrongly on "\r" + ...
    blank.front() = blank.back() = '\r';
    writeStandardErrorBytes(blank);
    width_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::size_t total_;
  bool enabled_;
  Clock::time_point start_, shownAt_{};
  std::size_t width_ = 0;
};

// The end of a Learn run, once every file is counted: the identifier list or the report to the
// output, and the summary.
int learnt(const std::vector<TreeFile>& files, const CompiledDictionary& dictionary,
           const FileRunOptions& options, IdentifierCensus& census, std::size_t refused,
           OutputFile& output) {
  LearnTally tally;
  tally.files = files.size();
  tally.refused = refused;
  tally.all = options.learnAll && !options.learnReport;
  tally.report = options.learnReport;
  const std::vector<LearnedIdentifier> learnt = census.learnt(SpellingIndex(dictionary), tally.all);
  tally.identifiers = learnt.size();
  if (options.identifiersMet != nullptr) {
    for (const LearnedIdentifier& identifier : learnt)
      options.identifiersMet->insert(upperCase(identifier.front().text));
  } else if (options.learnReport) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const TreeFile& file : files) names.push_back(shownName(file.path));
    for (const LearnedIdentifier& identifier : learnt)
      output.write(reportLine(identifier, names) + "\n");
  } else {
    output.write(identifierList(learnt));
  }
  output.close();
  if (!options.quiet) writeStandardErrorBytes(learnSummaryLine(tally));
  return learnStatus(tally);
}

}  // namespace

int runOnFiles(std::vector<TreeFile>& files, std::span<const FileConversion> conversions,
               std::span<const std::size_t> conversionOf, const FileRunOptions& options) {
  const CompiledDictionary& dictionary = *conversions.front().dictionary;
  // Lines of output in the files' order; the Print output is opened (and emptied) before any
  // file is read, so that a file that is also the output is known as such.
  OutputFile output(options.mode == FileMode::Print ? options.outputName : "", kFilesOutputPlace);
  const CodeIdentifiers identifiers(dictionary.comments, options.scanMode, options.textMode);
  IdentifierCensus census(identifiers, options.textMode);
  const bool inPlace = options.mode == FileMode::InPlace;
  const std::size_t threads = usableCpuCount();
  std::vector<FileResult> results(files.size());
  // In place, each changed file waits for its batch; its result is delivered once settled.
  std::vector<std::atomic<bool>> settled(inPlace ? files.size() : 0);
  ReplaceBatch batch(threads);
  Spares<PageText> spareTexts(2 * threads, 0, kLargestFindingsKept);
  Spares<PageText> retiredTexts(0, 0, 0);
  FileSpares fileSpares(threads, files.size());
  const FileWork work(conversions, options, census, &batch, settled.data(), &spareTexts,
                      &retiredTexts, &fileSpares);
  if (inPlace) {
    prepareReplacing();
    deferInterrupts();
  }
  RunTally tally;
  const bool findings = options.mode == FileMode::Check && options.format != FindingFormat::Text;
  bool resultsWritten = false;
  if (findings) {
    output.widenPipe();  // the findings may be many times the size of the files
    output.write(findingsHead(options.format));
  }
  Progress progress(files.size());
  // Converted texts and diffs wait in memory until their turn, so few may run ahead.
  const bool heavy = options.mode == FileMode::Print || options.mode == FileMode::Diff;
  const std::size_t ahead = heavy ? std::max<std::size_t>(16, 4 * threads) : 4096;
  auto deliver = [&](std::size_t i) {
    FileResult& result = results[i];
    bool pagesTaken = false;
    tally.add(result.outcome);
    if (!result.message.empty()) {
      progress.clear();
      writeMessage(result.message);
    }
    for (const std::string& warning : result.warnings) {
      progress.clear();
      writeMessage(warning);
    }
    if (options.mode == FileMode::Print && result.outcome != Outcome::Refused) {
      output.write(result.text);
    } else if (result.outcome == Outcome::Changed) {
      if (options.mode == FileMode::Check && options.format == FindingFormat::Text)
        output.write(shownName(files[i].path) + "\n");
      if (options.mode == FileMode::Check && options.format != FindingFormat::Text) {
        // The first finding of a SARIF log or a JSON array has no "," before it.
        const bool first = findingsSeparated(options.format) && !resultsWritten;
        const std::string_view text(result.findings);
        pagesTaken = output.handPages(result.findings, text.substr(first && !text.empty()));
        resultsWritten = resultsWritten || !text.empty();
      }
      if (options.mode == FileMode::Diff) output.write(result.report);
    }
    // Assigning an empty result would keep the strings' blocks (a short string moved in is
    // copied into them), and so every file's diff or findings until the run ends.
    FileResult spent = std::move(result);
    result = FileResult{};
    // Pages that the pipe took are never written again.
    if (findings) (pagesTaken ? retiredTexts : spareTexts).give(std::move(spent.findings));
    progress.update(i + 1);
  };
  // In place: the files done, in order, from the first whose result is not yet delivered.
  std::deque<std::size_t> done;
  auto deliverSettled = [&] {
    while (!done.empty() && (!results[done.front()].waiting ||
                             settled[done.front()].load(std::memory_order_acquire))) {
      deliver(done.front());
      done.pop_front();
    }
  };
  std::size_t waitedFor = files.size();
  std::chrono::steady_clock::time_point waitingSince;
  bool all = runInOrder(
      files.size(), threads, ahead,
      [&](std::size_t i) { work.run(files[i], i, conversionOf[i], results[i]); },
      [&](std::size_t i) {
        if (!inPlace) return deliver(i);
        done.push_back(i);
        deliverSettled();
      },
      [&] {
        // When the first file not delivered has waited a second for its batch to fill, the
        // batch is put in place now.
        if (inPlace && !done.empty()) {
          const auto now = std::chrono::steady_clock::now();
          if (done.front() != waitedFor) {
            waitedFor = done.front();
            waitingSince = now;
          } else if (now - waitingSince >= std::chrono::seconds(1)) {
            batch.commit(stillRunning);
          }
          deliverSettled();
        }
        progress.update(tally.done());
      },
      [&] { return inPlace && interruptRequested(); });
  if (inPlace) {
    if (all) {
      // The last batch synced, and renamed on as many threads as the files were converted on.
      batch.syncWaiting();
      runInOrder(
          threads, threads, threads, [&](std::size_t) { batch.renameSynced(stillRunning); },
          [](std::size_t) {});
      all = !interruptRequested();
    } else {
      batch.discard();
    }
    deliverSettled();
    batch.syncDirectories();
  }
  progress.clear();
  if (options.mode == FileMode::Learn && all)
    return learnt(files, dictionary, options, census, tally.refused, output);
  if (findings && all) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const TreeFile& file : files) paths.push_back(file.path);
    output.write(findingsTail(options.format, paths));
  }
  output.close();
  if (!all) {
    endByDeferredSignal();
    return kStatusInterrupted;
  }
  if (!options.quiet) writeStandardErrorBytes(summaryLine(tally, options.mode));
  return runStatus(tally, options.mode);
}

}  // namespace recase
