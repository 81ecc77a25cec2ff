// The player's own reporter on a telemetry session: at its making it
// announces the player, the platform and which capture categories the
// configuration asks for, gives the collector the session for its spans,
// and enters its commands (".player.gc" asks for a full collection at the
// collector's next exit; ".snapshot.get" and ".displayList.get" are
// declined). It also keeps the digest of the configured password, the
// detailed metrics an EnableTelemetry tag starts, the commands script code
// registers for the tool and the values it sends. It exists while the
// player has a session.
//
// A script command reaches its handler only once detailed metrics run
// (before, the tool is answered -2 "Invalid method"); its parameters become
// a script Array in the handler's own globals (through the bounded
// conversion), and the handler runs in a catch-all frame, so that what it
// throws becomes the answer's error and never reaches the content.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "gc/GCRoot.h"
#include "player/display/RenderRegions.h"
#include "player/foundation/Sha256.h"
#include "player/telemetry/Telemetry.h"
#include "vm/core/Atom.h"
#include "vm/core/AtomList.h"

namespace qvmplus {
class ScriptObject;
class Toplevel;
} // namespace qvmplus

namespace player {

class CorePlayer;
class PlayerQvmCore;
class SecurityContext;
class TelemetrySampler;
struct TelemetryConfig;

class PlayerTelemetry : public RenderRegions, private TelemetryCommandHandler {
public:
    // The password's digest is taken here; the configuration keeps no copy
    // of the password past its own life.
    PlayerTelemetry(CorePlayer* player, Telemetry* session, const TelemetryConfig& config);
    ~PlayerTelemetry() override;
    PlayerTelemetry(const PlayerTelemetry&) = delete;
    PlayerTelemetry& operator=(const PlayerTelemetry&) = delete;

    // SHA-256 of the configured password (of the empty text without one).
    void passwordDigest(uint8_t out[kSha256Length]) const;
    // The content asked for detailed metrics (its tag's digest, if any,
    // already matched): ".tlm.category.start" "customMetrics" and each
    // configured category, then ".tlm.detailedMetrics.start" true.
    void startDetailedMetrics();
    bool detailedMetricsStarted() const { return detailedMetrics_; }

    // A script command: the function (kept alive here) and the security
    // context of the code that registered it; false when the name has one.
    bool addScriptCommandHandler(const char* name, qvmplus::ScriptObject* function,
                                 const SecurityContext* owner);
    void removeScriptCommandHandler(const char* name);
    // Whether a handler is registered, and by which code.
    bool hasScriptCommandHandler(const char* name) const { return handlers_.count(name) != 0; }
    const SecurityContext* scriptCommandOwner(const char* name) const;

    // The script's metric values, converted as they are written, each after
    // its ".tlm.custom.metric.time" record.
    void sendScriptMetric(const char* name, qvmplus::Toplevel* globals, qvmplus::Atom value);
    void sendScriptSpanMetric(const char* name, uint64_t start, qvmplus::Toplevel* globals,
                              qvmplus::Atom value);

    // From the frame tick (and the transport's): the memory metrics whose
    // value changed since they were last sent (a value still 0 is never
    // sent), and with CPU capture the process's load, on change, at most
    // once every 100,001 us of the session's clock.
    void sendPeriodicMetrics();
    // Sends name = value when it differs from what `slot` sent last.
    void sendIfChanged(int slot, const char* name, uint64_t value);
    static constexpr int kMetricSlots = 37;

    Telemetry* session() const { return session_; }

    // Whether the player's VM core needs an allocation sampler, or a stack
    // sampler at least.
    bool allocationTracesConfigured() const { return allocTracesConfigured_ || allAllocTracesConfigured_; }
    bool stackSamplerConfigured() const { return samplerConfigured_; }
    // The core made its telemetry sampler (if any): detailed metrics can
    // start it. coreGone: the core and its sampler are going.
    void setCoreReady(PlayerQvmCore* core);
    void coreGone(PlayerQvmCore* core);
    // The core's telemetry sampler, null without one.
    TelemetrySampler* sampler() const;
    // Bitmaps: the next bitmap's identity in the stream; whether bitmaps
    // report what they change (detailed metrics run); a ".bitmapDataRegion"
    // {xmin, xmax, ymin, ymax, id} as a span from start (or, start 0, as a
    // value).
    uint32_t nextBitmapDataId() { return ++lastBitmapDataId_; }
    bool bitmapTelemetryEnabled() const { return detailedMetrics_ && session_->isActive(); }
    void sendBitmapDataRegion(const char* name, uint64_t start, int32_t xmin, int32_t xmax, int32_t ymin,
                              int32_t ymax, uint32_t id);

    // The render update's regions: a ".region" span {xmin, xmax, ymin,
    // ymax (the rectangle over divisor), the node's instance name, its
    // script class's name, whether the node changed}. An empty rectangle
    // is sent as zeros, unless it starts after the last region sent.
    bool regionsRecorded() const { return session_->isActive(); }
    uint64_t regionTime() override { return session_->currentTime(); }
    void sendRegion(const char* name, SObject* node, const SRECT& rect, int32_t divisor, uint64_t start,
                    bool modified) override;
    void nodeChanged(SObject* node) override {
        dirtyWalkStarting();
        modifiedNodes_.insert(node);
    }
    bool changedSinceRender(SObject* node) const override { return modifiedNodes_.count(node) != 0; }
    void renderPassDone() override { painted_ = true; }
    void dirtyWalkStarting() override {
        if (!painted_) return;
        modifiedNodes_.clear();
        painted_ = false;
    }

    // The transport went away: sampling and allocation recording stop.
    void stopSamplers();
    // The root content's script globals (null before there is a root
    // content file or a core).
    qvmplus::Toplevel* toplevelForTelemetry();

private:
    bool handleCommand(TelemetryRequestContext* context) override;
    bool runScriptCommand(TelemetryRequestContext* context);

    struct Handler {
        uint32_t slot;
        const SecurityContext* owner;
    };
    struct Functions {
        explicit Functions(HXgc::GC* gc) : atoms(gc, 4), root(gc, &atoms, uint32_t(sizeof atoms)) {}
        ~Functions() { atoms.destroy(); }
        qvmplus::AtomList atoms;
        HXgc::GCRoot root;
    };

    CorePlayer* player_;
    Telemetry* session_;
    HXgc::GC* collector_ = nullptr;
    uint32_t instanceNumber_ = 0;
    // Configured capture categories ("sampler" never is: this platform has
    // no stack sampling to offer).
    bool zeziz3AConfigured_, samplerConfigured_, displayObjectsConfigured_, allocTracesConfigured_,
        allAllocTracesConfigured_;
    uint8_t passwordDigest_[kSha256Length];
    uint64_t lastSent_[kMetricSlots] = {};
    bool cpuCapture_ = false;
    uint64_t lastCpuSampleTime_ = 0;
    double lastCpuTime_ = 0;
    double lastCpuLoad_ = 0;
    bool detailedMetrics_ = false;
    bool samplerStarted_ = false, allocTracesStarted_ = false, allAllocTracesStarted_ = false;
    int32_t allocationThreshold_ = 1024;
    PlayerQvmCore* core_ = nullptr;
    uint32_t lastBitmapDataId_ = 0;
    uint64_t lastRegionTime_ = 0;
    // The nodes the dirty walks found changed before this frame's paint
    // passes (only compared, never followed); painted_: a pass ran since,
    // so the next walk starts a new set.
    std::unordered_set<const SObject*> modifiedNodes_;
    bool painted_ = false;
    qvmplus::Toplevel* toplevel_ = nullptr;
    std::map<std::string, Handler> handlers_;
    // Made with the first handler, in its collector.
    std::unique_ptr<Functions> functions_;
};

// The telemetry session a player records into and its content's side (null
// for no player, or while telemetry is off), for code that needs no more of
// the player.
Telemetry* telemetryOf(const CorePlayer* player);
PlayerTelemetry* playerTelemetryOf(const CorePlayer* player);

} // namespace player
