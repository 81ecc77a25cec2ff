#include "player/core/headless/HeadlessPlayer.h"

#include "player/core/headless/HeadlessView.h"

#include <cstdio>
#include <cstdlib>

#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "host/uikit/Application.h"
#include "player/core/ContentTimelines.h"
#include "player/core/PlayerEntry.h"
#include "player/foundation/PlayerSocket.h"
#include "player/foundation/PlayerTrace.h"
#include "player/foundation/TextEncodings.h"
#include "player/net/files/FileReferenceManager.h"
#include "player/net/localconnection/LocalConnection.h"
#include "player/net/policy/PolicyFileManager.h"
#include "player/net/rtmp/NetConnectionList.h"
#include "player/net/sockets/XmlSocket.h"
#include "player/storage/SharedObjectList.h"

namespace player {

std::unique_ptr<PlayerService> HeadlessPlayer::makeFileReferenceManager() {
    return std::make_unique<FileReferenceManager>(this);
}

int32_t HeadlessPlayer::systemTextEncoding() const {
    return systemEncodingNumber();
}

HeadlessPlayer::HeadlessPlayer(CTGlobals* globals, HXgc::GC* gc) : CorePlayer(globals, gc) {
    views().setPlatformViews(this);
    device().setPlatformDevice(this);
    tracing().setDebugger(this);
    // The shared-object store in the sandbox's Documents folder.
    services().set(PlayerServiceSlot::sharedObjectManager, sharedobjects::makeSharedObjectStore(this));
    PolicyFileManager::install(this);
    XmlSocket::install(this);
    LocalConnectionService::install(this);
    NetConnectionList::install(this);
}

HeadlessPlayer::~HeadlessPlayer() {
    // A player deleted without its platform's shutdown (closed after a heap
    // abort) still lets its view go first.
    if (headlessView_) headlessView_->playerGone();
    if (timelines_) timelines_->releaseAll();
    dropPlatformHosts();
}

void HeadlessPlayer::makeSpriteTimelines() {
    if (!timelines_) timelines_ = std::make_unique<ContentTimelines>(this);
}

TimelineFactory* HeadlessPlayer::timelineFactory() const {
    return timelines_ ? timelines_->factory() : nullptr;
}

void HeadlessPlayer::deleteTimeline(DisplayTimeline* timeline) {
    CorePlayer::deleteTimeline(timeline);
    if (timelines_) timelines_->forget(timeline);
}

void HeadlessPlayer::hostPixelSize(int32_t& width, int32_t& height) const {
    const HeadlessViewClient* client = headlessView_ ? headlessView_->client() : nullptr;
    if (!client) return PlatformViewHost::hostPixelSize(width, height);
    width = client->size().width;
    height = client->size().height;
}

void HeadlessPlayer::traceOutput(const char* text) {
    std::fprintf(errorStream_, "%s", text ? text : "");
    std::fflush(errorStream_);
}

void HeadlessPlayer::writePerformanceLog(int32_t reason) {
    if (reason == 1 || reason == 2) traceLog(0, "%s", frameTick().performanceLine().c_str());
}

void HeadlessPlayer::debuggerTraceLine(const char* message) {
    std::fprintf(traceStream_, "%s\n", message ? message : "");
    std::fflush(traceStream_);
}

void HeadlessPlayer::showErrorReport(const char* report) {
    std::fprintf(errorStream_, "%s", report ? report : "");
    std::fflush(errorStream_);
}

void HeadlessPlayer::registerRemoteNotificationTypes(int32_t mask) {
    hostuikit::Application::shared().registerForRemoteNotifications(mask);
}

void HeadlessPlayer::shutdown() {
    if (isShutDown()) return;
    if (scriptClock().frameTimersRunning() > 0) stopFrameTimer();
    markShutDown();
    enterHeap([&] {
        if (headlessView_) headlessView_->playerGone();
        settings().resetManagers();
        CorePlayer::shutdown();
    });
}

HeadlessPlatform::~HeadlessPlatform() {
    destroyPlayer();
}

void HeadlessPlatform::destroyPlayer() {
    if (!player_) return;
    HeadlessPlayer* player = player_;
    player_ = nullptr;
    if (!player->releaseRequested()) player->shutdown();
    CorePlayer::deleteInHeapFrame(player);
}

bool HeadlessPlatform::settle(bool ran) {
    // A script asked the process to end: the player shuts down first.
    if (player_ && player_->quitting().exitRequested()) {
        const int32_t status = player_->quitting().exitStatus();
        destroyPlayer();
        std::exit(status);
    }
    if (player_ && player_->releaseRequested()) {
        HeadlessPlayer* player = player_;
        player_ = nullptr;
        CorePlayer::deleteInHeapFrame(player);
        return false;
    }
    return ran;
}

bool HeadlessPlatform::timerFired(uint32_t budgetMs) {
    if (!player_) return false;
    HeadlessPlayer* player = player_;
    const bool ran = enterPlayer(*player, [&] {
        player->services().tickAll();
        player->async().pumpMessages(budgetMs);
    });
    return settle(ran);
}

bool HeadlessPlatform::messagePumpAsked(uint32_t budgetMs) {
    if (!player_) return false;
    HeadlessPlayer* player = player_;
    const bool ran = enterPlayer(*player, [&] { player->frameTick().pumpMessagesIfIdle(budgetMs); });
    return settle(ran);
}

bool HeadlessPlatform::frameTimerFired() {
    if (!player_) return false;
    HeadlessPlayer* player = player_;
    pollPlayerSockets(player->async().asyncManager(), &player->async());
    // An event handled since the last tick that asked for an update is
    // drawn first, as the display link draws it before the frame is due.
    drawAskedUpdate();
    player->frameTick().doPlay(1);
    drawAskedUpdate();
    return settle(true);
}

void HeadlessPlatform::drawAskedUpdate() {
    HeadlessPlayer* player = player_;
    if (!player || player->displayUpdates() == drawnUpdates_) return;
    drawnUpdates_ = player->displayUpdates();
    if (player->headlessView() && !player->releaseRequested()) player->headlessView()->drawFrame();
}

bool HeadlessPlatform::inputArrived(const HeadlessInput& event) {
    if (!player_) return false;
    HeadlessPlayer* player = player_;
    const bool ran = enterPlayer(*player, [&] {
        if (inputHandler_) inputHandler_(*player, event);
    });
    return settle(ran);
}

} // namespace player
