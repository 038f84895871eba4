// Why the rules of planConversion give the same output on every path: the line path seeks the
// earliest start marker of any pair and reorders the pairs as it goes, so that where two start
// markers can begin at one place the order it keeps decides which region opens. Where only one
// can (no start marker begins another, none is empty), and none can begin inside an identifier
// (none begins with an identifier byte), the text's own bytes decide everything, so the blocks
// may be converted in one pass each, out of order and on several threads. A marker holding a line
// end is never found inside a line by the line path, so the blocks, which see across lines, must
// not take it.
#include "convert/conversion_plan.h"

#include <algorithm>
#include <string_view>

namespace recase {
namespace {

int pairCountOf(const CommentTable& comments) {
  return std::min<int>(comments.count, kMaxCommentPairs);
}

// A word pair is found by its words where the blocks check the kinds, and never by the walk.
bool isWord(const CommentTable& comments, int i) {
  return comments.pairs[i].kind == PairKind::Word;
}

bool takesBlocks(const CommentTable& comments) {
  const int m = pairCountOf(comments);
  for (int i = 1; i <= m; ++i) {
    if (isWord(comments, i)) continue;
    const std::string_view start = comments.pairs[i].start.view();
    if (start.empty() || isIdentByte(start[0])) return false;
    for (const std::string_view marker : {start, comments.pairs[i].end.view()})
      if (marker.find_first_of("\r\n") != std::string_view::npos) return false;
    for (int j = 1; j <= m; ++j)
      if (i != j && !isWord(comments, j) && comments.pairs[j].start.view().starts_with(start))
        return false;
  }
  return true;
}

// The markers the walk by events can take, for a table that takesBlocks.
bool takesEventWalk(const CommentTable& comments, ScanMode mode) {
  const int m = pairCountOf(comments);
  for (int i = 1; i <= m; ++i) {
    if (isWord(comments, i)) continue;
    const std::string_view start = comments.pairs[i].start.view();
    const std::string_view end = comments.pairs[i].end.view();
    if (start.size() > 8 || end.size() > 8) return false;
    if (std::ranges::any_of(start, [](char byte) { return isIdentByte(byte); })) return false;
    // In Shift-JIS the trail bytes are found by the runs of lead bytes, which a marker that
    // holds one would cut.
    const auto leads = [](char byte) { return isLeadByte(byte); };
    if (mode == ScanMode::ShiftJis &&
        (std::ranges::any_of(start, leads) || std::ranges::any_of(end, leads)))
      return false;
    for (int j = 1; j <= m; ++j)
      if (i != j && !isWord(comments, j) && comments.pairs[j].start.view()[0] == start[0])
        return false;
  }
  return true;
}

// The kinds that the blocks take as plain pairs and check (ConversionPlan::checksKinds).
bool takesKindsAsPlainPairs(const CommentTable& comments, ScanMode mode) {
  if (mode != ScanMode::SingleByte) return false;
  int words = 0;
  bool identInMarkers = false;
  for (int i = 1; i <= pairCountOf(comments); ++i) {
    const CommentPair& pair = comments.pairs[i];
    if (pair.kind == PairKind::Word) {
      ++words;
      continue;
    }
    for (const std::string_view marker : {pair.start.view(), pair.end.view()})
      identInMarkers |= std::ranges::any_of(marker, [](char byte) { return isIdentByte(byte); });
    if (pair.kind == PairKind::Plain) continue;
    if (pair.kind != PairKind::Nesting && pair.kind != PairKind::LineBounded) return false;
    if (pair.end.empty() || !pair.continuation.empty()) return false;
    if (std::ranges::any_of(pair.start.view(), [](char byte) { return isIdentByte(byte); }))
      return false;
  }
  // One word pair, whose words cut the text where no other marker can stand across the cut.
  return words == 0 || (words == 1 && !identInMarkers);
}

bool scansQuickly(const CommentTable& comments) {
  for (int i = 1; i <= pairCountOf(comments); ++i) {
    const std::string_view start = comments.pairs[i].start.view();
    if (start.empty() || isIdentByte(start[0])) return false;
  }
  return true;
}

}  // namespace

std::vector<WindowClassifier::Group> blockPatterns(const CommentTable& comments,
                                                   TextMode textMode) {
  auto patternOf = [](std::string_view marker) {
    WindowClassifier::Pattern pattern;
    pattern.first = static_cast<unsigned char>(marker[0]);
    pattern.hasSecond = marker.size() >= 2;
    if (pattern.hasSecond) pattern.second = static_cast<unsigned char>(marker[1]);
    return pattern;
  };
  std::vector<WindowClassifier::Group> groups(1);
  // A nesting pair's start marker is left out of the last group: the walk by events takes the
  // places of group 0 with it.
  WindowClassifier::Group anyEnd;
  for (int i = 1; i <= pairCountOf(comments); ++i) {
    if (isWord(comments, i)) {  // nothing is sought for it
      groups.emplace_back();
      continue;
    }
    groups[0].push_back(patternOf(comments.pairs[i].start.view()));
    const CommentPair& pair = comments.pairs[i];
    const std::string_view end = pair.end.view();
    WindowClassifier::Group lineEnds = {patternOf("\r")};
    if (textMode == TextMode::Unix) lineEnds.push_back(patternOf("\n"));
    WindowClassifier::Group group =
        end.empty() ? lineEnds : WindowClassifier::Group{patternOf(end)};
    if (!end.empty() && pair.kind == PairKind::LineBounded)
      group.insert(group.end(), lineEnds.begin(), lineEnds.end());
    anyEnd.insert(anyEnd.end(), group.begin(), group.end());
    if (!end.empty() && pair.kind == PairKind::Nesting)
      group.push_back(patternOf(pair.start.view()));
    groups.push_back(group);
  }
  groups.push_back(anyEnd);
  return groups;
}
static_assert(kMaxCommentPairs * 3 <= WindowClassifier::kMaxPatterns, "all patterns are sought");

ConversionPlan planLines(const CommentTable& comments, ScanMode mode, Build build) {
  ConversionPlan plan;
  plan.mode = mode;
  if (hasRegionKinds(comments)) {
    plan.path = ConversionPath::LinesByRegionKinds;
    return plan;
  }
  plan.path = build == Build::Fast && scansQuickly(comments) ? ConversionPath::LinesQuickScan
                                                             : ConversionPath::LinesStepByStep;
  return plan;
}

ConversionPlan planConversion(const CommentTable& comments, ScanMode mode, TextMode textMode,
                              Build build, VectorCode code) {
  ConversionPlan plan = planLines(comments, mode, build);
  plan.textMode = textMode;
  if (build == Build::Plain || !takesBlocks(comments)) return plan;
  if (plan.path == ConversionPath::LinesByRegionKinds) {
    if (!takesKindsAsPlainPairs(comments, mode)) return plan;
    // The places to check are sought with the end markers: the classifier must seek them all.
    std::size_t patterns = 0;
    for (const WindowClassifier::Group& group : blockPatterns(comments, textMode))
      patterns += group.size();
    if (patterns > WindowClassifier::kMaxPatterns) return plan;
    plan.checksKinds = true;
  }
  plan.code = std::min(code, widestVectorCode());
  plan.path = ConversionPath::Blocks;
  if (takesEventWalk(comments, mode)) {
    // The classifier gives the end patterns with every window only where its byte shuffles have
    // bits left for them; the walk needs them.
    const std::size_t anyEnd = static_cast<std::size_t>(pairCountOf(comments)) + 1;
    const WindowClassifier classifier(blockPatterns(comments, textMode), mode == ScanMode::ShiftJis,
                                      VectorCode::Portable, anyEnd);
    if (classifier.givesAlso()) plan.path = ConversionPath::BlocksByEvents;
  }
  return plan;
}

}  // namespace recase
