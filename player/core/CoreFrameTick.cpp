// The frame tick: whether frames may run, the message pump's share of the
// frame, pacing by a stream sound or by the clock, the due frames, the
// display skipping, the timing averages, adaptive quality and the
// performance line.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/PendingLegacyCall.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/PlayerVideoHost.h"
#include "player/core/SharedObjectService.h"
#include "player/display/DisplayList.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/SCinnabarRenderer.h"
#include "player/fonts/glyphs/TextEngineContext.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/IntervalTimer.h"
#include "player/foundation/PlayerTrace.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/security/SecurityContext.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetrySpan.h"
#include "player/text/richedit/RichEdit.h"

namespace player {

// ---- The lag window

int32_t SoundLagWindow::correction(const int32_t (&samples)[kSamples], double frameInterval,
                                   int32_t samplesPerBlock, int32_t rateCode, bool& clear) {
    int32_t largest = 0;
    int32_t sum = 0;
    for (int32_t s : samples) {
        largest = std::max(largest, s);
        sum += s;
    }
    const int32_t trimmed = sum - largest;
    clear = false;
    if (trimmed >= 44 && trimmed <= 3999) {
        // A block's duration, counted in 44.1 kHz samples.
        const int32_t shift = 3 - std::clamp(rateCode, 0, 3);
        const int32_t blockMs = (samplesPerBlock << shift) * 10 / 441;
        if (blockMs <= 0) return 0;
        return (int32_t(frameInterval) + trimmed / 4 + nearestInt(frameInterval * 0.5)) / blockMs;
    }
    clear = largest >= 1;
    return 0;
}

int32_t SoundLagWindow::add(int32_t lag, double frameInterval, int32_t samplesPerBlock, int32_t rateCode) {
    samples_[index_] = lag;
    index_ = (index_ + 1) % kSamples;
    bool clear = false;
    const int32_t extra = correction(samples_, frameInterval, samplesPerBlock, rateCode, clear);
    if (clear)
        for (int32_t& s : samples_) s = 0;
    return extra;
}

// ---- Interval timers

int32_t CoreIntervals::timerMs() const {
    return int32_t(player_->clockMs());
}

bool CoreIntervals::limitFramerate() const {
    return player_->globals() && player_->globals()->settings.limitFramerate != 0;
}

double CoreIntervals::framePeriodMs() const {
    return player_->frameTick().frameInterval();
}

double CoreIntervals::nextFrameTimeMs() const {
    return player_->frameTick().state().frameTargetTime;
}

void CoreIntervals::refreshClock(IntervalClock& clock) const {
    clock.now = double(int32_t(player_->clockMs()));
    clock.framePeriodMs = player_->frameTick().frameInterval();
    clock.nextFrameTimeMs = player_->frameTick().state().frameTargetTime;
}

int32_t CoreIntervals::rootContentVersion() const {
    return player_->rootContentVersion();
}

void CoreIntervals::setTimerDispatch(bool dispatching) {
    player_->quitting().setTimerDispatch(dispatching);
    auto* core = dynamic_cast<PlayerQvmCore*>(player_->vmCore());
    if (!core) return;
    if (dispatching)
        core->beginIntervalPass();
    else
        core->endIntervalPass();
}

void CoreIntervals::checkQuitRequested() {
    player_->quitting().isQuitRequested();
}

void CoreIntervals::cancelPendingTimerCalls(IntervalTimer* timer) {
    player_->legacy().cancelPendingTimerCalls(timer);
}

void CoreIntervals::beginTimerSpan() {
    span_.open(player_->tracing().telemetry());
}

void CoreIntervals::endTimerSpan() {
    span_.close();
}

bool CoreIntervals::canAccess(const SecurityContext* caller, const SecurityContext* target) {
    // Reported as every refused access of script is.
    return SecurityContext::canAccess(const_cast<SecurityContext*>(caller),
                                      const_cast<SecurityContext*>(target), 1);
}

LegacyPlayer& CoreIntervals::legacyPlayer() {
    return player_->legacy();
}

void CoreIntervals::runPendingActions(int32_t mode) {
    (void)mode;
    player_->legacy().runPendingActions();
}

bool CoreIntervals::isDeferringLegacyCalls() const {
    return player_->legacy().defersLegacyCalls();
}

void CoreIntervals::addPendingTimerCall(IntervalTimer* timer) {
    auto call = std::make_unique<PendingLegacyCall>(player_->legacy().collector());
    call->kind = PendingLegacyCall::kIntervalCall;
    call->timer = timer;
    player_->legacy().addPendingCall(std::move(call));
}

void CoreIntervals::clearUpdateAfterEvent() {
    player_->finishUpdateAfterEvent();
}

bool CoreIntervals::isClosing() const {
    return player_->closing();
}

bool CoreIntervals::hasContentError() const {
    return player_->quitting().contentError();
}

ScriptThread* CoreIntervals::rootTimeline() {
    ScriptPlayer* root = player_->rootPlayer();
    return root ? root->rootTimeline() : nullptr;
}

ScriptPlayer* CoreIntervals::actionMovie() {
    return player_->legacy().actionMovie();
}

ScriptObject* CoreIntervals::atomToObject(ScriptAtom value) {
    ScriptAtom object;
    if (!player_->legacy().toObjectAtom(value.unboxed(), &object)) return nullptr;
    if (object.isObject()) return object.asObject();
    ScriptObjectHandle* handle = object.asHandle();
    return handle ? handle->resolve(&player_->legacy()) : nullptr;
}

StringRep16* CoreIntervals::atomToStringRep(ScriptAtom value) {
    return player_->legacy().atomToStringRep(value);
}

IntervalMgr& CorePlayer::intervals() {
    if (!intervals_) intervals_ = std::make_unique<CoreIntervals>(this);
    return intervals_->intervalMgr();
}

double PlayerFrameTick::frameInterval() const {
    return player_.rootMovie_ ? player_.rootMovie_->frameDuration() : 0.0;
}

void CorePlayer::dropContentReferences(ScriptPlayer* file) {
    if (!file) return;
    intervals().removeForTarget(file);
    if (auto* callbacks =
            dynamic_cast<ExternalCallbacks*>(services_.get(PlayerServiceSlot::externalInterface)))
        callbacks->contentUnloaded(file);
    // A closing player drops every listener with its core.
    if (closing()) return;
    if (auto* core = dynamic_cast<PlayerQvmCore*>(vmCore_)) core->removeListenersOfContent(file);
}

std::optional<std::string> CorePlayer::invokeExternalCallback(const std::string& name,
                                                              const std::string& request) {
    auto* callbacks = dynamic_cast<ExternalCallbacks*>(services_.get(PlayerServiceSlot::externalInterface));
    return callbacks ? callbacks->invoke(name, request) : std::nullopt;
}

void PlayerFrameTick::addFrameListener(FrameListener* listener) {
    if (std::find(frameListeners_.begin(), frameListeners_.end(), listener) == frameListeners_.end())
        frameListeners_.push_back(listener);
}

void PlayerFrameTick::removeFrameListener(FrameListener* listener) {
    frameListeners_.erase(std::remove(frameListeners_.begin(), frameListeners_.end(), listener),
                          frameListeners_.end());
}

// ---- The tick

namespace {

// Modern content runs its pending legacy actions after the pacing step.
void runPendingActionsIfModern(CorePlayer& player) {
    if (player.rootContentVersion() >= contentversion::kPacedFrameActions)
        player.legacy().runPendingActions();
}

} // namespace

void PlayerFrameTick::doPlay(int32_t checkTime) {
    enterPlayer(player_, [&] {
        if (player_.quitting().isQuitRequested()) return;
        {
            // The session's socket is serviced here too, whatever the
            // platform does for the player's other sockets; then the session
            // reads the tool's requests and pushes its stream.
            TelemetrySpan doPlay(player_.tracing_.telemetry(), ".tlm.doplay");
            player_.tracing_.serviceTelemetry();
        }
        if (player_.tracing_.telemetryActive() && player_.tracing_.telemetry()->depth() == 0)
            player_.tracing_.telemetry()->writeTime(".enter");
        player_.tracing_.beginSpan(".exit", 0);
        ++tick_.tickDepth;
        // In the background only content allowed to run there plays, unless
        // the stage does not draw through the direct GPU context.
        const bool drawsDirect = player_.stage_ && player_.stage_->view && player_.stage_->displayContext &&
                                 player_.stage_->displayContext->gpuInterface();
        const bool mayRun =
            player_.isApplicationActive() != 0 || player_.mayRunInBackground() != 0 || !drawsDirect;
        if (mayRun && enterFrameCheck()) {
            const bool due = serviceNetworkAndPace(checkTime);
            if (due) advanceFrames();
            if (!tick_.throttled) accountFrameTime();
            if (due) {
                adaptQuality();
                dispatchThrottle();
            }
        }
        --tick_.tickDepth;
        player_.tracing().endSpan(".exit");
    });
}

bool PlayerFrameTick::enterFrameCheck() {
    if (player_.scriptClock().modalDepth() > 0 || tick_.paused || tick_.soundCallout) return false;
    player_.async_.pumpMessages(uint32_t(std::trunc(frameInterval() * 0.33)));
    player_.async_.asyncManager().reap(&player_.async_);
    if (!player_.framesEnabled()) return false;
    if (player_.legacy_.nativeDepth() != 0) {
        if (!tick_.paused) serviceNetworkAndPace(0);
        return false;
    }
    if (tick_.memoryReleasePending) tick_.memoryReleasePending = 0;
    return true;
}

void PlayerFrameTick::pumpMessagesIfIdle(uint32_t budgetMs) {
    if (tick_.tickDepth <= 0) player_.async_.pumpMessages(budgetMs);
}

void PlayerFrameTick::notifyFrameListeners() {
    for (size_t i = 0; i < frameListeners_.size(); ++i) frameListeners_[i]->frameTick(player_);
}

bool PlayerFrameTick::serviceNetworkAndPace(int32_t checkTime) {
    if (player_.quitting().isQuitRequested()) return false;
    notifyFrameListeners();
    tick_.tickTime = int32_t(player_.clockMs());
    tick_.framesDue = tick_.paused ? 0 : 1;
    tick_.soundSyncedTimeline = nullptr;
    player_.services_.tickAll();
    player_.polledServices_.serviceAll();
    // What the videos' surfaces told while the list was drawn.
    if (player_.videoHost_) player_.videoHost_->postRenderStates();

    // The first timeline whose stream sound plays paces the tick.
    if (!tick_.paused && tick_.timelines) {
        ScriptThreadListIterator walk;
        walk.init(&player_.soundStreams_);
        while (ScriptThread* timeline = walk.next()) {
            StreamPacing pacing;
            if (!tick_.timelines->soundPacing(timeline, pacing)) continue;
            tick_.framesDue = pacing.position - pacing.currentFrame;
            if (player_.rootContentVersion() >= contentversion::kPacedFrameActions) {
                const int32_t lag = tick_.tickTime - nearestInt(tick_.frameTargetTime);
                tick_.framesDue +=
                    tick_.lagWindow.add(lag, frameInterval(), pacing.samplesPerBlock, pacing.rateCode);
            }
            tick_.soundSyncedTimeline = timeline;
            runPendingActionsIfModern(player_);
            return tick_.framesDue > 0;
        }
    }

    if (checkTime == 1 && tick_.tickTime < nearestInt(tick_.frameTargetTime)) {
        // Too early: only the timers faster than the frames.
        player_.intervals().runShortPass();
        runSoundCompletions();
        runPendingActionsIfModern(player_);
        return false;
    }
    runPendingActionsIfModern(player_);
    return true;
}

Cinnabar* CorePlayer::getCinnabar() const {
    return cinnabarOf(globals_);
}

bool CorePlayer::hasCinnabar() const {
    return player::hasCinnabar(globals_);
}

TextGlyphRenderer* PlayerDisplayHost::createTextGlyphRenderer(SObject* node, RichEdit* textField,
                                                              const MATRIX& textMatrix,
                                                              const MATRIX* lineMatrix) {
    return new SCinnabarRenderer(player_.getCinnabar(), node, textField, textMatrix, lineMatrix);
}

bool PlayerDisplayHost::textTakesAdvancedRenderer(SObject* node, const MATRIX&, const MATRIX&) {
    return SCinnabarRenderer::takesAdvanced(node, 0);
}

std::string PlayerDisplayHost::atomText(uintptr_t atom) {
    StringRep16* text = player_.legacy().atomToStringAtom(ScriptAtom::fromWord(atom)).asString();
    // The string's text is a new heap copy of the caller's.
    char* utf8 = text ? text->utf8() : nullptr;
    std::string out = utf8 ? std::string(utf8) : std::string();
    HXgc::systemFreeIfSet(utf8);
    return out;
}

RenderRegions* PlayerDisplayHost::renderRegions() const {
    PlayerTelemetry* telemetry = player_.tracing_.playerTelemetry();
    return telemetry && telemetry->regionsRecorded() ? telemetry : nullptr;
}

FontEngine* PlayerContentHost::fontEngine() {
    return getTextEngineContext(player_.globals_, nullptr);
}

bool PlayerFrameTick::advanceFrames() {
    if (player_.tracing_.telemetryActive() && player_.rootMovie_)
        player_.tracing_.telemetry()->writeInt(".qvf.frame", player_.rootMovie_->currentFrame());
    updateDisplaySkipping();
    // Sounds loaded for Sound objects that let go of them, and content
    // that other content replaced in its clip.
    player_.loading().loads().reapSoundLoaders();
    player_.loading().loads().deleteRetired();
    tick_.lastFrameTime = tick_.tickTime;
    advanceFrameClock();
    // Decoded pixels left untouched for too many ticks are let go.
    if (RenderHost* host = existingBitmapHostOf(&player_)) host->bitmapCache().tick();
    // So are cached surfaces of nodes no frame drew.
    player_.surfaceMemory_->tick();
    // Glyph images and outlines no frame used for 30 seconds go.
    if (player_.hasCinnabar()) player_.getCinnabar()->ageCaches(tick_.tickTime);
    if (tick_.framesDue >= 2) tick_.framesSkipped += tick_.framesDue - 1;
    if (tick_.framesDue >= 1) tick_.framesRun += tick_.framesDue;
    while (tick_.framesDue > 0) {
        --tick_.framesDue;
        player_.tracing().beginSpan(".qvftags", 0);
        if (tick_.timelines) {
            ScriptThreadListIterator walk;
            walk.init(&tick_.frameTimelines);
            while (ScriptThread* timeline = walk.next()) {
                if (timeline != tick_.soundSyncedTimeline && !tick_.throttleRequestByte &&
                    tick_.timelines->waitsForItsSound(timeline))
                    continue;
                tick_.timelines->advanceFrame(timeline);
            }
        }
        player_.tracing().endSpan(".qvftags");
        tick_.handlerMasksStale = 0;
        PlayerQvmCore* core = dynamic_cast<PlayerQvmCore*>(player_.vmCore_);
        if (core) {
            CoreListIterator lists;
            lists.init(&player_.displayLists_, true);
            while (DisplayList* list = lists.next()) core->enterFrameEvent(list);
        }
        player_.frameHook(0);
        player_.intervals().runFramePass();
        // Malformed content stops the frame loop here.
        if (player_.quitting().contentError()) return true;
        runSoundCompletions();
        player_.legacy().runPendingActions();
        if (core) core->executeQueuedActions();
        player_.loading().runLoaderInits();
        player_.loading().runLoadInits();
    }
    // The shared objects send their changes and carry out deferred closes.
    if (PlayerService* store = player_.services_.get(PlayerServiceSlot::sharedObjectManager))
        if (auto* objects = dynamic_cast<SharedObjectService*>(store)) objects->service(false);
    player_.tracing().beginSpan(".network.processurls", 0);
    startQueuedUrlStreams();
    player_.urlRequests_.processUrlRequests(false);
    player_.tracing().endSpan(".network.processurls");
    updateBoundTextFields();
    player_.textFields().autoScrollTextFields();
    // A field moved by this frame's scripts or timelines takes its editor along.
    player_.textFields().updateFocusedInputRects();
    player_.mouseInput().retestRollover();
    return true;
}

void PlayerFrameTick::advanceFrameClock() {
    const double interval = std::max(frameInterval(), FrameTickState::kShortestFrame);
    tick_.frameClock += tick_.framesDue * interval;
    const double now = tick_.tickTime;
    if (now > tick_.frameClock + 2 * interval || now < tick_.frameClock - 2 * interval) {
        double rest = std::fmod(tick_.frameClock - now, interval);
        if (rest < 0) rest += interval;
        tick_.frameClock = now + rest;
    }
    tick_.frameTargetTime = tick_.frameClock;
}

void PlayerFrameTick::updateDisplaySkipping() {
    FrameTickState& t = tick_;
    if (!t.frameSkip.enabled) {
        t.minimumDisplayGap = 0;
        return;
    }
    t.frameIntervals.add(uint32_t(t.tickTime - t.lastFrameTime), FrameTickState::kAverageLimit);
    if (t.framesDue >= 2) {
        t.minimumDisplayGap = 0;
        t.displayEighths = 8;
        return;
    }
    if (t.tickTime <= t.nextSkipAdjustment) return;
    t.nextSkipAdjustment = t.tickTime + 500;
    const int32_t target = std::max(nearestInt(frameInterval()), t.frameSkip.minimumFrameTime);
    const int32_t intervalSum = int32_t(t.frameIntervals.sum());
    const int32_t fi = intervalSum / 8;
    if (t.minimumDisplayGap == 0 && fi <= t.frameSkip.slowThreshold) return;
    int32_t w = int32_t(t.workTimes.sum()) & ~7;
    if (w == 0) w = 8;
    const int32_t d = int32_t(t.displayTimes.sum()) / 8;
    int32_t n = 8;
    int32_t o = 0;
    while ((w + 8 * d + o) / n < t.frameSkip.workLimit && n - 1 >= 1 && (w + 7 * d + o) / 8 >= target) {
        n -= 1;
        o -= d;
    }
    const int32_t m = w + 8 * d + o;
    if (o < 0 && (intervalSum & ~7) - m > 2 * fi)
        t.minimumDisplayGap = m / n;
    else if (n > t.displayEighths)
        t.minimumDisplayGap = n == 8 ? 0 : m / n;
    if (n != t.displayEighths) t.displayEighths = int16_t(n);
}

void CorePlayer::finishUpdateAfterEvent() {
    if (!legacy().updateAfterEventRequested()) return;
    legacy().clearUpdateAfterEvent();
    // The event's changes are shown before the next frame step: the
    // platform draws the stages whose update was asked for.
    requestDisplayUpdates();
}

void CorePlayer::requestDisplayUpdates() {
    CoreListIterator lists;
    lists.init(&displayLists_, true);
    while (DisplayList* list = lists.next())
        if (list->view) requestDisplayUpdate(list);
}

void PlayerFrameTick::accountFrameTime() {
    FrameTickState& t = tick_;
    const int32_t end = int32_t(player_.clockMs());
    t.workEndTime = end;
    if (end - t.lastDisplayTime < t.minimumDisplayGap) {
        t.framesSkipped += 1;
    } else {
        t.lastDisplayTime = end;
        player_.requestDisplayUpdates();
        t.displayTimes.add(uint32_t(int32_t(player_.clockMs()) - end), FrameTickState::kAverageLimit);
    }
    t.workTimes.add(uint32_t(end - t.tickTime), FrameTickState::kAverageLimit);
    if (!(player_.globals_->settings.enableFileLogging & 1)) return;
    // The performance counters.
    const int32_t now = int32_t(player_.clockMs());
    if (t.startTime == 0) t.startTime = now;
    t.displayTimeTotal += now - t.workEndTime;
    t.workTimeTotal += t.workEndTime - t.tickTime;
    if (t.tickTime - t.heapSampleTime > 1000) {
        if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) {
            const int64_t used = int64_t(heap->allocatedPages()) * 4096;
            t.peakHeap = int32_t(std::min<int64_t>(INT32_MAX, std::max<int64_t>(t.peakHeap, used)));
        }
        t.heapSampleTime = t.tickTime;
    }
    if (t.tickTime - t.logTime >= 10001) {
        player_.writePerformanceLog(2);
        t.logTime = t.tickTime;
    }
}

std::string PlayerFrameTick::performanceLine() const {
    const FrameTickState& t = tick_;
    const int32_t elapsed = t.tickTime - t.startTime;
    const double average =
        elapsed > 0 ? std::floor((double(t.framesRun) * 1000 / elapsed + 0.005) * 100) / 100 : 0.0;
    int width = 0, height = 0;
    if (player_.rootMovie_) player_.rootMovie_->frameSizePixels(&width, &height);
    const bool gpu = player_.stage_ && player_.stage_->gpuInterface();
    const std::string url = player_.rootMovie_ ? player_.rootMovie_->url().url() : std::string();
    char line[2048];
    std::snprintf(line, sizeof line,
                  "ver=%d,mode=%s,vm=%d,w=%d,h=%d,expfps=%f,avgfps=%f,time=%d,frames=%d,skips=%d,heap=%d,"
                  "script=%d,render=%d,url=\"%s\"\r\n",
                  player_.rootContentVersion(), gpu ? "gpu" : "cpu",
                  player_.rootMovie_ && player_.rootMovie_->usesQL3() ? 3 : 2, width, height,
                  player_.rootMovie_ ? player_.rootMovie_->frameRate() : 0.0, average, elapsed, t.framesRun,
                  t.framesSkipped, t.peakHeap / 1024, t.workTimeTotal, t.displayTimeTotal, url.c_str());
    return line;
}

void CorePlayer::writePerformanceLog(int32_t reason) {
    if (reason != 1) return;
    traceLog(0, "%s", frameTick_.performanceLine().c_str());
}

void PlayerFrameTick::adaptQuality() {
    FrameTickState& t = tick_;
    if (!t.automaticQuality) return;
    const int32_t elapsed = int32_t(player_.clockMs()) - t.tickTime;
    if (elapsed > frameInterval() || t.framesDue >= 2)
        t.slowFrames += 1;
    else if (elapsed < nearestInt(frameInterval() * 0.25))
        t.fastFrames += 1;
    t.countedFrames += 1;
    if (t.countedFrames >= 5 && t.framesSinceQualitySwitch >= 11) {
        bool switched = false;
        if (t.quality == 2 && 3 * t.slowFrames > t.countedFrames) {
            t.quality = 0;
            switched = true;
        } else if (t.quality != 2 && 3 * t.fastFrames > t.countedFrames) {
            t.quality = 1;
            switched = true;
        }
        if (switched) {
            t.framesSinceQualitySwitch = 0;
            CoreListIterator lists;
            lists.init(&player_.displayLists_, true);
            while (DisplayList* list = lists.next()) list->setNeedsCalc();
        }
    }
    t.framesSinceQualitySwitch += 1;
}

void PlayerFrameTick::dispatchThrottle() {
    // A request changes the state once: one "throttle", one "resume".
    if (!player_.vmCore_) return;
    if (tick_.throttleRequest == 2 && tick_.throttleState == 1) {
        player_.throttleEvent("resume", player_.rootMovie_ ? player_.rootMovie_->frameRate() : 0.0);
        tick_.throttleState = 2;
    } else if (tick_.throttleRequest == 1 && tick_.throttleState != 1) {
        player_.throttleEvent("throttle", std::floor(tick_.throttleRate));
        tick_.throttleState = 1;
    }
}

void PlayerFrameTick::runSoundCompletions() {
    player_.tracing().beginSpan(".player.soundcompletioncallback", 0);
    if (soundCompletions_) soundCompletions_->runSoundCompletions(player_);
    player_.tracing().endSpan(".player.soundcompletioncallback");
}

void PlayerFrameTick::startQueuedUrlStreams() {
    // The URL stream queue: nothing is queued until streams are requested.
}

void PlayerFrameTick::updateBoundTextFields() {
    if (tick_.textFieldsUpdating) return;
    tick_.textFieldsUpdating = 1;
    // Every field bound to a variable whose text is not the one the field
    // last took or wrote takes it (its node redrawn when its text changed).
    std::vector<SObject*> bound;
    player_.legacy().editTextTable().forEachField(
        [&](EditText* entry) { bound.push_back(reinterpret_cast<SObject*>(entry)); });
    for (SObject* node : bound) {
        auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit());
        std::string value;
        if (!field || !player_.textFields_.readFieldVariable(node, field->variableName, value)) continue;
        if (field->variableTextKnown && value == field->variableTextSeen) continue;
        field->variableUpdatePending = true;
        field->updateFromVariable();
    }
    tick_.textFieldsUpdating = 0;
}

bool PlayerFrameTick::reportMovieStart() {
    FrameTickState& t = tick_;
    if (t.movieStartReported || !player_.framesEnabled()) return false;
    player_.scriptClock().beginFrameTimer();
    t.movieStartReported = 1;
    t.tickTime = int32_t(player_.clockMs());
    t.frameClock = t.frameTargetTime = t.tickTime;
    t.lastDisplayTime = int32_t(player_.clockMs());
    t.lastFrameTime = nearestInt(t.frameClock);
    t.nextSkipAdjustment = t.lastFrameTime + 500;
    t.displayEighths = 8;
    t.minimumDisplayGap = 0;
    t.framesDue = 1;
    advanceFrameClock();
    t.framesDue = 0;
    if (Telemetry* telemetry = player_.tracing_.telemetryActive() ? player_.tracing_.telemetry() : nullptr;
        telemetry && player_.rootMovie_) {
        const std::string& url = player_.rootMovie_->url().url();
        const size_t slash = url.rfind('/');
        const std::string name = slash == std::string::npos ? "Unknown" : url.substr(slash + 1);
        int width = 0, height = 0;
        player_.rootMovie_->frameSizePixels(&width, &height);
        telemetry->writeString(".qvf.name", name.c_str());
        telemetry->writeInt(".qvf.rate", nearestInt(frameInterval() * 1000));
        telemetry->writeInt(".qvf.vm", player_.rootMovie_->usesQL3() ? 3 : 2);
        telemetry->writeInt(".qvf.width", width);
        telemetry->writeInt(".qvf.height", height);
        telemetry->writeInt(".qvf.playerversion", player_.rootContentVersion());
    }
    return true;
}

} // namespace player
