#include "tests/player/lib/PlayerTestLibrary.h"

#include "player_test_lib.h"

namespace player::testing {

namespace {

const char* const kPlayerTestClassNames[] = {
#define PLAYER_CLASS_ENTRY(Id, name, source, ClassType, InstanceType, placeholder) name,
#include "tests/player/lib/PlayerTestClasses.def"
#undef PLAYER_CLASS_ENTRY
};

} // namespace

const PlayerLibrary& playerTestLibrary() {
    static const PlayerLibrary library{&qvmplus::aot::player_test_lib::libraryBlock, kPlayerTestClassNames};
    return library;
}

} // namespace player::testing
