#include "runner/ContentEvents.h"

#include "api/services/ApplicationObject.h"
#include "host/foundation/RunLoop.h"
#include "host/systemconfiguration/Reachability.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/net/rtmp/NetConnectionList.h"
#include "runner/ContentRunner.h"
#include "shell/player/CTNetworkDetector.h"

namespace player {

std::unique_ptr<ContentEvents> ContentEvents::load(const std::string& path, std::string& error) {
    std::optional<hostuikit::ScriptedInput> input = hostuikit::ScriptedInput::parseFile(path, &error);
    if (!input) {
        error = path + ": " + error;
        return nullptr;
    }
    return std::unique_ptr<ContentEvents>(new ContentEvents(std::move(*input)));
}

ContentEvents::ContentEvents(hostuikit::ScriptedInput input) : input_(std::move(input)) {}

ContentEvents::~ContentEvents() = default;

View* ContentEvents::attach(ContentSession& session) {
    HeadlessPlayer* player = session.player();
    if (!player) return nullptr;
    View* view = nullptr;
    enterPlayer(*player, [&] {
        if (!player->headlessView() && !view_) {
            const ScriptPlayer* file = session.file();
            const SRECT frame = file ? file->frameRect() : SRECT{0, 800 * 20, 0, 600 * 20};
            view_ = std::make_unique<HeadlessView>(
                player, ViewSize{(frame.xmax - frame.xmin) / 20, (frame.ymax - frame.ymin) / 20});
        }
        view = player->headlessView() ? player->headlessView()->view() : nullptr;
    });
    return view;
}

void ContentEvents::release(ContentSession& session, uint64_t frame) {
    for (const hostuikit::ScriptedEvent& event : input_.release(frame)) {
        if (!session.player()) return;
        apply(session, event);
    }
}

void ContentEvents::apply(ContentSession& session, const hostuikit::ScriptedEvent& event) {
    using Kind = hostuikit::ScriptedEvent::Kind;
    HeadlessPlayer* player = session.player();
    if (event.kind == Kind::Activate || event.kind == Kind::Deactivate) {
        // As the shell's application: resigning while resigned, or becoming
        // active while active, tells the player nothing.
        if ((event.kind == Kind::Deactivate) == resigned_) return;
        resigned_ = event.kind == Kind::Deactivate;
        player->keyboard().setApplicationActive(!resigned_, 0);
        return;
    }
    if (event.kind == Kind::Background || event.kind == Kind::Foreground) {
        const bool away = event.kind == Kind::Background;
        if (away == background_) return;
        background_ = away;
        if (!lifeCycle_) lifeCycle_ = std::make_unique<ctshell::PlayerInstanceManager>(player->globals());
        enterPlayer(*player, [&] {
            if (away) {
                lifeCycle_->wentOffscreen(player);
                lifeCycle_->backgrounded(player);
            } else {
                lifeCycle_->cameOnscreen(player);
                lifeCycle_->foregrounded(player);
            }
        });
        return;
    }
    if (event.kind == Kind::Network) {
        applyNetworkChange(session);
        return;
    }
    const bool input =
        event.kind == Kind::MouseDown || event.kind == Kind::MouseUp || event.kind == Kind::MouseMove ||
        event.kind == Kind::TouchBegin || event.kind == Kind::TouchMove || event.kind == Kind::TouchEnd ||
        event.kind == Kind::KeyDown || event.kind == Kind::KeyUp || event.kind == Kind::SoftKeyboard;
    // The window-point and device lines are the device shell's.
    if (!input) return;
    View* view = attach(session);
    if (!view || !session.player()) return;
    lines_.apply(*player, view, event, [&] { return session.player() != nullptr; });
}

void ContentEvents::sendMouse(ContentSession& session, View* view, hostuikit::ScriptedEvent::Kind kind,
                              int32_t x, int32_t y) {
    if (HeadlessPlayer* player = session.player())
        ctshell::CTScriptedInput::sendMouse(*player, view, kind, x, y,
                                            [&] { return session.player() != nullptr; });
}

} // namespace player

namespace player {

void ContentEvents::applyNetworkChange(ContentSession& session) {
    if (!session.player()) return;
    if (!detector_) {
        // The shell's detector, its changes taken into the player as the
        // shell's player takes them: the native application hears of each,
        // then every connection.
        detector_ = std::make_unique<ctshell::CTNetworkDetector>([&session] {
            HeadlessPlayer* player = session.player();
            if (!player) return;
            enterPlayer(*player, [&] {
                NetConnectionList::networkChanged(player, [&] {
                    auto* core = dynamic_cast<PlayerQvmCore*>(player->vmCore());
                    if (auto* app = core
                                        ? dynamic_cast<qvmplus::ApplicationObject*>(core->nativeApplication())
                                        : nullptr)
                        app->notifyNetworkChange();
                });
            });
        });
        detector_->start();
    }
    hostsc::Reachability::triggerChangeForTesting();
    // The change arrives on the main run loop, as the device's does.
    hostfoundation::RunLoop::main().runOnce(0);
}

} // namespace player
