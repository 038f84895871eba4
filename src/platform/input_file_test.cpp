/*
 * Checks how the readers split text into lines under the DOS, Control and Unix rules, with input
 * chosen to fall on awkward places: block ends, lines longer than the buffer, and pipes that
 * deliver a few bytes at a time. Free helpers drain a file through nextLine, nextLines or readLine
 * into owned strings, since what a reader hands out is valid only until its next call. One table
 * of expected lines then judges all three ways of reading: the runs must join to the same bytes,
 * and the limited texts must be the same lines cut short.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/output_file.h"
#include "testing/temp_folder.h"

namespace recase {
namespace {

namespace fs = std::filesystem;

// Each reader here is opened with this place; no test looks at its two values.
constexpr FailPlace kPlace{9, 0x100};
constexpr std::size_t kBlock = 256 * 1024;  // the reader's block

// The line end is held apart from the text, so that a test can tell a lone CR from a CR LF and an
// unfinished last line (empty `end`) from a finished one.
struct Line {
  std::string text, end;
  friend bool operator==(const Line&, const Line&) = default;
};

// The test library finds this by the namespace of Line when an EXPECT_EQ fails. At most 20 bytes
// of the text are shown, as some cases hold lines of more than 512 KB; the end shows only as a
// size, so a CR and an LF both read as 1.
std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << "{" << line.text.size() << " bytes '" << line.text.substr(0, 20) << "', end "
             << line.end.size() << "}";
}

// The fixture is built anew for each test, and `write` gives back the name to open, so a call to
// it can stand directly as a reader's first argument.
class InputFileTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  std::string write(const std::string& name, const std::string& bytes) const {
    return folder_.write(name, bytes);
  }
  std::string read(const std::string& name) const { return folder_.read(name); }

  testing_support::TempFolder folder_{"recase-inputfile"};
  std::string dir_ = folder_.dir();
};

// Drains the file line by line. The spans are copied at once because the next call may move or
// overwrite the buffer, and the check after the loop covers the call that returned false, which
// must have cleared both of them.
std::vector<Line> nextLines(const std::string& name, TextMode ends) {
  BlockReader file(name, ends, kPlace);
  std::vector<Line> lines;
  std::span<char> line;
  std::string_view end;
  while (file.nextLine(line, end))
    lines.push_back({std::string(line.data(), line.size()), std::string(end)});
  EXPECT_TRUE(line.empty() && end.empty()) << "past the end";
  file.close();
  return lines;
}

// The runs of whole lines that nextLines gives.
std::vector<std::string> nextRuns(const std::string& name, TextMode ends) {
  BlockReader file(name, ends, kPlace);
  std::vector<std::string> runs;
  std::span<char> text;
  while (file.nextLines(text)) runs.emplace_back(text.data(), text.size());
  EXPECT_TRUE(text.empty()) << "past the end";
  file.close();
  return runs;
}

// Runs hold the lines' bytes with their ends, each run made of whole lines.
void expectRunsOfWholeLines(const std::vector<std::string>& runs, const std::vector<Line>& lines,
                            const std::string& what) {
  std::string all;
  // Running totals at which a run may stop: the lines {"ab", CR LF} and {"cd", none} give 4 and 6.
  // A run "ab" CR would bring the joined size to 3, which is not in the list, and so fails.
  std::vector<std::size_t> lineEnds;
  for (const Line& line : lines) {
    all += line.text + line.end;
    lineEnds.push_back(all.size());
  }
  std::string joined;
  for (const std::string& run : runs) {
    // An empty run leaves the joined size at the boundary reached before, so the boundary check
    // below would let it through.
    EXPECT_FALSE(run.empty()) << what;
    joined += run;
    EXPECT_TRUE(std::find(lineEnds.begin(), lineEnds.end(), joined.size()) != lineEnds.end())
        << what << ": a run ends inside a line, at " << joined.size();
  }
  // Compared inside EXPECT_TRUE, so that a mismatch prints only the case's name and not two texts
  // that can exceed half a megabyte.
  EXPECT_TRUE(joined == all) << what;
}

template <std::size_t Capacity>
std::vector<std::string> readLines(const std::string& name, TextMode ends) {
  LineReader file(name, kPlace, ends);
  std::vector<std::string> lines;
  ByteText<Capacity> text;
  // The loop has to ask atEnd, because readLine returns nothing and gives an empty text both for
  // an empty line and past the end.
  while (!file.atEnd()) {
    file.readLine(text);
    lines.emplace_back(text.view());
  }
  file.close();
  return lines;
}

// The texts that readLines should give for the same Capacity: substr stops at the end of a shorter
// line, so 40 bytes stay 40 for a Capacity of 255 and become 32 for one of 32.
template <std::size_t Capacity>
std::vector<std::string> cutTexts(const std::vector<Line>& lines) {
  std::vector<std::string> texts;
  for (const Line& line : lines) texts.push_back(line.text.substr(0, Capacity));
  return texts;
}

TEST_F(InputFileTest, LineRules) {
  struct Case {
    const char* what;
    std::string bytes;
    TextMode ends;
    std::vector<Line> lines;
  };
  const std::string a(kBlock - 1, 'a');  // with one byte more it fills the first block
  // More than two full blocks without a line end, so nextLine can hold this line whole only by
  // growing the buffer past its block size.
  const std::string x(2 * kBlock + 10, 'x');
  // 300 bytes are cut at both capacities used below (255 and 32), the 40 bytes of the next line
  // only at 32; the short line after them shows that the skipped rest does not leak into the next
  // text.
  const std::string l300(300, 'L');
  const std::string l40(40, 'M');
  // The lengths put a CR on the last byte of a block: kBlock - 1 letters and a CR make kBlock, as
  // do the 4 bytes of "ab" CR LF, kBlock - 5 letters and a CR. The reader must then look into the
  // next block before it can tell CR from CR LF.
  const std::vector<Case> cases = {
      {"CR LF", "ab\r\ncd\r\n", TextMode::Dos, {{"ab", "\r\n"}, {"cd", "\r\n"}}},
      {"CR alone", "ab\rcd\r", TextMode::Dos, {{"ab", "\r"}, {"cd", "\r"}}},
      {"CR CR LF", "a\r\r\nb", TextMode::Dos, {{"a", "\r"}, {"", "\r\n"}, {"b", ""}}},
      {"empty lines", "\r\n\r\r\n", TextMode::Dos, {{"", "\r\n"}, {"", "\r"}, {"", "\r\n"}}},
      {"LF in Dos is a byte", "ab\ncd\n", TextMode::Dos, {{"ab\ncd\n", ""}}},
      {"LF in Dos after a line",
       "ab\r\n\ncd\r\n",
       TextMode::Dos,
       {{"ab", "\r\n"}, {"\ncd", "\r\n"}}},
      {"LF in Control", "ab\ncd\n", TextMode::Control, {{"ab", "\n"}, {"cd", "\n"}}},
      {"LF in Unix", "ab\ncd\n", TextMode::Unix, {{"ab", "\n"}, {"cd", "\n"}}},
      {"mixed in Control",
       "a\r\nb\nc\rd",
       TextMode::Control,
       {{"a", "\r\n"}, {"b", "\n"}, {"c", "\r"}, {"d", ""}}},
      {"LF CR in Control", "a\n\rb", TextMode::Control, {{"a", "\n"}, {"", "\r"}, {"b", ""}}},
      {"CR LF in Unix", "a\r\nb\rc", TextMode::Unix, {{"a", "\r\n"}, {"b", "\r"}, {"c", ""}}},
      {"unfinished last line", "ab\r\ncd", TextMode::Dos, {{"ab", "\r\n"}, {"cd", ""}}},
      {"empty file", "", TextMode::Dos, {}},
      {"empty file Unix", "", TextMode::Unix, {}},
      {"0x1A ends Dos",
       "ab\r\ncd\x1A"
       "ef\r\n",
       TextMode::Dos,
       {{"ab", "\r\n"}, {"cd", ""}}},
      {"0x1A ends Control",
       "ab\ncd\x1A"
       "ef\n",
       TextMode::Control,
       {{"ab", "\n"}, {"cd", ""}}},
      {"0x1A at a line start", "ab\r\n\x1A\r\nef", TextMode::Dos, {{"ab", "\r\n"}}},
      {"0x1A first",
       "\x1A"
       "ab\r\n",
       TextMode::Dos,
       {}},
      {"0x1A in Unix is a byte",
       "cd\x1A"
       "ef\n\x1A",
       TextMode::Unix,
       {{"cd\x1A"
         "ef",
         "\n"},
        {"\x1A", ""}}},
      {"CR at a block end, LF in the next", a + "\r\nb", TextMode::Dos, {{a, "\r\n"}, {"b", ""}}},
      {"CR at a block end, no LF", a + "\rb", TextMode::Dos, {{a, "\r"}, {"b", ""}}},
      {"CR at a block end, file ends", a + "\r", TextMode::Dos, {{a, "\r"}}},
      {"CR at a later block end",
       "ab\r\n" + std::string(kBlock - 5, 'c') + "\r\nd",
       TextMode::Dos,
       {{"ab", "\r\n"}, {std::string(kBlock - 5, 'c'), "\r\n"}, {"d", ""}}},
      {"line longer than the buffer", x + "\r\nend", TextMode::Dos, {{x, "\r\n"}, {"end", ""}}},
      {"long unfinished line", x, TextMode::Control, {{x, ""}}},
      {"300 and 40 bytes",
       l300 + "\r\n" + l40 + "\r\nok",
       TextMode::Dos,
       {{l300, "\r\n"}, {l40, "\r\n"}, {"ok", ""}}},
      // Stops are sought 256 bytes at a time: stops just before, at and after a chunk's end.
      {"long lines with other stops in Control",
       std::string(255, 'a') + "\n" + std::string(256, 'b') + "\r\n" + std::string(700, 'c') +
           "\rx",
       TextMode::Control,
       {{std::string(255, 'a'), "\n"},
        {std::string(256, 'b'), "\r\n"},
        {std::string(700, 'c'), "\r"},
        {"x", ""}}},
      {"0x1A after long LF lines",
       std::string(256, 'b') + "\n" + std::string(257, 'c') + "\n" + std::string(255, 'a') +
           "\x1A" + "z\n",
       TextMode::Control,
       {{std::string(256, 'b'), "\n"}, {std::string(257, 'c'), "\n"}, {std::string(255, 'a'), ""}}},
      {"long LF lines in Unix",
       std::string(700, 'c') + "\x1A" + std::string(256, 'b') + "\n" + std::string(255, 'a') + "\r",
       TextMode::Unix,
       {{std::string(700, 'c') + "\x1A" + std::string(256, 'b'), "\n"},
        {std::string(255, 'a'), "\r"}}},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file; the helpers close their reader before they return, so
    // none still has it open.
    const std::string name = write("lines.txt", c.bytes);
    EXPECT_EQ(nextLines(name, c.ends), c.lines) << c.what;
    expectRunsOfWholeLines(nextRuns(name, c.ends), c.lines, c.what);
    // readLine sees the same lines, cut, with the rest of each skipped.
    EXPECT_EQ(readLines<255>(name, c.ends), cutTexts<255>(c.lines)) << c.what;
    EXPECT_EQ(readLines<32>(name, c.ends), cutTexts<32>(c.lines)) << c.what;
  }
}

TEST_F(InputFileTest, PastTheEndGivesEmptyLines) {
  LineReader file(write("one.txt", "one\r\n"), kPlace, TextMode::Dos);
  LineText text;
  file.readLine(text);
  EXPECT_EQ(text.view(), "one");
  EXPECT_TRUE(file.atEnd());
  // Two rounds, as the end must hold however often, and in whichever order, the two ways of
  // reading ask past it.
  for (int i = 0; i < 2; ++i) {
    file.readLine(text);
    EXPECT_EQ(text.view(), "");
    std::span<char> line;
    // Starts non-empty, so that the check below proves nextLine cleared it rather than left it
    // alone.
    std::string_view end = "x";
    EXPECT_FALSE(file.nextLine(line, end));
    EXPECT_TRUE(line.empty() && end.empty());
  }
}

// A line longer than the buffer comes in parts that end where the table allows, never at a CR
// that a LF may follow; without such a place it comes whole.
TEST_F(InputFileTest, GivesLongLinesInPartsWhereTheyMayBeCut) {
  std::array<bool, 256> spaces{}, all{};
  spaces[' '] = true;
  // Allows even CR and LF as places to cut, which shows that the reader itself refuses to end a
  // part at a CR, whatever the table says.
  all.fill(true);
  std::string words;
  while (words.size() < 3 * kBlock) words += "ab ";
  // The first CR is the last byte of the first block and its LF the first of the second, the spot
  // where a careless cut would split them. The closing CR is the last byte of the file, where a
  // run may end with it.
  const std::string crs = std::string(kBlock - 1, 'x') + "\r\n" + std::string(kBlock, 'y') + "\r";
  struct Case {
    std::string bytes;
    const std::array<bool, 256>* cutAfter;
    std::size_t runs;  // 0: more than one, each at most a block
  };
  const std::vector<Case> cases = {
      {words + "\r\nend", &spaces, 0},
      {words, nullptr, 1},
      {std::string(3 * kBlock, 'q') + "\r\n", &spaces, 1},  // no place to cut
      {crs, &all, 0},
  };
  for (const Case& c : cases) {
    BlockReader file(write("long.txt", c.bytes), TextMode::Dos, kPlace);
    std::vector<std::string> runs;
    std::span<char> text;
    while (file.nextLines(text, c.cutAfter)) runs.emplace_back(text.data(), text.size());
    std::string joined;
    for (const std::string& run : runs) {
      joined += run;
      // False only for the run that completes the file. That one may end with any byte, such as
      // the "d" of "end" or the last CR, so the two checks on the closing byte pass it over.
      const bool inside = joined.size() < c.bytes.size();
      EXPECT_TRUE(c.runs != 0 || run.size() <= kBlock) << run.size();
      EXPECT_TRUE(c.cutAfter != &spaces || !inside || run.back() == '\n' || run.back() == ' ');
      EXPECT_TRUE(!inside || run.back() != '\r') << "a CR LF split";
    }
    EXPECT_TRUE(joined == c.bytes);
    EXPECT_TRUE(c.runs == 0 ? runs.size() > 1 : runs.size() == c.runs) << runs.size() << " runs";
  }
}

// A pipe hands the bytes over in pieces; a CR that ends one piece still joins the LF that begins
// the next.
TEST_F(InputFileTest, ReadsAPipeInPieces) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer needs its own thread: opening a FIFO waits until the other end is opened too, so
  // one thread doing both would never get past the first open.
  std::thread writer([&fifo] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    for (const std::string_view piece : {"ab\r", "\ncd\r", "\r\n", "e"}) {
      EXPECT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      // The pause lets the reader take one piece before the next is there. The expected lines are
      // the same however the pieces happen to be grouped.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
  });
  const std::vector<Line> lines = nextLines(fifo, TextMode::Dos);
  writer.join();
  EXPECT_EQ(lines, (std::vector<Line>{{"ab", "\r\n"}, {"cd", "\r"}, {"", "\r\n"}, {"e", ""}}));
}

// Runs of lines from a pipe end only where a line has ended for good, whatever the pieces.
TEST_F(InputFileTest, ReadsRunsOfLinesFromAPipeInPieces) {
  // Joined, the pieces are the same bytes for both modes, but an LF alone ends a line only in Unix
  // text: "e" LF "f" CR is one line in DOS text and two in Unix text.
  const std::vector<std::string_view> pieces = {"ab\r", "\ncd\r", "\r\n", "e\nf", "\r", "g\n"};
  const std::vector<std::pair<TextMode, std::vector<Line>>> cases = {
      {TextMode::Dos, {{"ab", "\r\n"}, {"cd", "\r"}, {"", "\r\n"}, {"e\nf", "\r"}, {"g\n", ""}}},
      {TextMode::Unix,
       {{"ab", "\r\n"}, {"cd", "\r"}, {"", "\r\n"}, {"e", "\n"}, {"f", "\r"}, {"g", "\n"}}},
  };
  for (const auto& [ends, lines] : cases) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo, &pieces] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      for (const std::string_view piece : pieces) {
        EXPECT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::close(fd);
    });
    const std::vector<std::string> runs = nextRuns(fifo, ends);
    writer.join();
    expectRunsOfWholeLines(runs, lines, "pipe");
    // Here the pauses count. With each piece read alone, DOS text gives four runs: "ab" CR LF,
    // then "cd" CR CR LF, then "e" LF "f" CR, then "g" LF. A reader that waited for the whole
    // input would give far fewer.
    EXPECT_GT(runs.size(), 2u) << "runs are taken as the pieces come";
    // The next round makes a FIFO of the same name, and mkfifo fails when the name exists.
    fs::remove(fifo);
  }
}

TEST_F(InputFileTest, TellsARegularFileFromAPipe) {
  BlockReader file(write("file.txt", "a\r\n"), TextMode::Dos, kPlace);
  EXPECT_TRUE(file.readsRegularFile());
  file.close();

  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&fifo] { ::close(::open(fifo.c_str(), O_WRONLY)); });
  BlockReader pipe(fifo, TextMode::Dos, kPlace);
  // Joined only after the reader is constructed, since the thread's open waits for the reader's.
  // By now the writer has closed its end, which does not change what kind of file the descriptor
  // refers to.
  writer.join();
  EXPECT_FALSE(pipe.readsRegularFile());
  pipe.close();
}

}  // namespace
}  // namespace recase
