// Objects whose data points into a content file's buffer (bytecode strings
// and the like) register here, so that the buffer can be freed while they
// live: each survivor is given a copy of its bytes first. The list holds
// them weakly; the object is shared by a movie and the timelines placed
// from it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

namespace player {

class TagBuffer;

struct BufferUser {
    BufferUser(const uint8_t* data, int32_t length, TagBuffer* buffer);
    ~BufferUser();
    BufferUser(const BufferUser&) = delete;
    BufferUser& operator=(const BufferUser&) = delete;

    // Copies the bytes into a block of length + 1 (zero-terminated), points
    // at the copy and drops the buffer reference. Nothing for length -1 or
    // when the copy cannot be had.
    void detach();

    const uint8_t* data;
    int32_t length;
    TagBuffer* buffer; // a counted reference, or null once detached
    uint8_t* copy = nullptr;
};

class BufferUsers {
public:
    void add(const std::shared_ptr<BufferUser>& user) { items_.push_back(user); }
    // Drops the entries whose users are gone; the count of live ones.
    int32_t dropCollected();
    void detachAll();

private:
    std::list<std::weak_ptr<BufferUser>> items_;
};

} // namespace player
