#include "shell/player/RemoteDebuggingAlert.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/foundation/RunLoop.h"
#include "host/foundation/Timer.h"
#include "host/uikit/Screen.h"
#include "shell/player/DebuggerPrompts.h"

namespace ctshell {

namespace {

bool allowRemote = false;

bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
        // An IPv4 loopback address mapped into IPv6.
        return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    return false;
}

// The label's height for the text laid out 225 points wide: the system
// font of 12 points averages 6 points a character on 15-point lines.
double labelHeight(const std::string& text) {
    const size_t perLine = 225 / 6;
    size_t lines = 0, column = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const size_t word = end - at;
        if (column > 0 && column + 1 + word > perLine) {
            ++lines;
            column = 0;
        }
        column += (column > 0 ? 1 : 0) + word;
        at = end + 1;
    }
    if (column > 0) ++lines;
    return double(lines) * 15;
}

} // namespace

float systemVersionNumber() {
    const std::string& version = hostuikit::Device::current().systemVersion();
    return std::strtof(version.c_str(), nullptr);
}

int waitForDebuggerConnection(const char* host, int port, int packagedPort) {
    if (packagedPort < 0) return -1;
    RemoteDebuggingAlert alert;
    alert.setHostAndPort(host ? host : "", port);
    return alert.acceptConnectionOrTimeOut();
}

RemoteDebuggingAlert::~RemoteDebuggingAlert() {
    if (timer_) timer_->invalidate();
    closeListeningSocket();
}

void RemoteDebuggingAlert::setAllowsRemoteDebugger(bool allowed) {
    allowRemote = allowed;
}

std::string RemoteDebuggingAlert::waitingText(int seconds) {
    char text[160];
    std::snprintf(
        text, sizeof text,
        "The Nimbra application is waiting for the debugger to make a connection. This may take upto %d "
        "seconds.",
        seconds);
    return text;
}

RemoteDebuggingAlert& RemoteDebuggingAlert::setHostAndPort(const std::string& host, int port) {
    host_ = host;
    port_ = port == 0 ? kDefaultPort : port;
    timeOut_ = kTimeOutSeconds;
    timer_.reset();
    acceptSocket_ = socket_ = -1;
    buttonClicked_ = false;
    return *this;
}

int RemoteDebuggingAlert::acceptConnectionOrTimeOut() {
    sysVersion_ = systemVersionNumber();
    createSocket(host_, port_);
    if (socket_ < 0) {
        ListenErrorAlert().showListenErrorAlert(port_);
        return -1;
    }
    showProgressAlert();
    if (timeOut_ <= 0 && acceptSocket_ < 0) NotConnectedErrorAlert().showNotConnectedAlert();
    closeListeningSocket();
    return acceptSocket_;
}

void RemoteDebuggingAlert::createSocket(const std::string& host, int port) {
    socket_ = -1;
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    // No host is the loopback address, never every interface.
    const std::string listenHost = host.empty() ? "127.0.0.1" : host;
    const std::string service = std::to_string(port);
    if (getaddrinfo(listenHost.c_str(), service.c_str(), &hints, &list) != 0 || !list) {
        if (list) freeaddrinfo(list);
        return;
    }
    if (!isLoopback(list->ai_addr) && !allowRemote) {
        freeaddrinfo(list);
        return;
    }
    const int fd = ::socket(list->ai_family, list->ai_socktype, list->ai_protocol);
    if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL, 0);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
            ::bind(fd, list->ai_addr, list->ai_addrlen) == 0 && ::listen(fd, 1) == 0)
            socket_ = fd;
        else
            ::close(fd);
    }
    freeaddrinfo(list);
}

void RemoteDebuggingAlert::showProgressAlert() {
    alertView_ = std::make_unique<hostuikit::AlertView>("Corvane Nimbra: Waiting for Connection", "\n", this,
                                                        "Cancel");
    setLabelWithText(waitingText(timeOut_));
    alertView_->show();
    timer_ =
        hostfoundation::Timer::schedule(1.0, true, [this](hostfoundation::Timer&) { moveProgressBar(); });
    hostfoundation::RunLoop& loop = hostfoundation::RunLoop::current();
    while (!buttonClicked_ && timer_ && timer_->isValid()) loop.runFor(1.0);
    if (alertView_->isVisible()) alertView_->dismiss(-1);
    label_.reset();
    alertView_.reset();
}

void RemoteDebuggingAlert::setLabelWithText(const std::string& text) {
    if (sysVersion_ >= 7) {
        alertView_->setMessage(text);
        return;
    }
    if (!label_) label_ = std::make_unique<AlertLabel>();
    label_->text = text;
    label_->frame = {{30, 60}, {225, labelHeight(text)}};
}

void RemoteDebuggingAlert::endWait() {
    if (alertView_ && alertView_->isVisible()) alertView_->dismiss(-1);
    if (timer_) timer_->invalidate();
}

void RemoteDebuggingAlert::closeListeningSocket() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

void RemoteDebuggingAlert::moveProgressBar() {
    --timeOut_;
    if (timeOut_ <= 0) {
        endWait();
        closeListeningSocket();
        return;
    }
    setLabelWithText(waitingText(timeOut_));
    if (socket_ < 0) {
        endWait();
        return;
    }
    for (;;) {
        sockaddr_in6 peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept(socket_, reinterpret_cast<sockaddr*>(&peer), &length);
        if (fd < 0) return; // nobody yet
        if (!allowRemote && !isLoopback(reinterpret_cast<sockaddr*>(&peer))) {
            ::close(fd); // a peer from elsewhere is refused; keep waiting
            continue;
        }
        acceptSocket_ = fd;
        endWait();
        closeListeningSocket();
        return;
    }
}

void RemoteDebuggingAlert::clickedButtonAtIndex(hostuikit::AlertView&, int) {
    buttonClicked_ = true;
    if (timer_) timer_->invalidate();
}

} // namespace ctshell
