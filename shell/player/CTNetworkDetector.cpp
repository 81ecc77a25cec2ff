#include "shell/player/CTNetworkDetector.h"

#include <netinet/in.h>

#include "host/foundation/RunLoop.h"
#include "host/systemconfiguration/Reachability.h"

namespace ctshell {

namespace {

void reachabilityChanged(hostsc::Reachability*, hostsc::ReachabilityFlags, void* info) {
    static_cast<CTNetworkDetector*>(info)->networkChanged();
}

} // namespace

CTNetworkDetector::~CTNetworkDetector() {
    if (reachability_) {
        reachability_->unscheduleFromRunLoop(hostfoundation::RunLoop::current());
        reachability_.reset();
    }
}

void CTNetworkDetector::start() {
    if (reachability_) return;
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    auto reference = hostsc::Reachability::createWithAddress(reinterpret_cast<sockaddr*>(&zero), sizeof zero);
    if (!reference) return;
    hostsc::ReachabilityContext context;
    context.info = this;
    if (reference->setCallback(reachabilityChanged, &context))
        reference->scheduleWithRunLoop(hostfoundation::RunLoop::current());
    reachability_ = std::move(reference);
}

} // namespace ctshell
