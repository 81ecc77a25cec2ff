// The shared handle of a bitmap store: made on first request with one count
// (the store's own), raised by every holder, and released with keep 1 by
// holders that leave the store alive or keep 0 by the last owner; the store
// itself, as it goes, releases its count with storeGone.
#pragma once

#include <cstdint>

namespace player {

class SBitmapCore;

class SBitmapHandle {
public:
    explicit SBitmapHandle(SBitmapCore* core) : core_(core) {}

    // One count less. While counts remain: at 1 a store marked to purge when
    // unshared drops its pixels. At 0 the store forgets the handle, the
    // handle is freed and, without keep, the store is deleted.
    static void release(SBitmapHandle* handle, bool keep);
    // The store's count as the store goes: the holders left keep a handle
    // without a store. (A holder that leaves the store alive keeps the
    // handle on it: forgotten then, the owner's last release could not
    // delete it.)
    static void storeGone(SBitmapHandle* handle);

    SBitmapCore* core() const { return core_; }
    int32_t count() const { return count_; }
    void raise() { ++count_; }

private:
    SBitmapCore* core_;
    int32_t count_ = 1;
};

} // namespace player
