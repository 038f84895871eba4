// recase: respells the keywords and identifiers of program text from its dictionaries.
#include <string_view>
#include <vector>

#include "driver/runs.h"
#include "platform/interrupt.h"
#include "platform/program_path.h"
#include "platform/resource_limits.h"
#include "platform/standard_streams.h"
#include "text/path.h"

// Does the process-wide setup before the arguments are read, then leaves the run to runProgram,
// whose result is the exit status.
int main(int argc, char** argv) {
  recase::openClosedStandardStreams();
  recase::ignoreBrokenPipes();
  recase::installInterruptHandler();
  recase::installLimitHandlers();
  const recase::ProgramLocation location = recase::splitPath(recase::programPath());
  std::vector<std::string_view> args;
  // Leaves out argv[0]. The views borrow argv's strings, which last until the process ends.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return recase::runProgram(location, args);
}
