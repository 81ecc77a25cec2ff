// The load of a movie's debugging information beside the movie: its bytes
// gather in a buffer of their own, and its completion resumes the movie it
// belongs to when that movie still exists.
#pragma once

#include "player/content/ScriptPlayer.h"

namespace player {

class ScriptPlayerHandle;

class SideLoader : public ScriptPlayer {
public:
    // movie: the handle of the movie the request belongs to, or null; the
    // loader takes a reference of its own.
    SideLoader(ContentHost* host, ScriptPlayerHandle* movie);
    ~SideLoader() override;

    int isSideLoad() const override { return 1; }
    bool ownedByItsLoad() const override { return true; }
    void pushData(const uint8_t* data, int32_t n, int start) override;
    void finishSniffedData() override {}
    void parseData(const uint8_t* data, int32_t n, bool* stop, int flag) override;
    void loadComplete(bool success, int version) override;
    ScriptPlayerHandle* movie() const { return movie_; }

private:
    ScriptPlayerHandle* movie_;
    int32_t targetId_ = -1;
};

} // namespace player
