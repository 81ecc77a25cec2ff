// The send and receive loops of a connection's transport.
#include <sched.h>

#include <algorithm>
#include <cstring>

#include "player/foundation/ThreadWaits.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/net/rtmp/RtmptTunnel.h"

namespace player {

uint32_t SendPacing::budget(uint32_t now, uint32_t rate) {
    const uint32_t elapsed = now - lastSend;
    // The average follows gaps of 2 to 79 ms between sends.
    if (lastSend + 1 < now && now < lastSend + 80 && elapsed + averageInterval >= 12)
        averageInterval = (elapsed + averageInterval) / 2;
    const uint64_t fromElapsed = uint64_t(elapsed) * rate / 1000;
    const uint64_t fromAverage = uint64_t(averageInterval) * rate / 1000;
    return uint32_t(std::min<uint64_t>(std::max(fromElapsed, fromAverage), UINT32_MAX));
}

int32_t NetConnectionIO::readInput(void* user, uint8_t* destination, int32_t count, bool* more) {
    return static_cast<NetConnectionIO*>(user)->pullReceived(destination, count, more);
}

int32_t NetConnectionIO::writeOutput(void* user, const uint8_t* bytes, int32_t count) {
    return static_cast<NetConnectionIO*>(user)->pushSend(bytes, count);
}

int32_t NetConnectionIO::read(uint8_t* buffer, int32_t n) {
    if (n <= 0) return 0;
    if (carriedAt_ < carriedEnd_) {
        const size_t take = std::min(size_t(n), carriedEnd_ - carriedAt_);
        std::memcpy(buffer, carried_ + carriedAt_, take);
        carriedAt_ += take;
        return int32_t(take);
    }
    const int32_t kind = transportKind_.load();
    if (kind == kTransportHttpTunnel || kind == kTransportHttpsTunnel) return tunnel_->read(buffer, n);
    return socket_.read(buffer, n);
}

int32_t NetConnectionIO::write(const uint8_t* data, int32_t n) {
    const int32_t kind = transportKind_.load();
    if (kind == kTransportHttpTunnel || kind == kTransportHttpsTunnel)
        return tunnel_->request("/send", data, n);
    return socket_.write(data, n);
}

int32_t NetConnectionIO::pullReceived(uint8_t* destination, int32_t maximum, bool* more) {
    if (more) *more = false;
    if (maximum < 0) return 0;
    const int32_t count = std::min(received_ - readPosition_, maximum);
    if (count <= 0) return 0;
    std::memcpy(destination, receiveBuffer_ + readPosition_, size_t(count));
    readPosition_ += count;
    if (more) *more = readPosition_ < received_;
    return count;
}

int32_t NetConnectionIO::pushSend(const uint8_t* source, int32_t n) {
    const int32_t count = std::min(sendCapacity_ - fill_, n);
    if (count <= 0) return 0;
    std::memcpy(sendBuffer_ + fill_, source, size_t(count));
    fill_ += count;
    return count;
}

bool NetConnectionIO::flushSendBuffer() {
    sent_ = true;
    int32_t at = 0;
    while (at < fill_) {
        const int32_t n = write(sendBuffer_ + at, fill_ - at);
        if (n < 0) return false;
        if (n == 0) {
            // The socket takes nothing now: wait a little rather than spin,
            // and give up once the transport has stopped.
            if (isStopped()) return false;
            sleepMs(1);
            continue;
        }
        at += n;
    }
    fill_ = 0;
    return true;
}

void NetConnectionIO::requestIdle() {
    {
        CriticalSectionGuard hold(ioLock_);
        idleRequested_ = true;
    }
    wakeEvent_.signal();
}

int32_t NetConnectionIO::sendLoop(int32_t mode) {
    if (isStopped()) {
        chunkStream_.reset();
        return 0;
    }
    do {
        const uint32_t now = uint32_t(playerClockMs());
        const uint32_t budget = pacing_.budget(now, chunkStream_.bandwidth());
        if (budget >= SendPacing::kMinimumBudget) {
            if (mode == 7 && fill_ < sendCapacity_) {
                MessageChannel* owner = connection_ ? connection_->commandChannel() : nullptr;
                StreamMessage* message = chunkStream_.takeNextMessage(&owner);
                if (!message) return 0;
                PeerSessionLink* session = connection_ ? connection_->peerSession() : nullptr;
                if (session) {
                    session->sendMessage(message, owner);
                    session->wakeNetworkLoop();
                } else {
                    delete message;
                }
                chunkStream_.reset();
                return 1;
            }
            while (fill_ < sendCapacity_) {
                bool wrote = false;
                if (StreamMessage* done = chunkStream_.send(&wrote)) delete done;
                if (!wrote || uint32_t(fill_) > budget) break;
            }
        }
        const int32_t kind = transportKind_.load();
        if (kind == kTransportHttpTunnel || kind == kTransportHttpsTunnel) {
            bool idle;
            {
                CriticalSectionGuard hold(ioLock_);
                idle = idleRequested_;
                idleRequested_ = false;
            }
            if (idle && tunnel_->sendIdle() < 0) {
                markStopped(1);
                tunnel_->abort();
            }
        }
        if (fill_ == 0) {
            wakeEvent_.wait(budget < SendPacing::kMinimumBudget ? SendPacing::kWaitMs : 0xFFFFFFFFu);
        } else {
            const int32_t filled = fill_;
            pacing_.lastSend = now;
            if (!flushSendBuffer()) {
                fill_ = 0;
                markStopped(1);
            }
            if (int64_t(budget) - filled <= 0) wakeEvent_.wait(SendPacing::kWaitMs);
        }
        if (sent_) {
            sent_ = false;
            sched_yield();
        }
    } while (!isStopped());
    chunkStream_.reset();
    return 0;
}

bool NetConnectionIO::suspendRoundTrip() {
    if (connection_ && !connection_->notifyStreamsSuspended(false)) return false;
    receiveThread_.suspendPoint();
    return !connection_ || connection_->notifyStreamsSuspended(true);
}

void NetConnectionIO::receiveLoop() {
    for (;;) {
        const int32_t n = read(receiveBuffer_, kReceiveBytes);
        if (n < 0) break;
        received_ = n;
        if (receiveThread_.isSuspendRequested() && !suspendRoundTrip()) break;
        bool end;
        {
            CriticalSectionGuard processing(processingLock_);
            if (!connection_) break;
            readPosition_ = 0;
            processReceived(0, nullptr, nullptr, nullptr);
            end = isStopped() || reader_.failed();
        }
        sched_yield();
        if (end) break;
    }
    if (!isStopped()) markStopped(2);
    reader_.reset();
}

} // namespace player
