// Work outside the process that a run on the virtual clock waits for. A
// load from the network takes no time of that clock: while it is under
// way it holds the clock, and whatever moves the clock (the main run loop,
// a headless runner's frames) first waits on the real clock until every
// hold is released or has passed its own deadline, also real. So a
// headless run sees the network's answers at the same frames every time,
// and a peer that never answers costs the run its time-out, not forever.
#pragma once

#include <cstdint>
#include <functional>

namespace hostfoundation {

class VirtualClockHold {
public:
    // Holds the clock for at most realSeconds of the real clock.
    explicit VirtualClockHold(double realSeconds);
    ~VirtualClockHold();
    VirtualClockHold(const VirtualClockHold&) = delete;
    VirtualClockHold& operator=(const VirtualClockHold&) = delete;

    // Lets the clock go (once; the destructor does it too).
    void release();

    // Waits on the real clock while any hold is on and before its
    // deadline; true when it waited at all. Called by what moves a
    // virtual clock (the host clock's, or a runner's frames of its own).
    static bool waitWhileHeld();
    // Holds taken and not released (deadlines passed or not).
    static int32_t count();

    // Called on the clock's thread each time a wait for the holds ends,
    // before the clock moves: what other threads handed over by then is
    // what the coming time sees. Returns a token for removeClockPoint;
    // after that returns, the listener is not called again.
    static int32_t addClockPoint(std::function<void()> listener);
    static void removeClockPoint(int32_t token);

private:
    int64_t deadline_;
    bool held_ = true;
};

} // namespace hostfoundation
