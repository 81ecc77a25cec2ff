#include "player/net/policy/PolicySocketLoader.h"

#include <cstring>

#include "player/core/PlayerAsync.h"
#include "player/core/PlayerEntry.h"
#include "player/net/policy/PolicyFile.h"
#include "player/net/policy/PolicyFileManager.h"
#include "player/net/policy/SecurePolicySocketLoader.h"

namespace player {

bool PolicyConnection::growBuffer(int32_t used, int32_t length, int32_t* capacity) {
    const int64_t needed = int64_t(used) + length;
    if (needed <= *capacity) return true;
    if (int64_t(*capacity) + length > kMostAnswerBytes) return false;
    *capacity = int32_t(needed + 1001 - ((needed + 1 - *capacity) % 1000));
    return true;
}

template <class Socket>
PolicyExchange<Socket>::PolicyExchange(PolicyFileManager* manager, PolicyFile* file)
    : Socket(asyncOf(*manager->player()).asyncManager(), &asyncOf(*manager->player()), manager),
      manager_(manager), file_(file) {}

template <class Socket>
PolicyExchange<Socket>::~PolicyExchange() = default;

template <class Socket>
bool PolicyExchange<Socket>::start(const SocketAddress& address, const std::string& host, int32_t port) {
    const int started = address.isValid()
                            ? this->connectAddress(SocketAddress::copyFrom(address, port), host.c_str(), port)
                            : this->connect(host.c_str(), port);
    return started != 0;
}

template <class Socket>
void PolicyExchange<Socket>::onStateChanged(int32_t from, int32_t to) {
    (void)from;
    if (to == Socket::kConnected) {
        wasConnected_ = true;
        connected();
    } else if (to == Socket::kClosed) {
        if (wasConnected_)
            closed();
        else
            failed();
    }
}

template <class Socket>
void PolicyExchange<Socket>::connected() {
    if (done_ || !file_) return;
    const SocketAddress peer = this->address();
    PolicyFile* file = file_;
    enterPlayer(*manager_->player(), [&] { manager_->onPolicySocketConnected(file, peer); });
    if (done_ || !file_) return;
    this->queueSend(kRequest, kRequestBytes);
    this->flushSendQueue();
}

template <class Socket>
void PolicyExchange<Socket>::failed() {
    if (done_) return;
    done_ = true;
    error_ = true;
    report(false);
}

template <class Socket>
void PolicyExchange<Socket>::onData(int errorFlag, const char* data, int length) {
    if (done_ || !file_) return;
    if (errorFlag) error_ = true;
    if (!error_ && length > 0) {
        if (!growBuffer(int32_t(answer_.size()), length, &capacity_)) {
            error_ = true;
            file_->resultCode = PolicyFile::kAnswerTooBig;
        } else {
            answer_.reserve(size_t(capacity_));
            answer_.append(data, size_t(length));
            if (std::memchr(data, 0, size_t(length))) {
                // The answer ends at its zero byte; the close reports it.
                terminated_ = true;
                answer_.resize(std::strlen(answer_.c_str()));
                this->setState(Socket::kClosed);
                return;
            }
            if (!tested_) {
                tested_ = true;
                if (!PolicyFile::isPolicyDocument(answer_.c_str())) {
                    error_ = true;
                    file_->resultCode = PolicyFile::kAnswerNotPolicy;
                }
            }
        }
    }
    if (error_) {
        done_ = true;
        report(false);
        if (this->state() != Socket::kClosed) this->setState(Socket::kClosed);
    }
}

template <class Socket>
void PolicyExchange<Socket>::closed() {
    if (done_) return;
    done_ = true;
    if (answer_.empty()) error_ = true;
    report(!error_);
}

template <class Socket>
void PolicyExchange<Socket>::report(bool success) {
    PolicyFile* file = file_;
    file_ = nullptr;
    if (!file) return;
    file->connection = nullptr;
    const std::string text = answer_;
    enterPlayer(*manager_->player(), [&] { manager_->onSocketPolicyDone(file, success, text.c_str()); });
}

template <class Socket>
void PolicyExchange<Socket>::closeNow() {
    if (this->state() != Socket::kClosed) {
        this->setState(Socket::kClosed);
    } else if (!done_) {
        done_ = true;
        report(false);
    }
}

template <class Socket>
void PolicyExchange<Socket>::detach() {
    file_ = nullptr;
    done_ = true;
    answer_.clear();
    if (this->state() != Socket::kClosed)
        this->setState(Socket::kClosed);
    else
        this->cancel();
}

template class PolicyExchange<PlayerSocket>;
template class PolicyExchange<SecurePlayerSocket>;

} // namespace player
