#include "shell/player/ServiceASyncOnMainThread.h"

#include "host/foundation/RunLoop.h"
#include "shell/support/ShellDelegate.h"

namespace ctshell {

void ServiceASyncOnMainThread::requestAsyncService(AsyncServiceHost* player) {
    if (!player) return;
    if (player->isPlaying()) {
        if (ShellDelegate* delegate = player->delegate()) delegate->notifyASyncMessages();
        return;
    }
    if (ServiceASyncOnMainThread* request = initWithCorePlayer(player)) request->service();
}

ServiceASyncOnMainThread* ServiceASyncOnMainThread::initWithCorePlayer(AsyncServiceHost* player) {
    return player ? new ServiceASyncOnMainThread(player) : nullptr;
}

void ServiceASyncOnMainThread::service() {
    hostfoundation::RunLoop::performOnMain([this] {
        doService();
        delete this;
    });
}

void ServiceASyncOnMainThread::doService() {
    if (player_->tickNesting() > 0) return;
    player_->serviceAsyncMessages(kBudgetMillis);
}

} // namespace ctshell
