// The counted weak handle others keep instead of a ScriptPlayer pointer: the
// player holds one reference and clears the pointer when it goes, so every
// other holder then reads null.
#pragma once

#include <cstdint>

namespace player {

class ScriptPlayer;

class ScriptPlayerHandle {
public:
    explicit ScriptPlayerHandle(ScriptPlayer* player) : player_(player) {}

    ScriptPlayer* player() const { return player_; }
    int32_t refCount() const { return refCount_; }
    void retain() { ++refCount_; }
    // Frees the handle at the last reference.
    void release() {
        if (--refCount_ == 0) delete this;
    }

private:
    friend class ScriptPlayer;
    ~ScriptPlayerHandle() = default;
    ScriptPlayer* player_;
    int32_t refCount_ = 1;
};

// A file held weakly through its handle (given as file->handle()): reads
// null once the file is gone.
class WeakScriptPlayer {
public:
    WeakScriptPlayer() = default;
    ~WeakScriptPlayer() { set(nullptr); }
    WeakScriptPlayer(const WeakScriptPlayer&) = delete;
    WeakScriptPlayer& operator=(const WeakScriptPlayer&) = delete;

    void set(ScriptPlayerHandle* handle) {
        if (handle) handle->retain();
        if (handle_) handle_->release();
        handle_ = handle;
    }
    ScriptPlayer* get() const { return handle_ ? handle_->player() : nullptr; }

private:
    ScriptPlayerHandle* handle_ = nullptr;
};

} // namespace player
