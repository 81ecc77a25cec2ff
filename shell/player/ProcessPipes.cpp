#include "shell/player/ProcessPipes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "player/foundation/ProcessRingBuffer.h"

namespace ctshell {

namespace {

void closePipeEnd(int* fd) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

// A write to a pipe whose reader went answers EPIPE on this thread without
// the signal reaching the application: the signal is blocked for the
// write and a pending one taken away again.
ssize_t writeWithoutPipeSignal(int fd, const uint8_t* bytes, size_t length) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t n;
    do {
        n = ::write(fd, bytes, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const int saved = errno;
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
        errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return n;
}

} // namespace

// ---- PipeEnds

PipeEnds::~PipeEnds() {
    closePipeEnd(&own_);
    closePipeEnd(&task_);
}

bool PipeEnds::make() {
    if (made_) return own_ >= 0;
    made_ = true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    own_ = processReads_ ? ends[0] : ends[1];
    task_ = processReads_ ? ends[1] : ends[0];
    return true;
}

int PipeEnds::takeTaskEnd() {
    make();
    const int end = task_;
    task_ = -1;
    return end;
}

void PipeEnds::closeOwn() {
    closePipeEnd(&own_);
}

// ---- InboundPipe

InboundPipe::~InboundPipe() {
    std::lock_guard<std::mutex> hold(lock_);
    closeLocked();
}

int InboundPipe::fileHandle() {
    std::lock_guard<std::mutex> hold(lock_);
    return ends_.make() ? ends_.own() : -1;
}

int InboundPipe::takeTaskEnd() {
    std::lock_guard<std::mutex> hold(lock_);
    return ends_.takeTaskEnd();
}

bool InboundPipe::isClosed() {
    std::lock_guard<std::mutex> hold(lock_);
    return ends_.own() < 0;
}

void InboundPipe::closeLocked() {
    ends_.closeOwn();
    buffer_ = nullptr;
}

void InboundPipe::close() {
    std::lock_guard<std::mutex> hold(lock_);
    closeLocked();
}

void InboundPipe::setBuffer(player::ProcessRingBuffer* buffer) {
    std::lock_guard<std::mutex> hold(lock_);
    buffer_ = buffer;
}

player::ProcessRingBuffer* InboundPipe::buffer() {
    std::lock_guard<std::mutex> hold(lock_);
    return buffer_;
}

bool InboundPipe::failed() {
    std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}

int InboundPipe::selectableDescriptor() {
    std::lock_guard<std::mutex> hold(lock_);
    if (failed_ || ends_.own() < 0 || !buffer_ || buffer_->isFull()) return -1;
    return ends_.own();
}

size_t InboundPipe::readAvailable() {
    std::lock_guard<std::mutex> hold(lock_);
    if (failed_ || ends_.own() < 0 || !buffer_) return 0;
    size_t room = 0;
    uint8_t* at = buffer_->largestFreePart(&room);
    if (room == 0) return 0;
    ssize_t n;
    do {
        n = ::read(ends_.own(), at, room);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
        closeLocked();
        return 0;
    }
    if (n < 0) {
        failed_ = true;
        return 0;
    }
    buffer_->commit(at, size_t(n));
    return size_t(n);
}

size_t InboundPipe::readToEnd() {
    std::lock_guard<std::mutex> hold(lock_);
    if (failed_ || ends_.own() < 0 || !buffer_) return 0;
    size_t total = 0;
    uint8_t chunk[4096];
    for (;;) {
        // A buffer at its growth limit takes nothing more: the rest waits
        // in the pipe until reads free space.
        const size_t room = std::min(sizeof chunk, buffer_->appendRoom());
        if (room == 0) break;
        const ssize_t n = ::read(ends_.own(), chunk, room);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            closeLocked();
            break;
        }
        if (n < 0 || !buffer_->append(chunk, size_t(n))) {
            failed_ = true;
            break;
        }
        total += size_t(n);
    }
    return total;
}

// ---- OutboundPipe

OutboundPipe::~OutboundPipe() = default;

int OutboundPipe::fileHandle() {
    std::lock_guard<std::mutex> hold(lock_);
    return ends_.make() ? ends_.own() : -1;
}

int OutboundPipe::takeTaskEnd() {
    std::lock_guard<std::mutex> hold(lock_);
    return ends_.takeTaskEnd();
}

void OutboundPipe::closeIfIdleLocked() {
    if (!writing_) ends_.closeOwn();
}

void OutboundPipe::close() {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    closeIfIdleLocked();
}

bool OutboundPipe::isClosed() {
    std::lock_guard<std::mutex> hold(lock_);
    return closing_ || ends_.own() < 0;
}

bool OutboundPipe::write(const uint8_t* bytes, size_t length) {
    int fd;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closing_ || writing_ || !ends_.make()) return false;
        fd = ends_.own();
        // The end never blocks: the wait is a poll that looks for a close
        // now and then.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && !(flags & O_NONBLOCK)) (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        writing_ = true;
    }
    bool ok = true;
    while (length > 0) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closing_) {
                ok = false;
                break;
            }
        }
        const ssize_t n = writeWithoutPipeSignal(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd entry{fd, POLLOUT, 0};
            (void)::poll(&entry, 1, 50);
            continue;
        }
        ok = false;
        break;
    }
    std::lock_guard<std::mutex> hold(lock_);
    writing_ = false;
    if (closing_) ends_.closeOwn();
    return ok;
}

} // namespace ctshell
