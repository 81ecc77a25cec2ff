#include "player/storage/FileStreamEngine.h"

#include <utility>

#include "player/foundation/ASyncPlayer.h"

namespace player {

FileStreamEngine::FileStreamEngine(ASyncPlayer* player, std::string path, uint32_t flags)
    : NetworkASync(player->asyncManager(), player), flags_(flags), path_(std::move(path)) {}

FileStreamEngine::~FileStreamEngine() {
    releaseOwner();
}

void FileStreamEngine::releaseOwner() {
    FileStreamOwner* owner = owner_;
    detach();
    if (owner) owner->streamEngineGone();
}

} // namespace player
