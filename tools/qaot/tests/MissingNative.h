// Tally's C++ half without its native reset: a block built over it must
// fail to compile, naming the method.
#pragma once

#define TALLY_WITHOUT_RESET
#include "tools/qaot/tests/TallyNatives.h"
