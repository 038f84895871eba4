/*
 * Pins down the closing line and the exit status that a run derives from what became of its files.
 * Both tests are tables: the first feeds outcomes one by one into a tally and then asks for line
 * and status in a given mode, the second fills a learn tally by hand. A failure of a line or a
 * status names its row, counted from 0.
 */
#include "driver/run_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

using O = Outcome;

// A refused or stopped file gives 16, whatever else happened; failing that, a change gives 1 in
// Check and Diff and 0 in InPlace and Print. The wording follows the mode too: Check and Diff say
// "would be respelled".
TEST(RunTallyTest, OutcomesGiveTheSummaryAndTheStatus) {
  struct Case {
    std::vector<Outcome> outcomes;
    FileMode mode;
    std::string summary;
    int status;
  };
  const std::vector<Case> cases = {
      {{}, FileMode::InPlace, "0 files respelled, 0 unchanged, 0 refused\n", 0},
      {{O::Changed}, FileMode::InPlace, "1 file respelled, 0 unchanged, 0 refused\n", 0},
      {{O::Changed, O::Unchanged, O::Changed},
       FileMode::InPlace,
       "2 files respelled, 1 unchanged, 0 refused\n",
       0},
      {{O::Changed}, FileMode::Check, "1 file would be respelled, 0 unchanged, 0 refused\n", 1},
      {{O::Changed, O::Changed},
       FileMode::Diff,
       "2 files would be respelled, 0 unchanged, 0 refused\n",
       1},
      {{O::Unchanged}, FileMode::Check, "0 files would be respelled, 1 unchanged, 0 refused\n", 0},
      // A refusal outweighs a change found, in every mode.
      {{O::Changed, O::Refused},
       FileMode::Check,
       "1 file would be respelled, 0 unchanged, 1 refused\n",
       16},
      {{O::Refused}, FileMode::InPlace, "0 files respelled, 0 unchanged, 1 refused\n", 16},
      {{O::Unchanged, O::Refused},
       FileMode::Print,
       "0 files respelled, 1 unchanged, 1 refused\n",
       16},
      // A change printed to the output is no finding.
      {{O::Changed}, FileMode::Print, "1 file respelled, 0 unchanged, 0 refused\n", 0},
      // A file stopped before its end is not done.
      {{O::Changed, O::Stopped},
       FileMode::InPlace,
       "1 file respelled, 0 unchanged, 1 refused\n",
       16},
  };
  for (const Case& c : cases) {
    RunTally tally;
    for (const Outcome outcome : c.outcomes) tally.add(outcome);
    // done() counts refused and stopped files as well: Changed and Stopped together make 2.
    EXPECT_EQ(tally.done(), c.outcomes.size());
    EXPECT_EQ(summaryLine(tally, c.mode), c.summary) << "row " << (&c - cases.data());
    EXPECT_EQ(runStatus(tally, c.mode), c.status) << "row " << (&c - cases.data());
  }
}

// The files in the line are the first number less the second: {3, 2, 1, false, false} reads "in 1
// file, 2 refused".
TEST(RunTallyTest, LearnCountsOnlyTheFilesLearntFrom) {
  struct Case {
    LearnTally tally;
    std::string summary;
    int status;
  };
  // With the fourth member true the words "spelled more than one way" drop out; the fifth lets a
  // count above 0 raise the status to 1, unless a refusal makes it 16.
  const std::vector<Case> cases = {
      {{2, 0, 3, false, false},
       "3 identifiers spelled more than one way in 2 files, 0 refused\n",
       0},
      {{1, 0, 1, false, false}, "1 identifier spelled more than one way in 1 file, 0 refused\n", 0},
      {{3, 2, 1, false, false},
       "1 identifier spelled more than one way in 1 file, 2 refused\n",
       16},
      {{3, 1, 5, true, false}, "5 identifiers in 2 files, 1 refused\n", 16},
      {{1, 0, 0, true, false}, "0 identifiers in 1 file, 0 refused\n", 0},
      // The report is a finding when it names an identifier.
      {{2, 0, 1, false, true}, "1 identifier spelled more than one way in 2 files, 0 refused\n", 1},
      {{2, 0, 0, false, true},
       "0 identifiers spelled more than one way in 2 files, 0 refused\n",
       0},
      {{2, 1, 1, false, true}, "1 identifier spelled more than one way in 1 file, 1 refused\n", 16},
      {{2, 2, 0, false, false},
       "0 identifiers spelled more than one way in 0 files, 2 refused\n",
       16},
  };
  for (const Case& c : cases) {
    // The row is a pointer difference, so c must stay a reference into cases; a copy would have an
    // unrelated address.
    EXPECT_EQ(learnSummaryLine(c.tally), c.summary) << "row " << (&c - cases.data());
    EXPECT_EQ(learnStatus(c.tally), c.status) << "row " << (&c - cases.data());
  }
}

}  // namespace
}  // namespace recase
