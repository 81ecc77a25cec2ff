#include "player/foundation/SocketWaitSet.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "player/foundation/PlatformTcpSocket.h"

namespace player {

int SocketWaitSocket::descriptor() const {
    return socket_ ? socket_->fd() : -1;
}

WakePipe::WakePipe() {
    int fds[2];
    if (pipe(fds) == 0) {
        readFd_ = fds[0];
        writeFd_ = fds[1];
        // A wake-up never blocks its sender, and a drain never blocks the waiter.
        fcntl(readFd_, F_SETFL, fcntl(readFd_, F_GETFL, 0) | O_NONBLOCK);
        fcntl(writeFd_, F_SETFL, fcntl(writeFd_, F_GETFL, 0) | O_NONBLOCK);
    }
}

WakePipe::~WakePipe() {
    // Descriptor 0 counts as absent and is never closed.
    if (readFd_ > 0) close(readFd_);
    if (writeFd_ > 0) close(writeFd_);
}

int WakePipe::onReadable() {
    unsigned char byte;
    return read(readFd_, &byte, 1) == 1 ? 1 : 0;
}

int WakePipe::wake() {
    const unsigned char zero = 0;
    return write(writeFd_, &zero, 1) == 1 ? 1 : 0;
}

void SocketWaitSet::add(SocketWaitMember* member) {
    member->next = nullptr;
    SocketWaitMember** at = &first;
    while (*at) at = &(*at)->next;
    *at = member;
}

int SocketWaitSet::wait(uint32_t ms, int* error) {
    if (error) *error = 0;
    std::vector<pollfd> entries;
    std::vector<SocketWaitMember*> members;
    int position = 0;
    for (SocketWaitMember* m = first; m; m = m->next) {
        m->position = ++position;
        const int fd = m->descriptor();
        if (fd < 0) continue;
        entries.push_back(pollfd{fd, POLLIN, 0});
        members.push_back(m);
    }
    int n;
    do n = poll(entries.data(), entries.size(), int(ms > 0x7FFFFFFFu ? 0x7FFFFFFF : ms));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (error) *error = errno ? errno : -1;
        return 0;
    }
    if (n == 0) return 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (members[i]->onReadable() == 1) return members[i]->position;
        if (error) *error = -1;
        return 0;
    }
    return 0;
}

} // namespace player
