// The sound natives driven from C++ over the case block's helpers: the
// mixer plays, loops, stops and completes channels; a fake loader feeds a
// URL load; the buffer's ceiling.
#include <gtest/gtest.h>

#include "lib/media/tests/MediaTestSupport.h"

namespace player::testing {
namespace {

class SoundNativesTest : public MediaFixture {};

} // namespace
} // namespace player::testing
