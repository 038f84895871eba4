#include "convert/off_on.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conversion_plan.h"
#include "convert/convert_file.h"
#include "convert/findings.h"
#include "convert/text_conversion.h"
#include "testing/random_text.h"
#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"
#include "testing/temp_folder.h"

namespace recase {
namespace {

using testing_support::applyGuardsLiterally;
using testing_support::applyOffOnLiterally;
using testing_support::cutLines;
using testing_support::dictionaryOf;
using testing_support::dictionaryOfLines;
using testing_support::ReferenceConverter;

// The dictionaries of the ways a file is converted: by blocks, by blocks with guards, with
// guards by lines (a nesting pair), the input then held whole, and line by line as it is read.
std::vector<CompiledDictionary> dictionaries() {
  const testing_support::Words keys = {"BEGIN", "END"}, idents = {"Pos", "X"};
  CompiledDictionary plain = dictionaryOf({{"{", "}"}, {"'", "'"}, {"//", ""}}, keys, idents);
  CompiledDictionary guarded = plain;
  guarded.guards.lines = {{1, "Pos ("}};
  CompiledDictionary nested = dictionaryOfLines({" nest { }", "' '", "// "}, keys, idents);
  nested.guards.lines = guarded.guards.lines;
  // A start marker that begins with an identifier byte: line by line, as it is read.
  CompiledDictionary lines =
      dictionaryOf({{"{", "}"}, {"'", "'"}, {"//", ""}, {"Q9", ""}}, keys, idents);
  EXPECT_FALSE(planConversion(lines.comments, ScanMode::SingleByte, TextMode::Unix).byBlocks());
  return {plain, guarded, nested, lines};
}

std::string converted(const CompiledDictionary& d, ScanMode mode, TextMode textMode,
                      const std::string& text) {
  const TextConverter converter(d, mode, textMode);
  std::string bytes = text + std::string(64, 'x');
  std::string grown;
  return std::string(converter.convert({bytes.data(), text.size()}, bytes.size(), grown));
}

std::string fileConverted(const CompiledDictionary& d, ScanMode mode, TextMode textMode,
                          const std::string& text) {
  const testing_support::TempFolder folder("recase-off-on");
  convertFile(folder.write("in.txt", text), folder.path("out.txt"), d, mode, textMode);
  return folder.read("out.txt");
}

// The plain dictionary's conversion by the references: lines, guards, then the markers.
std::string referenceText(const CompiledDictionary& d, ScanMode mode, const std::string& text) {
  ReferenceConverter reference(d, mode);
  std::string out;
  for (const auto& [line, end] : cutLines(text, TextMode::Unix))
    out += reference.convertLine(line) + end;
  applyGuardsLiterally(d, text, out, mode);
  applyOffOnLiterally(text, out, TextMode::Unix);
  return out;
}

TEST(OffOnTest, MarkersStopAndRestartRespelling) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"begin {recase: off} begin end {recase: on} end",
       "BEGIN {recase: off} begin end {recase: on} END"},
      // the state carries over lines, to the text's end when no "on" follows
      {"end\n// recase: off\nbegin\n\nend x", "END\n// recase: off\nbegin\n\nend x"},
      {"// recase: off\nbegin\n// recase: on\nbegin",
       "// recase: off\nbegin\n// recase: on\nBEGIN"},
      // one line, whole, the code before the marker too
      {"begin x { recase: off-line } end\nend", "begin x { recase: off-line } end\nEND"},
      {"a\n  pos(x) // recase: off-line", "a\n  pos(x) // recase: off-line"},
      // an "on" or "off-line" means nothing where respelling is on or off already
      {"{recase: on} end {recase: off}{recase: off-line}\nend{recase: on}\nend",
       "{recase: on} END {recase: off}{recase: off-line}\nend{recase: on}\nEND"},
      // no marker: another word goes on, or an identifier byte stands before it
      {"{recase: offset} end {recase: off-by-one} end {xrecase: off} end {recase:off} end",
       "{recase: offset} END {recase: off-by-one} END {xrecase: off} END {recase:off} END"},
      {"{Recase: off} end {recase: OFF} end", "{Recase: off} END {recase: OFF} END"},
      // the guards still hold outside
      {"pos x {recase: off} pos(x) {recase: on} pos(x)",
       "pos X {recase: off} pos(x) {recase: on} Pos(X)"},
  };
  const std::vector<CompiledDictionary> ds = dictionaries();
  for (const auto& [text, expected] : cases) {
    for (const CompiledDictionary& d : ds) {
      // The plain dictionary respells "pos" everywhere.
      if (d.guards.lines.empty() && text.find("pos") != std::string::npos) continue;
      EXPECT_EQ(converted(d, ScanMode::SingleByte, TextMode::Unix, text), expected) << text;
      EXPECT_EQ(fileConverted(d, ScanMode::SingleByte, TextMode::Unix, text), expected) << text;
      EXPECT_EQ(fileConverted(d, ScanMode::ShiftJis, TextMode::Unix, text), expected) << text;
    }
    EXPECT_EQ(referenceText(ds[1], ScanMode::SingleByte, text), expected) << text;
  }
}

TEST(OffOnTest, RangesCarryOverTheTextsOfAnInput) {
  const std::string text =
      "a // recase: off\r\nb\r\nc recase: on d\r\ne // recase: off-line\r\nf\r\n{recase: off} g";
  std::vector<KeptRange> whole;
  OffOnRanges(TextMode::Dos).next(text, whole);
  // Cut where no marker and no line with one is cut: after line ends, inside the range that is
  // kept, and right before the last marker.
  std::vector<std::size_t> cuts = {0, text.find("c ") + 2, text.rfind('{') + 1, text.size()};
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    cuts.push_back(at + 1);
  for (const std::size_t cut : cuts) {
    const std::string_view a = std::string_view(text).substr(0, cut);
    OffOnRanges ranges(TextMode::Dos);
    std::vector<KeptRange> first, second;
    ranges.next(a, first);
    ranges.next(std::string_view(text).substr(cut), second);
    std::string kept(text.size(), '.'), want(text.size(), '.');
    for (const KeptRange& r : first) kept.replace(r.begin, r.end - r.begin, r.end - r.begin, 'k');
    for (const KeptRange& r : second)
      kept.replace(cut + r.begin, r.end - r.begin, r.end - r.begin, 'k');
    for (const KeptRange& r : whole) want.replace(r.begin, r.end - r.begin, r.end - r.begin, 'k');
    EXPECT_EQ(kept, want) << "cut at " << cut;
  }
}

TEST(OffOnTest, ConversionsAgreeWithTheReferenceOnRandomTexts) {
  const std::vector<CompiledDictionary> ds = dictionaries();
  testing_support::RandomText random(33);
  const std::vector<std::string> words = {
      "begin",   "End",  "pos", "x",    "(",           " ",          "\n",
      "{",       "}",    "'",   "//",   "recase: off", "recase: on", "recase: off-line",
      "recase:", " off", "-",   "\x83", "\r",          "r_____:",    "xxxxxxxxxxxxxxxx"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::size_t n = random.pick(16); n > 0; --n) text += words[random.pick(words.size() - 1)];
    for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
      const std::string expected = referenceText(ds[1], mode, text);
      ASSERT_EQ(converted(ds[1], mode, TextMode::Unix, text), expected) << "'" << text << "'";
      if (round % 50 == 0) {
        ASSERT_EQ(fileConverted(ds[1], mode, TextMode::Unix, text), expected) << "'" << text << "'";
      }
      // Line by line and by blocks alike, the input held whole or not.
      for (const std::size_t k : {2, 3})
        ASSERT_EQ(converted(ds[k], mode, TextMode::Unix, text),
                  fileConverted(ds[k], mode, TextMode::Unix, text))
            << "'" << text << "'";
    }
  }
}

TEST(OffOnTest, FindingsLeaveOutWhatTheMarkersKeep) {
  const CompiledDictionary d = dictionaries()[0];
  const FindingFinder finder(d, ScanMode::SingleByte, TextMode::Unix);
  const std::string text =
      "begin // recase: off\nbegin\n// recase: on\nend x // recase: off-line\nend";
  std::vector<std::size_t> offsets;
  for (const Finding& f : finder.find(text)) offsets.push_back(f.offset);
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, text.rfind("end")}));
  EXPECT_EQ(finder.find(text, converted(d, ScanMode::SingleByte, TextMode::Unix, text)).size(), 2u);
}

}  // namespace
}  // namespace recase
