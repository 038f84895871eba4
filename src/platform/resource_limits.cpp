#include "platform/resource_limits.h"

#include <signal.h>

namespace recase {

void installLimitHandlers() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace recase
