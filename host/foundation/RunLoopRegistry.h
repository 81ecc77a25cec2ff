// Inside the foundation stand-in: how the clock reaches the run loops.
#pragma once

namespace hostfoundation {

class RunLoop;

// Wakes every run loop of the process but `except`, so that each looks at
// the clock again (after a switch or a move of the virtual clock).
void wakeRunLoops(const RunLoop* except);
// The calling thread's run loop if it has one yet, else null.
const RunLoop* currentThreadRunLoop();

} // namespace hostfoundation
