// What a camera roll hands its requests to: the platform's media manager
// and the operation it makes for each request. The platform-neutral forms
// answer that nothing is supported and post "error" 2037 for every
// request; a platform installs its own manager factory (the shell's saves
// into the photo album and browses it through the image picker).
//
// An operation is a completion-message sender: its results are queued and
// delivered on the main thread, the first delivery cancels it (later
// messages are dropped), and the reaper deletes it once it is cancelled
// and released. Whoever works on it away from its messages (a save
// request, a browse controller) clears the release flag while it does.
#pragma once

#include <cstdint>
#include <memory>

#include "player/foundation/NetworkASync.h"
#include "player/geometry/SRECT.h"

namespace player {
class BitmapSurface;
class CorePlayer;
class MediaBufferSource;
} // namespace player

namespace qvmplus {

class CameraRollObject;
class ScriptObjectPin;

class MediaManagerOperation : public player::NetworkASync {
public:
    // A result delivered to the target on the main thread: the error code,
    // 0 for success (a save) or cancel (a browse).
    using ResultCallback = void (*)(CameraRollObject* target, int32_t code);

    MediaManagerOperation(player::CorePlayer* player, CameraRollObject* target, ResultCallback save,
                          ResultCallback browse);
    ~MediaManagerOperation() override;

    // The requests; here each posts 2037.
    virtual void addBitmapData(player::BitmapSurface* surface);
    virtual void browseForImage();
    virtual void browseForImage(double width, double height, const player::SRECT& origin);

    // From whatever serves the request, on any thread.
    void postSaveResult(int32_t code);
    void postBrowseResult(int32_t code);
    // A picked picture: delivered as "select" with a promise of its stream
    // of that media type.
    void postImagePicked(std::unique_ptr<player::MediaBufferSource> holder, const char* mediaType);
    // Cleared while a platform object works on the operation, set when it
    // lets go.
    void setReleased(bool released) { setDone(released); }
    player::CorePlayer* corePlayer() const { return player_; }

private:
    class Result;
    class ImagePicked;

    player::CorePlayer* player_;
    ScriptObjectPin* target_;
    CameraRollObject* object_;
    ResultCallback save_;
    ResultCallback browse_;
};

class PlatformMediaManager {
public:
    explicit PlatformMediaManager(player::CorePlayer* player) : player_(player) {}
    virtual ~PlatformMediaManager() = default;
    PlatformMediaManager(const PlatformMediaManager&) = delete;
    PlatformMediaManager& operator=(const PlatformMediaManager&) = delete;

    virtual MediaManagerOperation* createOperation(CameraRollObject* target,
                                                   MediaManagerOperation::ResultCallback save,
                                                   MediaManagerOperation::ResultCallback browse);
    virtual bool supportsAddBitmapData() const { return false; }
    virtual bool supportsBrowseForImage() const { return false; }
    player::CorePlayer* player() const { return player_; }

    // The platform's manager for a player (the neutral one without a
    // factory). The factory is installed once at start-up.
    using Factory = PlatformMediaManager* (*)(player::CorePlayer* player);
    static void setFactory(Factory factory);
    static std::unique_ptr<PlatformMediaManager> create(player::CorePlayer* player);

private:
    player::CorePlayer* player_;
};

} // namespace qvmplus
