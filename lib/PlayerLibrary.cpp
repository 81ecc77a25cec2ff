#include "lib/PlayerLibrary.h"

#include "lib_player.h"

namespace player {

namespace {

const char* const kPlayerClassNames[] = {
#define PLAYER_CLASS_ENTRY(Id, name, source, ClassType, InstanceType, placeholder) name,
#include "lib/PlayerClasses.def"
#undef PLAYER_CLASS_ENTRY
};

} // namespace

const PlayerLibrary& playerLibrary() {
    static const PlayerLibrary library{&qvmplus::aot::lib_player::libraryBlock, kPlayerClassNames};
    return library;
}

} // namespace player
