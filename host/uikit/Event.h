// Touches and keys. Whatever the source (a finger of the window system, the
// mouse as one touch, scripted input), input arrives as raw down, move and
// up reports in window points with a timestamp; `TouchTracker` makes the
// touches out of them: one `Touch` per finger from began to ended, with its
// tap count (a down within 0.35 s and 10 points of the last tap's down
// counts on from it).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/uikit/View.h"

namespace hostuikit {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };
const char* phaseName(TouchPhase phase);

class Touch {
public:
    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    // Where the touch is, in `view`'s coordinates (null: the window's).
    Point locationInView(const View* view) const;
    // The view hit when the touch began.
    View* view() const { return view_; }
    Window* window() const { return window_; }

private:
    friend class TouchTracker;
    TouchPhase phase_ = TouchPhase::Began;
    double timestamp_ = 0;
    int tapCount_ = 1;
    Point location_, previous_;
    View* view_ = nullptr;
    Window* window_ = nullptr;
};

struct Event {
    double timestamp = 0;
    // The touches that changed in this event.
    std::vector<std::shared_ptr<Touch>> touches;
    // Every touch down at this event, the changed ones among them (an
    // ended touch is still here in the event that ends it).
    std::vector<std::shared_ptr<Touch>> allTouches;
};

struct KeyEvent {
    int code = 0;          // the player's key code (65 for A, 37 the left arrow ...)
    std::string character; // UTF-8, empty for keys without one
    bool down = true;
    // The window types the key's character as text input of its own.
    bool typedSeparately = false;
};

class TouchTracker {
public:
    static constexpr double kTapInterval = 0.35;
    static constexpr double kTapDistance = 10;

    // Delivers each touch event (began, moved, ended) to this handler.
    using Handler = std::function<void(const Event&)>;
    explicit TouchTracker(Handler handler) : handler_(std::move(handler)) {}

    // `finger` names the finger (0 for the mouse); points are window points.
    // A down for a finger already down, or a move/up for one that is not,
    // is ignored.
    void down(int64_t finger, Point at, double timestamp, Window* window);
    void move(int64_t finger, Point at, double timestamp);
    void up(int64_t finger, Point at, double timestamp);
    // Cancels every active touch (focus lost, say).
    void cancelAll(double timestamp);
    size_t activeTouches() const { return active_.size(); }

private:
    void deliver(const std::shared_ptr<Touch>& touch, double timestamp);

    Handler handler_;
    std::map<int64_t, std::shared_ptr<Touch>> active_;
    bool haveLastTap_ = false;
    Point lastTapAt_;
    double lastTapTime_ = 0;
    int lastTapCount_ = 0;
};

} // namespace hostuikit
