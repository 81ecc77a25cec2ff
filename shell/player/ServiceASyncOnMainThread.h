// Servicing the player's asynchronous completion messages on the main
// thread, asked for from any thread: while content plays, the application
// delegate's message pump is told; otherwise one request hops to the main
// run loop, where it runs the player's due timers and messages unless a
// tick of the player is in progress.
#pragma once

#include <cstdint>

namespace ctshell {

class ShellDelegate;

// What the service asks of the player (answered over the player core).
class AsyncServiceHost {
public:
    virtual ~AsyncServiceHost() = default;
    virtual bool isPlaying() = 0;
    // The player's frame-tick nesting count.
    virtual int32_t tickNesting() = 0;
    // Runs due interval timers and completion messages within the budget.
    virtual void serviceAsyncMessages(int32_t budgetMillis) = 0;
    virtual ShellDelegate* delegate() = 0;
};

class ServiceASyncOnMainThread {
public:
    static constexpr int32_t kBudgetMillis = 3600000;

    // The platform player's requestAsyncService; any thread. The player
    // must outlive the request (the shell's one player lives to the end).
    static void requestAsyncService(AsyncServiceHost* player);

    // Null for a null player.
    static ServiceASyncOnMainThread* initWithCorePlayer(AsyncServiceHost* player);
    // Hands itself to the main run loop, not waiting; it is deleted there
    // after doService.
    void service();
    void doService();

private:
    explicit ServiceASyncOnMainThread(AsyncServiceHost* player) : player_(player) {}
    AsyncServiceHost* player_;
};

} // namespace ctshell
