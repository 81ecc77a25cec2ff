#include "player/media/QueuedSendChannel.h"

#include <algorithm>
#include <cstring>

namespace player {

QueuedSendChannel::QueuedSendChannel(ASyncManager& manager, ASyncPlayer* player, int initialState)
    : NetworkASync(manager, player), state_(initialState) {}

void QueuedSendChannel::write(const void* bytes, int n) {
    if (state_ == kClosed) return;
    sendQueue_.append(bytes, n);
}

void QueuedSendChannel::writeByte(uint8_t byte) {
    write(&byte, 1);
}

void QueuedSendChannel::writeText(const char* text) {
    if (text) write(text, int(std::strlen(text)));
}

void QueuedSendChannel::flush() {
    if (state_ != kConnected || sendQueue_.isEmpty()) return;
    int remaining = sendQueue_.available();
    bool consumed = false;
    for (;;) {
        int c = 0;
        const uint8_t* data = sendQueue_.headBytes(&c);
        c = std::min(c, remaining);
        int sent = sendRaw(data, c);
        if (sent == c) {
            sendQueue_.consume(c);
            consumed = true;
            remaining -= c;
            bytesSent_ += c;
            if (remaining > 0) continue;
            break;
        }
        if (sent > 0 && sent < c) {
            if (!sendQueue_.consume(sent)) return;
            bytesSent_ += sent;
            break;
        }
        // Nothing taken (or an answer beyond what was offered).
        if (!consumed) return;
        break;
    }
    sendProgress(isCancelled() ? 0 : sendQueue_.available(), bytesSent_);
}

void QueuedSendChannel::setState(int state, bool quiet) {
    if (state == state_) return;
    int old = state_;
    if (old == kClosed) bytesSent_ = 0;
    switch (state) {
    case kClosed:
        state_ = kClosed;
        if (old != kConnected)
            connectResult(true);
        else if (!quiet)
            closed();
        closeTransport();
        cancel();
        break;
    case 1:
    case 2:
        state_ = state;
        break;
    case kConnected:
        state_ = kConnected;
        connectResult(false);
        break;
    default:
        break;
    }
}

} // namespace player
