// What the bitmaps of a player make their pixel stores over: the render host
// each player hands its BitmapData cores and the stores of its content
// files' image tags (surfaces in memory, the bitmap size check of the root
// content's version, the image-tag decoder). A player without one
// installed gets a default host on first use; an owner that installs its
// own keeps it alive as long as any bitmap of that player exists.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/BitmapMemoryHook.h"
#include "player/render/soft/bitmap/ImageTagDecoder.h"

namespace player {

class CorePlayer;

// The player's bitmap size check for content of that version: negative
// sizes fail; up to version 9 each side at most 2,880; versions 10 to 12
// each side below 8,192 and fewer than 16,777,216 pixels; from version 13
// each side at most 107,374,182 and 4 × width × height within a signed
// 32-bit word, or else the rule of versions 10 to 12.
bool bitmapSizeAllowedForVersion(int32_t version, int32_t width, int32_t height);

// The default host: CPU surfaces, the size rule of the player's root
// content version, image tags decoded on the calling thread, the bitmaps'
// sizes told to the collector's memory sampler and their pixels charged to
// the player's collector as external memory while the player lives.
// versionOverride (when not 0) stands for that version.
class PlayerBitmapHost : public RenderHost {
public:
    explicit PlayerBitmapHost(CorePlayer* player) : player_(player) {}

    CTGlobals* globals() const override;
    int32_t contentVersion() const override;
    bool usesFloatMatrices() const override { return true; }
    // Always: large paints, filters, copies and colour transforms split into
    // bands on the background threads (unless the DisableMulticoreRenderer
    // setting turned them off).
    bool allowsThreadedRendering() const override { return true; }
    bool isBitmapSizeAllowed(int32_t width, int32_t height) const override {
        return bitmapSizeAllowedForVersion(contentVersion(), width, height);
    }
    void flagContentError() override { contentError_ = true; }
    bool contentErrorFlagged() const override { return contentError_; }
    bool gpuEdgeSwitch() const override { return false; }
    BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    void postToPlayerWorker(WorkerJob* job) override;
    Telemetry* telemetry() const override { return nullptr; }
    ImageBuilder* imageBuilder() override { return &decoder_; }
    // The sample factor of the player's stage list (2 without one).
    int32_t displaySampleFactor() const override;
    // The first 32 switches of the running script code's compatibility
    // record (the VM's bits 0 to 21, the player's from bit 24); 0 when no
    // script machine runs.
    uint32_t compatibilityFlags() const override;
    // The charged sizes of the bitmap data objects go to the memory sampler
    // of the collector the calling thread is in, when one listens.
    BitmapMemoryHook* bitmapMemoryHook() const override { return &samplerHook_; }
    // The player's collector; none once the player went (a store released
    // later charges nothing back).
    HXgc::GC* collector() const override;
    // The player ends: its collector goes with it.
    void playerEnded() { ended_.store(true, std::memory_order_release); }

    int32_t versionOverride = 0;

private:
    class SamplerHook : public BitmapMemoryHook {
    public:
        void sizeChanged(const void* object) override;
        void freed(const void* object) override;
    };

    CorePlayer* player_;
    mutable SamplerHook samplerHook_;
    ImageTagDecoder decoder_;
    bool contentError_ = false;
    std::atomic<bool> ended_{false};
};

// The host of the player's script bitmaps: the installed one, else the
// player's default host (made on first use and kept for the process, so
// that stores released after the player still find it).
RenderHost* bitmapHostOf(CorePlayer* player);
// The installed host or the default one already made, else null (makes
// nothing: the frame tick ages a cache only where one exists).
RenderHost* existingBitmapHostOf(CorePlayer* player);
// Installs host for the player (null: back to the default).
void setBitmapHost(CorePlayer* player, RenderHost* host);
// The player ends: its default host (which stores may still use) answers
// no collector from now on, and a player made later at the same address
// gets a host of its own.
void endBitmapHost(CorePlayer* player);

} // namespace player
