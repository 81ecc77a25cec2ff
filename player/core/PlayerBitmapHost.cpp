#include "player/core/PlayerBitmapHost.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "gc/GC.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerCompatibilityFlags.h"
#include "player/display/DisplayList.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/WorkerJob.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "vm/core/QvmCore.h"

namespace player {

bool bitmapSizeAllowedForVersion(int32_t version, int32_t width, int32_t height) {
    if (width < 0 || height < 0) return false;
    if (version >= contentversion::kUnlimitedBitmaps) {
        constexpr int32_t kSideLimit = 107374182;
        if (width <= kSideLimit && height <= kSideLimit && 4 * int64_t(width) * int64_t(height) <= 2147483647)
            return true;
    } else if (version < contentversion::kLargeBitmaps) {
        return width <= 2880 && height <= 2880;
    }
    return width < 8192 && height < 8192 && int64_t(width) * int64_t(height) < 16777216;
}

CTGlobals* PlayerBitmapHost::globals() const {
    return player_->globals();
}

int32_t PlayerBitmapHost::contentVersion() const {
    return versionOverride ? versionOverride : player_->rootContentVersion();
}

int32_t PlayerBitmapHost::displaySampleFactor() const {
    return DisplayList::sampleFactor(player_->stageDisplayList(), &player_->displayHost());
}

uint32_t PlayerBitmapHost::compatibilityFlags() const {
    qvmplus::QvmCore* core = player_->vmCore();
    const qvmplus::CompatibilityFlags* flags = core ? core->currentCompatibilityFlags() : nullptr;
    if (!flags) return 0;
    uint32_t word = flags->bits;
    if (const auto* own = dynamic_cast<const PlayerCompatibilityFlags*>(flags))
        word |= uint32_t(own->playerBits << PlayerCompatibilityFlags::kFirstPlayerBit);
    return word;
}

BitmapSurface* PlayerBitmapHost::createSurface(int32_t width, int32_t height, int32_t format, uint32_t) {
    return newCheckedCpuSurface(width, height, format);
}

namespace {

// The sampler that hears of the calling thread's collector (never the
// player's own: a store may go after its player).
HXgc::IMemorySampler* samplerHere() {
    HXgc::GC* gc = HXgc::GC::current();
    return gc ? gc->sampler : nullptr;
}

} // namespace

void PlayerBitmapHost::SamplerHook::sizeChanged(const void* object) {
    if (HXgc::IMemorySampler* sampler = samplerHere()) sampler->recordResize(object);
}

void PlayerBitmapHost::SamplerHook::freed(const void* object) {
    if (HXgc::IMemorySampler* sampler = samplerHere()) sampler->recordDeallocation(object, 0);
}

HXgc::GC* PlayerBitmapHost::collector() const {
    return ended_.load(std::memory_order_acquire) ? nullptr : player_->legacy().collector();
}

void PlayerBitmapHost::postToPlayerWorker(WorkerJob* job) {
    // No worker: bitmaps of this host are never split into bands.
    job->abort();
    job->destroy();
}

namespace {

struct BitmapHostTable {
    std::mutex lock;
    std::map<CorePlayer*, RenderHost*> installed;
    std::map<CorePlayer*, std::unique_ptr<PlayerBitmapHost>> defaults;
    // The default hosts of players that ended.
    std::vector<std::unique_ptr<PlayerBitmapHost>> ended;
};

BitmapHostTable& bitmapHostTable() {
    // Never destroyed: stores released at exit still reach their host.
    static auto* table = new BitmapHostTable;
    return *table;
}

} // namespace

RenderHost* bitmapHostOf(CorePlayer* player) {
    BitmapHostTable& t = bitmapHostTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.installed.find(player);
    if (it != t.installed.end()) return it->second;
    std::unique_ptr<PlayerBitmapHost>& host = t.defaults[player];
    if (!host) host = std::make_unique<PlayerBitmapHost>(player);
    return host.get();
}

RenderHost* existingBitmapHostOf(CorePlayer* player) {
    BitmapHostTable& t = bitmapHostTable();
    std::lock_guard<std::mutex> g(t.lock);
    if (auto it = t.installed.find(player); it != t.installed.end()) return it->second;
    auto it = t.defaults.find(player);
    return it != t.defaults.end() ? it->second.get() : nullptr;
}

void setBitmapHost(CorePlayer* player, RenderHost* host) {
    BitmapHostTable& t = bitmapHostTable();
    std::lock_guard<std::mutex> g(t.lock);
    if (host)
        t.installed[player] = host;
    else
        t.installed.erase(player);
}

void endBitmapHost(CorePlayer* player) {
    BitmapHostTable& t = bitmapHostTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.defaults.find(player);
    if (it == t.defaults.end()) return;
    it->second->playerEnded();
    t.ended.push_back(std::move(it->second));
    t.defaults.erase(it);
}

} // namespace player
