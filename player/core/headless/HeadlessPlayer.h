// The platform half of the player where no device shell runs: the answers
// the platform gives to the core's queries, a virtual clock, frame timers
// that only count, the platform log on standard error and the commands
// content sends recorded.
//
// HeadlessPlatform is the platform side that owns it: its timer and its
// input call into the player by the entry protocol, and a player that
// closed during a call (destroy) is deleted once that call has returned,
// never under the caller's feet.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player/core/CorePlayer.h"

namespace player {

class ContentTimelines;
class HeadlessView;

class HeadlessPlayer : public CorePlayer,
                       public PlatformViewHost,
                       public PlatformDeviceHost,
                       public DebuggerHost {
public:
    HeadlessPlayer(CTGlobals* globals, HXgc::GC* gc);
    ~HeadlessPlayer() override;

#define PLAYER_QUERY_REPLACED(type, name, base, platform)                                                    \
    type name() const override {                                                                             \
        return platform;                                                                                     \
    }
#define PLAYER_NOTICE(name, parameter)
#include "player/core/PlayerVirtuals.def"
#undef PLAYER_QUERY_REPLACED
#undef PLAYER_NOTICE
    // Local storage by content of other sites is denied where the
    // configuration leaves it to the platform.
    bool platformAllowsForeignSharedObjects(const SecurityContext*) const override {
        return false;
    }
    // The platform string service's system encoding.
    int32_t systemTextEncoding() const override;
    // This platform's file-reference manager.
    std::unique_ptr<PlayerService> makeFileReferenceManager() override;
    // The platform log: the text as it is, on standard error.
    void traceOutput(const char* text) override;
    // The debugger's trace line: what reaches standard output (or the
    // stream a test sets), one line per call.
    void debuggerTraceLine(const char* message) override;
    // The error display: the report once, on standard error (never among
    // the trace lines on standard output).
    void showErrorReport(const char* report) override;
    void setErrorStream(FILE* stream) {
        errorStream_ = stream;
    }
    FILE* errorStream() const {
        return errorStream_;
    }
    void setTraceStream(FILE* stream) {
        traceStream_ = stream;
    }
    // No cursor unless a test gives the player one.
    bool supportsCursor() const override {
        return cursorSupport_;
    }
    void setCursorSupport(bool supports) {
        cursorSupport_ = supports;
    }
    // What the view last asked to keep above the soft keyboard (a test's
    // record: the headless device has no screen to scroll).
    int32_t keepAboveSoftKeyboard(const SRECT& bounds, const SRECT& area) override {
        keptAbove = {bounds, area};
        ++keepAboveRequests;
        return 0;
    }
    std::pair<SRECT, SRECT> keptAbove;
    int32_t keepAboveRequests = 0;

    // The platform's shutdown: the timers stop, the shut-down flag is set,
    // then, by the entry protocol, the content is reset and the core torn
    // down.
    void shutdown() override;
    // Remote-notification kinds go to the application stand-in, which
    // records them.
    void registerRemoteNotificationTypes(int32_t mask) override;
    // The player asks to be released; its platform deletes it after the
    // call.
    void destroy() override {
        releaseRequested_ = true;
    }
    bool releaseRequested() const {
        return releaseRequested_;
    }

    // Read on any thread, as the real clock it stands in for is; moved on
    // by the frame loop alone.
    uint64_t clockMs() const override {
        return clockMs_.load(std::memory_order_relaxed);
    }
    void advanceClock(uint64_t ms) {
        clockMs_.fetch_add(ms, std::memory_order_relaxed);
    }

    void startFrameTimer() override {
        ++timerStarts_;
    }
    void stopFrameTimer() override {
        ++timerStops_;
    }
    int32_t timerStarts() const {
        return timerStarts_;
    }
    int32_t timerStops() const {
        return timerStops_;
    }

    // The platform writes the performance line for the periodic reason too.
    void writePerformanceLog(int32_t reason) override;
    // The display updates the tick asked for.
    void requestDisplayUpdate(DisplayList* list) override {
        (void)list;
        ++displayUpdates_;
    }
    int32_t displayUpdates() const {
        return displayUpdates_;
    }
    // The headless view drawn after each tick that asked for a display
    // update (HeadlessView sets and clears it); null for none.
    // The host view is the headless view: its drawable size (none without
    // one).
    void hostPixelSize(int32_t& width, int32_t& height) const override;
    HeadlessView* headlessView() const {
        return headlessView_;
    }
    void setHeadlessView(HeadlessView* view) {
        headlessView_ = view;
    }

    void sendPlatformCommand(const char* command) override {
        commands_.emplace_back(command);
    }
    const std::vector<std::string>& commands() const {
        return commands_;
    }
    // Content commands with their argument (none: null), recorded in order;
    // the command also joins commands(). Nothing is run or opened.
    struct ContentCommand {
        std::string command;
        std::optional<std::string> argument;
    };
    void sendContentCommand(const char* command, const char* argument) override {
        contentCommands_.push_back(
            {command ? command : "", argument ? std::optional<std::string>(argument) : std::nullopt});
        sendPlatformCommand(command ? command : "");
    }
    const std::vector<ContentCommand>& contentCommands() const {
        return contentCommands_;
    }
    // The windows content opened: URL and target, in order.
    struct Navigation {
        std::string url;
        std::string target;
    };
    void navigate(const std::string& url, const std::string& target) override {
        navigations_.push_back({url, target});
    }
    const std::vector<Navigation>& navigations() const {
        return navigations_;
    }
    // The sprites the content places get timelines of their own, as a
    // platform player's do (none until asked for).
    void makeSpriteTimelines();
    TimelineFactory* timelineFactory() const override;
    void deleteTimeline(DisplayTimeline* timeline) override;

    // Calls inside the platform's entry guard, and the depth now.
    int32_t guardedCalls() const {
        return guardedCalls_;
    }
    int32_t guardDepth() const {
        return guardDepth_;
    }

protected:
    void platformEntered() override {
        ++guardedCalls_;
        ++guardDepth_;
    }
    void platformLeft() override {
        --guardDepth_;
    }

private:
    FILE* traceStream_ = stdout;
    FILE* errorStream_ = stderr;
    std::atomic<uint64_t> clockMs_{0};
    int32_t timerStarts_ = 0;
    int32_t timerStops_ = 0;
    int32_t guardedCalls_ = 0;
    int32_t guardDepth_ = 0;
    int32_t displayUpdates_ = 0;
    HeadlessView* headlessView_ = nullptr;
    bool cursorSupport_ = false;
    bool releaseRequested_ = false;
    std::vector<std::string> commands_;
    std::vector<ContentCommand> contentCommands_;
    std::vector<Navigation> navigations_;
    std::unique_ptr<ContentTimelines> timelines_;
};

// A scripted input event of the fake input source.
struct HeadlessInput {
    int32_t kind = 0;
    int32_t x = 0;
    int32_t y = 0;
};

class HeadlessPlatform {
public:
    // Takes ownership of the player.
    explicit HeadlessPlatform(HeadlessPlayer* player) : player_(player) {}
    // Shuts the player down and deletes it, when it is still there.
    ~HeadlessPlatform();
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    // Null once the player closed and was deleted.
    HeadlessPlayer* player() const { return player_; }

    // The frame timer fired: the player's managers tick and the queued
    // messages are delivered within budgetMs. False when the player did not
    // run the call (no player, closed instead, entry refused, aborted).
    bool timerFired(uint32_t budgetMs = 11);
    // The frame timer fired: the player's sockets are polled, then one
    // frame tick runs (respecting the frame time); when the tick, or an
    // event handled before it, asked for a display update, the headless
    // view draws (the event's picture before the tick), as a display link
    // would.
    // False when no player is left afterwards.
    bool frameTimerFired();
    // A pump of the queued messages that a block's arrival asked for,
    // between frames (none while a tick runs). False as timerFired.
    bool messagePumpAsked(uint32_t budgetMs);
    // An input event, handed to the input handler inside the protocol.
    bool inputArrived(const HeadlessInput& event);
    // The view's handler of input events (none: input is ignored).
    void setInputHandler(std::function<void(CorePlayer&, const HeadlessInput&)> handler) {
        inputHandler_ = std::move(handler);
    }
    // Deletes the player now (a shutdown first).
    void destroyPlayer();

private:
    // Deletes a player that asked for its release during the call.
    bool settle(bool ran);
    // Draws when a display update was asked for since the last draw.
    void drawAskedUpdate();

    HeadlessPlayer* player_;
    int32_t drawnUpdates_ = 0;
    std::function<void(CorePlayer&, const HeadlessInput&)> inputHandler_;
};

} // namespace player
