#include "player/content/BufferUsers.h"

#include <cstdlib>
#include <cstring>

#include "player/geometry/TagBuffer.h"

namespace player {

BufferUser::BufferUser(const uint8_t* d, int32_t n, TagBuffer* b) : data(d), length(n), buffer(b) {
    if (buffer) buffer->retain();
}

BufferUser::~BufferUser() {
    if (buffer) buffer->release();
    std::free(copy);
}

void BufferUser::detach() {
    if (length == -1 || !buffer) return;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(length) + 1));
    if (!block) return;
    if (length > 0) std::memcpy(block, data, size_t(length));
    block[length] = 0;
    std::free(copy);
    copy = block;
    data = block;
    buffer->release();
    buffer = nullptr;
}

int32_t BufferUsers::dropCollected() {
    items_.remove_if([](const std::weak_ptr<BufferUser>& w) { return w.expired(); });
    return int32_t(items_.size());
}

void BufferUsers::detachAll() {
    for (auto& w : items_)
        if (auto user = w.lock()) user->detach();
}

} // namespace player
