#include "player/core/PlayerTelemetry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/core/ScriptTelemetryValues.h"
#include "player/core/TelemetryMemorySampler.h"
#include "player/display/SObject.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/PlayerRegistry.h"
#include "player/foundation/StreamMemory.h"
#include "player/foundation/ThreadWaits.h"
#include "player/telemetry/QmfObject.h"
#include "player/telemetry/TelemetryConfig.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetryRecords.h"
#include "player/telemetry/TelemetryRequest.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

ScriptTelemetryValues* gValues = nullptr;

} // namespace

void ScriptTelemetryValues::install(ScriptTelemetryValues* values) {
    gValues = values;
}

ScriptTelemetryValues* ScriptTelemetryValues::installed() {
    return gValues;
}

namespace {

std::atomic<uint32_t> gInstances{0};

} // namespace

PlayerTelemetry::PlayerTelemetry(CorePlayer* player, Telemetry* session, const TelemetryConfig& config)
    : player_(player), session_(session), instanceNumber_(gInstances.fetch_add(1)),
      zeziz3AConfigured_(config.zeziz3ACapture), samplerConfigured_(false),
      displayObjectsConfigured_(config.displayObjectCapture),
      allocTracesConfigured_(config.scriptObjectAllocationTraces),
      allAllocTracesConfigured_(config.allGCAllocationTraces),
      allocationThreshold_(config.gcAllocationTracesThreshold) {
    sha256Digest(config.password.data(), config.password.size(), passwordDigest_);
    cpuCapture_ = config.cpuCapture;
    lastCpuSampleTime_ = session->currentTime();
    lastCpuTime_ = processCpuSeconds();
    collector_ = player->legacy().collector();
    if (collector_) collector_->telemetry = session;
    if (session->isActive()) {
        session->writeString(".player.version", "11,9,900,169");
        session->writeString(".player.nimbraversion", "3.9.0.1380");
        session->writeString(".player.type", "Nimbra");
        const CTGlobals* globals = player->globals();
        session->writeBool(".player.debugger", globals && globals->debuggerMode);
        session->writeDouble(".player.global.date", globals ? globals->createdAt : 0);
        session->writeUInt(".player.instance", instanceNumber_);
        session->writeUInt(".platform.cpucount", uint32_t(cpuCount()));
        sendPeriodicMetrics();
        // Stack sampling is not offered by this platform's build, whatever
        // the configuration says: the tool is told the category is
        // unavailable, and it is announced as disabled below.
        session->writeString(".tlm.category.unavailable", "sampler");
        if (config.cpuCapture) session->writeString(".tlm.category.start", "cpu");
        const std::pair<const char*, bool> categories[] = {{"3D", zeziz3AConfigured_},
                                                           {"sampler", samplerConfigured_},
                                                           {"displayobjects", displayObjectsConfigured_},
                                                           {"alloctraces", allocTracesConfigured_},
                                                           {"allalloctraces", allAllocTracesConfigured_}};
        for (const auto& [name, configured] : categories)
            session->writeString(configured ? ".tlm.category.enable" : ".tlm.category.disable", name);
    }
    for (const char* command : {".snapshot.get", ".displayList.get", ".player.gc"})
        session->addCommandHandler(command, this);
}

PlayerTelemetry::~PlayerTelemetry() {
    // The sampler outlives this object in its core: it must not write to
    // the session once it is gone.
    if (TelemetrySampler* s = sampler()) s->forgetSession();
    if (collector_ && collector_->telemetry == session_) collector_->telemetry = nullptr;
    for (const char* command : {".snapshot.get", ".displayList.get", ".player.gc"})
        session_->removeCommandHandler(command);
    for (const auto& [name, handler] : handlers_) {
        (void)handler;
        session_->removeCommandHandler(name.c_str());
    }
    std::memset(passwordDigest_, 0, sizeof passwordDigest_);
}

namespace {

uint64_t roundedKb(uint64_t bytes) {
    return (bytes + 512) / 1024;
}

// What one player holds in its own collector: its pages and the byte
// arrays charged to it, in KB.
uint64_t collectorKb(const HXgc::GC* gc, uint64_t* byteArrayKb) {
    const uint64_t byteArrays = gc ? uint64_t(std::max(gc->externalBytes[0], 0)) / 1024 : 0;
    if (byteArrayKb) *byteArrayKb = byteArrays;
    return (gc ? uint64_t(gc->pagesOwned()) * 4 : 0) + byteArrays;
}

// The pixel memory a player's bitmaps hold, by category, in KB: what its
// bitmap host's cache counts per kind of item (a player that never made a
// bitmap has no host and holds none).
struct BitmapKb {
    uint64_t bitmap = 0, script = 0, cache = 0, filter = 0, image = 0, data = 0, source = 0, display = 0;
    uint64_t total = 0; // truncated, every category
};

BitmapKb bitmapKb(CorePlayer* player) {
    BitmapKb kb;
    RenderHost* host = existingBitmapHostOf(player);
    if (!host) return kb;
    const BitmapCache& cache = host->bitmapCache();
    const uint64_t all = cache.bytes(0);
    const uint64_t script = cache.bytes(15);
    kb.total = all / 1024;
    kb.bitmap = roundedKb(all - std::min(all, script));
    // Without bitmaps the categories are all 0, the script's too.
    if (kb.bitmap == 0) return kb;
    kb.script = roundedKb(script);
    kb.cache = roundedKb(cache.bytes(12));
    kb.filter = roundedKb(cache.bytes(5) + cache.bytes(6) + cache.bytes(10));
    kb.image = roundedKb(cache.bytes(1) + cache.bytes(2) + cache.bytes(4));
    kb.data = roundedKb(cache.bytes(3));
    kb.source = roundedKb(cache.bytes(17));
    kb.display = roundedKb(cache.bytes(11));
    return kb;
}

} // namespace

void PlayerTelemetry::sendIfChanged(int slot, const char* name, uint64_t value) {
    if (slot < 0 || slot >= kMetricSlots || lastSent_[slot] == value) return;
    session_->writeUInt64(name, value);
    lastSent_[slot] = value;
}

namespace {

constexpr const char* kBitmapRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "id"};
const QmfStaticTraits kBitmapRegionTraits(".bitmapDataRegion", kBitmapRegionMembers, 5);

class BitmapRegionRecord : public TelemetryRecordObject {
public:
    BitmapRegionRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint32_t id)
        : bounds_{xmin, xmax, ymin, ymax}, id_(id) {}
    const QmfTraits* getTraits() const override { return &kBitmapRegionTraits; }
    void writeMembers(TelemetryQmfWriter& writer) const override {
        for (int32_t v : bounds_) writer.writeInt(v);
        writer.writeUInt(id_);
    }

private:
    int32_t bounds_[4];
    uint32_t id_;
};

} // namespace

void PlayerTelemetry::sendBitmapDataRegion(const char* name, uint64_t start, int32_t xmin, int32_t xmax,
                                           int32_t ymin, int32_t ymax, uint32_t id) {
    if (!session_->isActive()) return;
    const BitmapRegionRecord record(xmin, xmax, ymin, ymax, id);
    if (start)
        session_->writeSpanObject(name, start, &record, false, false);
    else
        session_->writeValue(name, &record, false);
}

namespace {

constexpr const char* kRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "name", "symbolname", "modified"};
const QmfStaticTraits kRegionTraits(".region", kRegionMembers, 7);

class RegionRecord : public TelemetryRecordObject {
public:
    RegionRecord(const int32_t bounds[4], const std::string* name, const std::string* symbol, bool modified)
        : name_(name), symbol_(symbol), modified_(modified) {
        std::memcpy(bounds_, bounds, sizeof bounds_);
    }
    const QmfTraits* getTraits() const override { return &kRegionTraits; }
    void writeMembers(TelemetryQmfWriter& writer) const override {
        for (int32_t v : bounds_) writer.writeInt(v);
        for (const std::string* text : {name_, symbol_}) {
            if (text)
                writer.writeStringValue(text->data(), text->size());
            else
                writer.writeNull();
        }
        writer.writeBoolean(modified_);
    }

private:
    int32_t bounds_[4];
    const std::string* name_;
    const std::string* symbol_;
    bool modified_;
};

} // namespace

void PlayerTelemetry::sendRegion(const char* name, SObject* node, const SRECT& rect, int32_t divisor,
                                 uint64_t start, bool modified) {
    if (!session_->isActive() || !name) return;
    int32_t bounds[4] = {0, 0, 0, 0};
    if (rect.isEmpty()) {
        if (start > lastRegionTime_) return;
    } else {
        const int32_t d = std::max(divisor, int32_t(1));
        bounds[0] = rect.xmin / d;
        bounds[1] = rect.xmax / d;
        bounds[2] = rect.ymin / d;
        bounds[3] = rect.ymax / d;
    }
    std::string instance, symbol;
    bool hasInstance = false, hasSymbol = false;
    if (node) {
        if (node->name != kUndefinedAtom) {
            instance = player_->displayHost().atomText(node->name);
            hasInstance = true;
        }
        if (auto* object = static_cast<qvmplus::ScriptObject*>(node->getScriptObject())) {
            qvmplus::Traits* traits = object->traits();
            if (traits && traits->name) {
                qvmplus::UTF8StringCopy text(traits->name);
                symbol.assign(text.c_str(), size_t(text.length));
                hasSymbol = true;
            }
        }
    }
    const RegionRecord record(bounds, hasInstance ? &instance : nullptr, hasSymbol ? &symbol : nullptr,
                              modified);
    session_->writeSpanObject(name, start, &record, true, false);
    lastRegionTime_ = start;
}

void PlayerTelemetry::setCoreReady(PlayerQvmCore* core) {
    core_ = core;
    toplevel_ = nullptr;
}

void PlayerTelemetry::coreGone(PlayerQvmCore* core) {
    if (core_ != core) return;
    if (TelemetrySampler* s = sampler()) s->forgetSession();
    core_ = nullptr;
    toplevel_ = nullptr;
}

TelemetrySampler* PlayerTelemetry::sampler() const {
    return core_ ? core_->playerTelemetrySampler() : nullptr;
}

void PlayerTelemetry::stopSamplers() {
    TelemetrySampler* s = sampler();
    if (!s) return;
    // The stack sampler when it was started; the allocation sampler stops
    // with everything it recorded.
    if (s->started()) s->stop();
    if (allocTracesConfigured_ || allAllocTracesConfigured_) s->stop();
}

qvmplus::Toplevel* PlayerTelemetry::toplevelForTelemetry() {
    if (!toplevel_ && core_ && player_->rootPlayer())
        toplevel_ = core_->toplevelForPlayer(player_->rootPlayer());
    return toplevel_;
}

void PlayerTelemetry::sendPeriodicMetrics() {
    if (!session_->isActive()) return;
    TelemetrySampler* s = sampler();
    if (s) {
        s->flush();
        if (allocTracesConfigured_)
            if (auto* memory = dynamic_cast<TelemetryMemorySampler*>(s)) memory->flushEvents();
    }
    const uint64_t overhead = roundedKb(session_->memorySize(nullptr)) + (s ? roundedKb(s->memorySize()) : 0);
    HXgc::GC* gc = player_->legacy().collector();
    uint64_t byteArrays = 0;
    collectorKb(gc, &byteArrays);
    const uint64_t managed = gc ? uint64_t(gc->pagesOwned()) * 4 : 0;
    const uint64_t managedUsed = gc ? uint64_t(gc->getBytesInUse()) / 1024 : 0;
    const BitmapKb bitmaps = bitmapKb(player_);
    // The media streams' buffers; no network buffers are shared between
    // players here, so the shared figure stays 0 (and is never sent).
    const uint64_t network = StreamMemoryEntry::bytesOf(player_) / 1024;
    uint64_t others = 0;
    {
        CriticalSectionGuard hold(playerRegistryLock());
        if (PlayerRegistry* registry = playerRegistry()) {
            for (uint32_t i = 0; i < registry->capacity(); ++i) {
                CorePlayer* other = registry->slot(i);
                if (other && other != player_)
                    others += collectorKb(other->legacy().collector(), nullptr) + bitmapKb(other).total +
                              StreamMemoryEntry::bytesOf(other) / 1024;
            }
        }
    }
    const uint64_t nonHeap = overhead + byteArrays + bitmaps.bitmap + bitmaps.script + network;
    uint64_t heapPages = 0, heapUsed = 0;
    if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) {
        heapPages = heap->totalHeapPages();
        heapUsed = heap->allocatedPages();
    }
    sendIfChanged(0, ".mem.total", nonHeap + heapPages * 4);
    sendIfChanged(1, ".mem.used", nonHeap + heapUsed * 4);
    sendIfChanged(2, ".mem.managed", managed);
    sendIfChanged(3, ".mem.managed.used", managedUsed);
    sendIfChanged(4, ".mem.bytearray", byteArrays);
    sendIfChanged(5, ".mem.bitmap", bitmaps.bitmap);
    sendIfChanged(6, ".mem.network", network);
    sendIfChanged(8, ".mem.script", bitmaps.script);
    sendIfChanged(9, ".mem.bitmap.cache", bitmaps.cache);
    sendIfChanged(10, ".mem.bitmap.filter", bitmaps.filter);
    sendIfChanged(11, ".mem.bitmap.image", bitmaps.image);
    sendIfChanged(12, ".mem.bitmap.data", bitmaps.data);
    sendIfChanged(13, ".mem.bitmap.source", bitmaps.source);
    sendIfChanged(14, ".mem.bitmap.display", bitmaps.display);
    sendIfChanged(16, ".mem.otherinstances", others);
    sendIfChanged(18, ".mem.telemetry.overhead", overhead);

    if (!cpuCapture_) return;
    const uint64_t now = session_->currentTime();
    if (now < lastCpuSampleTime_ + 100001) return;
    const double cpu = processCpuSeconds();
    const double load = (cpu - lastCpuTime_) / double(now - lastCpuSampleTime_) * 1000000.0 * cpuCount();
    if (load != lastCpuLoad_) {
        session_->writeDouble(".player.cpu", load);
        lastCpuLoad_ = load;
    }
    lastCpuSampleTime_ = now;
    lastCpuTime_ = cpu;
}

void PlayerTelemetry::passwordDigest(uint8_t out[kSha256Length]) const {
    std::memcpy(out, passwordDigest_, kSha256Length);
}

void PlayerTelemetry::startDetailedMetrics() {
    if (!session_->isActive()) return;
    detailedMetrics_ = true;
    session_->writeString(".tlm.category.start", "customMetrics");
    const std::pair<const char*, bool> categories[] = {{"sampler", samplerConfigured_},
                                                       {"3D", zeziz3AConfigured_},
                                                       {"displayobjects", displayObjectsConfigured_},
                                                       {"alloctraces", allocTracesConfigured_},
                                                       {"allalloctraces", allAllocTracesConfigured_}};
    for (const auto& [name, configured] : categories)
        if (configured) session_->writeString(".tlm.category.start", name);
    if (samplerConfigured_) samplerStarted_ = true;
    if (allocTracesConfigured_) allocTracesStarted_ = true;
    if (allAllocTracesConfigured_) allAllocTracesStarted_ = true;
    TelemetrySampler* stacks = sampler();
    if (stacks && samplerStarted_ && toplevelForTelemetry()) stacks->start(session_);
    auto* memory = dynamic_cast<TelemetryMemorySampler*>(stacks);
    if (memory && toplevelForTelemetry()) {
        if (allocTracesStarted_) memory->startObjectTraces(session_);
        if (allAllocTracesStarted_)
            memory->startAllTraces(session_, uint32_t(std::max(allocationThreshold_, int32_t(0))));
    }
    session_->writeBool(".tlm.detailedMetrics.start", true);
}

bool PlayerTelemetry::addScriptCommandHandler(const char* name, qvmplus::ScriptObject* function,
                                              const SecurityContext* owner) {
    if (!name || !function || handlers_.count(name)) return false;
    if (!session_->addCommandHandler(name, this)) return false;
    if (!functions_) functions_ = std::make_unique<Functions>(function->core()->gc());
    functions_->atoms.add(function->atom());
    handlers_[name] = Handler{functions_->atoms.length() - 1, owner};
    return true;
}

void PlayerTelemetry::removeScriptCommandHandler(const char* name) {
    auto it = name ? handlers_.find(name) : handlers_.end();
    if (it == handlers_.end()) return;
    functions_->atoms.set(it->second.slot, qvmplus::nullObjectAtom);
    handlers_.erase(it);
    session_->removeCommandHandler(name);
}

const SecurityContext* PlayerTelemetry::scriptCommandOwner(const char* name) const {
    auto it = name ? handlers_.find(name) : handlers_.end();
    return it == handlers_.end() ? nullptr : it->second.owner;
}

void PlayerTelemetry::sendScriptMetric(const char* name, qvmplus::Toplevel* globals, qvmplus::Atom value) {
    if (ScriptTelemetryValues* values = ScriptTelemetryValues::installed())
        values->writeValue(session_, name, globals, value, ".tlm.custom.metric.time");
}

void PlayerTelemetry::sendScriptSpanMetric(const char* name, uint64_t start, qvmplus::Toplevel* globals,
                                           qvmplus::Atom value) {
    if (ScriptTelemetryValues* values = ScriptTelemetryValues::installed())
        values->writeSpanValue(session_, name, start, globals, value);
}

bool PlayerTelemetry::handleCommand(TelemetryRequestContext* context) {
    const char* method = context->request()->method();
    if (!method) return false;
    if (std::strcmp(method, ".player.gc") == 0) {
        // At the collector's next exit, a safe point.
        if (collector_) collector_->policy.fullCollectionRequested = true;
        return true;
    }
    if (method[0] == '.') return false;
    if (!detailedMetrics_) {
        context->respondError(Telemetry::kInvalidMethod, "Invalid method");
        return true;
    }
    if (!hasScriptCommandHandler(method)) return false;
    return runScriptCommand(context);
}

bool PlayerTelemetry::runScriptCommand(TelemetryRequestContext* context) {
    ScriptTelemetryValues* values = ScriptTelemetryValues::installed();
    const Handler& handler = handlers_.at(context->request()->method());
    qvmplus::Atom function = functions_->atoms.get(handler.slot);
    auto* object = static_cast<qvmplus::ScriptObject*>(qvmplus::atomPtr(function));
    if (!values || !object) return false;
    qvmplus::Toplevel* globals = object->toplevel();
    qvmplus::QvmCore* core = globals->core();
    // A handler that never returns ends in the script time limit's error,
    // which the profiler gets as the command's error answer.
    ScriptDeadlineScope deadline(dynamic_cast<PlayerQvmCore*>(core));
    qvmplus::TryFrame frame(core);
    frame.setKind(qvmplus::TryFrame::kCatchAll);
    try {
        qvmplus::Atom argv[2] = {qvmplus::undefinedAtom,
                                 values->toArguments(context->request()->params(), globals)};
        const qvmplus::Atom result = object->call(1, argv);
        values->respond(context, globals, result);
    } catch (const qvmplus::ScriptThrow&) {
        frame.resumeAfterThrow();
        qvmplus::ScriptException* e = core->currentException;
        const qvmplus::Atom thrown = e ? e->atom() : qvmplus::undefinedAtom;
        qvmplus::ScriptObject* error = core->atomToScriptObject(thrown);
        qvmplus::ClassClosure* errors = globals->builtinClasses()->classAt(qvmplus::Toplevel::kClassError);
        if (error && errors && error->traits()->isSubtypeOf(errors->itraits())) {
            int32_t code = -1;
            std::string message;
            // Reading the error's members may throw again: the answer
            // then says what could be read.
            qvmplus::TryFrame inner(core);
            inner.setKind(qvmplus::TryFrame::kCatchAll);
            try {
                const qvmplus::Atom id =
                    globals->getPublicProperty(thrown, core->internStaticLatin1("errorID"));
                const double number = core->atomToNumber(id);
                code = std::isfinite(number) ? int32_t(std::trunc(number)) : 0;
                qvmplus::UTF8StringCopy text(core->coerceToString(
                    globals->getPublicProperty(thrown, core->internStaticLatin1("message"))));
                message.assign(text.c_str(), size_t(text.length));
            } catch (const qvmplus::ScriptThrow&) {
                inner.resumeAfterThrow();
            }
            context->respondError(code, message.c_str());
        } else {
            context->respondError(-1, "Unknown error");
        }
    }
    return true;
}

} // namespace player
