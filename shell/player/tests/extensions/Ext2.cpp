// A small native extension with plain entry-point names, and one whose name
// is longer than the 120 characters the lookup tells apart.
#include "player/foundation/NativeExtension.h"
#include "shell/player/tests/extensions/TestExtensions.h"

namespace {
const char ext2Data[] = "ext2 data";
} // namespace

extern "C" void Init(void** extensionData, player::ExtensionContextInitializer*,
                     player::ExtensionContextFinalizer*) {
    testextensions::log().push_back("Init");
    *extensionData = const_cast<char*>(ext2Data);
}

// 121 characters: only its last one lies past what the lookup compares.
extern "C" void
ext2_LongName_0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789_tail_A(
    void**, player::ExtensionContextInitializer*, player::ExtensionContextFinalizer*) {
    testextensions::log().push_back("long name");
}
