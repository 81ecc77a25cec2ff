#include "platform/ios/view/CTInputGlue.h"

#include <cmath>
#include <limits>
#include <memory>

#include "platform/ios/player/CTPlayer.h"
#include "player/core/View.h"

namespace ctshell {

int32_t truncateCoordinate(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    if (value <= kMin) return std::numeric_limits<int32_t>::min();
    if (value >= kMax) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

namespace {

// The core's view of the player's main display list.
class ViewInput : public CTCoreInput {
public:
    explicit ViewInput(player::View* view) : view_(view) {}
    void mouseMove(int32_t x, int32_t y, bool force) override { view_->onMouseMove(x, y, force, false); }
    void touch(const player::TouchEventData& touch) override { view_->onTouch(touch); }
    void gesture(const player::GestureRecord& gesture) override { view_->onGesture(gesture); }
    void mouseDown(int32_t x, int32_t y, int32_t clickCount) override {
        view_->onMouseDown(x, y, clickCount);
    }
    void mouseUp(int32_t x, int32_t y, int32_t clickCount) override { view_->onMouseUp(x, y, clickCount); }
    void doubleClick(int32_t x, int32_t y, int32_t clickCount) override {
        view_->onDoubleClick(x, y, clickCount);
    }

private:
    player::View* view_;
};

} // namespace

CTCoreInput* CTInputGlue::input(std::unique_ptr<CTCoreInput>& own) const {
    if (core_) return core_;
    if (!player_) return nullptr;
    player::View* view = player::CorePlayer::viewOf(player_->mainDisplayList());
    if (!view) return nullptr;
    own = std::make_unique<ViewInput>(view);
    return own.get();
}

template <class Work>
bool CTInputGlue::entered(Work&& work) {
    if (!player_) return false;
    bool ran = false;
    auto body = [&] { ran = work(); };
    player_->enterPlayer({[](void* context) { (*static_cast<decltype(body)*>(context))(); }, &body});
    // The entry may have closed (and deleted) the player.
    return ran;
}

void CTInputGlue::handleDoubleClick(float x, float y) {
    std::unique_ptr<CTCoreInput> own;
    CTCoreInput* in = input(own);
    if (!in) return;
    // The core's double click enters the player itself.
    in->doubleClick(truncateCoordinate(x), truncateCoordinate(y), 2);
}

void CTInputGlue::handleMouseFromTouch(int kind, float x, float y) {
    if (kind != kMouseBegan && kind != kMouseEnded && kind != kMouseMoved) return;
    std::unique_ptr<CTCoreInput> own;
    CTCoreInput* in = input(own);
    if (!in) return;
    const int32_t ix = truncateCoordinate(x), iy = truncateCoordinate(y);
    // The setting is read inside the entry: script may have changed it in
    // the frame just run, and a pending close is carried out first.
    const bool mapped = entered([&] {
        if (!player_->mapTouchToMouse()) return false;
        if (kind == kMouseMoved) in->mouseMove(ix, iy, false);
        // A press first moves the pointer there, forced so that it is
        // heard even at the pointer's last position.
        if (kind == kMouseBegan) in->mouseMove(ix, iy, true);
        return true;
    });
    if (!mapped) return;
    // The press and the release enter the player themselves.
    if (kind == kMouseBegan) in->mouseDown(ix, iy, 1);
    if (kind == kMouseEnded) in->mouseUp(ix, iy, 1);
}

void CTInputGlue::handleTouch(const player::TouchEventData& touch) {
    if (!player_ || player_->inputMode() != player::kMultitouchTouchPoint) return;
    std::unique_ptr<CTCoreInput> own;
    CTCoreInput* in = input(own);
    if (!in) return;
    entered([&] {
        in->touch(touch);
        return true;
    });
}

void CTInputGlue::handleGesture(player::GestureRecord& gesture) {
    if (!player_ || player_->inputMode() != player::kMultitouchGesture) return;
    gesture.continuing =
        (gesture.phase == player::kGestureBeginBit || gesture.phase == player::kGestureAllBit) ? 0 : 1;
    std::unique_ptr<CTCoreInput> own;
    CTCoreInput* in = input(own);
    if (!in) return;
    entered([&] {
        in->gesture(gesture);
        return true;
    });
}

} // namespace ctshell
