// A per-refresh callback of the display: once every `frameInterval`
// refreshes it calls its action on the run loop it was added to, until
// invalidated. Refreshes come from a repeating timer on the host clock at
// the refresh rate (the device profile's 60 Hz unless the host sets
// another), so a headless run on the virtual clock gets exactly rate × time
// of them; a window that shows frames at its vertical sync drives them
// instead (setExternalRefresh, refresh).
#pragma once

#include <functional>
#include <memory>

#include "host/foundation/RunLoop.h"
#include "host/foundation/Timer.h"

namespace hostquartzcore {

class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    using Action = std::function<void(DisplayLink&)>;

    static std::shared_ptr<DisplayLink> create(Action action);
    ~DisplayLink();

    // Starts the callbacks on the loop (its own thread's); once only.
    bool addToRunLoop(hostfoundation::RunLoop& loop);
    // Stops them for good; may be called from the action.
    void invalidate();
    bool isValid() const { return valid_; }

    // Refreshes per callback, at least 1.
    void setFrameInterval(int refreshes);
    int frameInterval() const { return frameInterval_; }
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    // Host-clock seconds of the refresh being called back (the last one).
    double timestamp() const { return timestamp_; }
    // Seconds between two refreshes.
    static double duration() { return 1.0 / refreshRate(); }

    // The rate of the refreshes a timer drives; links re-arm at the new rate.
    static void setRefreshRate(double hertz);
    static double refreshRate();
    // With true, no timer drives the links: the host calls refresh() at
    // every vertical sync, on the thread of the loop the links run on.
    static void setExternalRefresh(bool external);
    static void refresh(double timestamp);

private:
    explicit DisplayLink(Action action) : action_(std::move(action)) {}
    void arm();
    void disarm();
    void step(double timestamp);

    Action action_;
    hostfoundation::RunLoop* loop_ = nullptr;
    std::weak_ptr<hostfoundation::Timer> timer_;
    double timestamp_ = 0;
    int frameInterval_ = 1;
    int refreshesSinceCall_ = 0;
    bool valid_ = true;
    bool paused_ = false;
};

} // namespace hostquartzcore
