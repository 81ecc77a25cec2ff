#include "player/foundation/XmlSocketPeer.h"

#include <string>

#include "gc/SystemAlloc.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/TextEncodings.h"

namespace player {

XmlSocketPeer::XmlSocketPeer(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host,
                             XmlSocketTarget* target, int32_t number, const void* settings)
    : PlayerSocket(manager, player, host), target_(target), number_(number) {
    if (settings) std::memcpy(settings_, settings, sizeof settings_);
    if (target_) target_->setNativePeer(this);
}

XmlSocketPeer::~XmlSocketPeer() {
    detach();
    message_.clear();
}

void XmlSocketPeer::onTargetReleased() {
    closeConnection();
    detach();
}

void XmlSocketPeer::detach() {
    if (target_) target_->setNativePeer(nullptr);
    target_ = nullptr;
    cancel();
}

void XmlSocketPeer::onData(int errorFlag, const char* data, int length) {
    PlayerSocketHost* h = host();
    if (h && !h->enterPlayer()) return;
    if (target_ && !(h && h->isResettingContent()) && !errorFlag && data) {
        for (int i = 0; i < length; ++i) {
            if (data[i] != 0) {
                message_.appendChar(uint8_t(data[i]));
                if (messageLimit_ && size_t(message_.length()) > messageLimit_) {
                    // A peer that never ends its message does not get to
                    // fill the memory: the connection ends instead.
                    message_.clear();
                    closeConnection();
                    XmlSocketTarget* target = target_;
                    if (target) target->messageTooLong();
                    break;
                }
                continue;
            }
            deliver();
            // The object may have gone during the delivery.
            if (!target_) break;
        }
    }
    if (h) h->leavePlayer();
}

char* decodeSocketMessage(const uint8_t* bytes, int n, bool useCodePage) {
    int encoding = -1;
    if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) encoding = kEncodingUtf16BigEndian;
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) encoding = kEncodingUtf16LittleEndian;
    if (encoding != -1) {
        // Whole units after the mark, ended by a NUL unit.
        std::u16string units(size_t(n - 2) / 2 + 1, u'\0');
        std::memcpy(units.data(), bytes + 2, size_t(n - 2) / 2 * 2);
        return convertToUtf8(units.data(), encoding, 0);
    }
    if (useCodePage) {
        // The message is NUL-free; the code-page conversion reads to its end.
        std::string text(reinterpret_cast<const char*>(bytes), size_t(n));
        return convertToUtf8(text.c_str(), kEncodingNativeCodePage, 0);
    }
    return nullptr;
}

void XmlSocketPeer::deliver() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(message_.c_str());
    const int n = message_.length();
    PlayerSocketHost* h = host();
    const int version = h ? h->rootContentVersion() : 0;
    char* converted = version >= contentversion::kUnicodeText
                          ? decodeSocketMessage(bytes, n, h && h->usesCodePage())
                          : nullptr;
    VantelString message(std::move(message_));
    message_.clear();
    if (target_) {
        if (converted)
            target_->deliverMessage(converted, int(std::strlen(converted)));
        else
            target_->deliverMessage(message.c_str(), message.length());
    }
    HXgc::systemFreeIfSet(converted);
}

} // namespace player
