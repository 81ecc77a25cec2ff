// A sound that a legacy Sound object loads from a URL: a content file of
// its own (the loaded MP3 wrapped as a movie that defines sound 1, or, for
// a streamed load, a movie of stream blocks its timeline plays as they
// arrive), numbered by the player's count of sound loads. The player keeps
// it until the Sound object loads another URL or goes; the object's natives
// hear of its tags and of the load's end through its client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace player {

class CorePlayer;
class ScriptObject;
class ScriptPlayer;
class ScriptThread;

class SoundLoadClient {
public:
    // ID3 bytes of the loading sound: code 2 the start of a stream, 3 the
    // whole file, 4 the last 128 bytes seen.
    virtual void soundTags(CorePlayer& player, ScriptObject* owner, const uint8_t* data, size_t n,
                           int code) = 0;
    // The load ended (its sound defined when it succeeded).
    virtual void soundLoaded(CorePlayer& player, ScriptObject* owner, bool success) = 0;

protected:
    ~SoundLoadClient() = default;
};

struct SoundLoader {
    SoundLoader() = default;
    ~SoundLoader();
    SoundLoader(const SoundLoader&) = delete;
    SoundLoader& operator=(const SoundLoader&) = delete;

    int32_t number = -1;
    // Owned: the timeline goes first, the file after it.
    ScriptPlayer* file = nullptr;
    std::unique_ptr<ScriptThread> timeline;
    // The Sound object; null once it went or moved to another load.
    ScriptObject* owner = nullptr;
    SoundLoadClient* client = nullptr;
    bool streamed = false;
};

} // namespace player
