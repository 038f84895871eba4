/*
 * Counts what became of a run's files and turns the counts into a summary line and an exit status.
 * In both status functions a refused file outweighs a change, so kStatusChangesFound also tells
 * that no file was refused.
 */
#include "driver/run_tally.h"

#include <string_view>

namespace recase {
namespace {

std::string countOf(std::size_t n, std::string_view one, std::string_view more) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : more);
}

}  // namespace

void RunTally::add(Outcome outcome) {
  switch (outcome) {
    case Outcome::Unchanged:
      ++unchanged;
      break;
    case Outcome::Changed:
      ++changed;
      break;
    case Outcome::Refused:
    // Shares the count of Refused, so a run that was interrupted gets kStatusFilesFailed from
    // runStatus.
    case Outcome::Stopped:
      ++refused;
      break;
  }
}

std::string summaryLine(const RunTally& tally, FileMode mode) {
  const bool would = mode == FileMode::Check || mode == FileMode::Diff;
  return countOf(tally.changed, "file", "files") +
         (would ? " would be respelled, " : " respelled, ") + std::to_string(tally.unchanged) +
         " unchanged, " + std::to_string(tally.refused) + " refused\n";
}

int runStatus(const RunTally& tally, FileMode mode) {
  if (tally.refused > 0) return kStatusFilesFailed;
  // In the other modes a changed file is the work done and not a finding, so the status stays 0.
  if (tally.changed > 0 && (mode == FileMode::Check || mode == FileMode::Diff))
    return kStatusChangesFound;
  return 0;
}

std::string learnSummaryLine(const LearnTally& tally) {
  // Unsigned, so `files` must include the refused ones, or the difference would wrap around.
  const std::size_t learntFrom = tally.files - tally.refused;
  return countOf(tally.identifiers, "identifier", "identifiers") +
         (tally.all ? "" : " spelled more than one way") + " in " +
         countOf(learntFrom, "file", "files") + ", " + std::to_string(tally.refused) + " refused\n";
}

int learnStatus(const LearnTally& tally) {
  if (tally.refused > 0) return kStatusFilesFailed;
  return tally.report && tally.identifiers > 0 ? kStatusChangesFound : 0;
}

}  // namespace recase
