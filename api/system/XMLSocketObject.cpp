#include "api/system/XMLSocketObject.h"

#include <cstring>
#include <vector>

#include "gc/SystemAlloc.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/foundation/XmlSocketPeer.h"

namespace qvmplus {

std::string XMLSocketObject::decode(const std::string& bytes, bool useCodePage) {
    char* converted = player::decodeSocketMessage(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                  int(bytes.size()), useCodePage);
    if (!converted) return bytes;
    std::string text = converted;
    HXgc::systemFreeIfSet(converted);
    return text;
}

XMLSocketObject::Arrival XMLSocketObject::onDataArrival(SocketDataSource* source, int available,
                                                        bool useCodePage) {
    if (!source || !source->isOpen()) return Arrival::NoSocket;
    if (available <= 0) return Arrival::Delivered;
    // Read in bounded chunks: the count comes from the socket, not from us.
    constexpr int kChunk = 65536;
    std::vector<char> bytes(static_cast<size_t>(available < kChunk ? available : kChunk));
    for (int left = available; left > 0 && source->isOpen();) {
        const int n = source->read(bytes.data(), left < kChunk ? left : kChunk);
        if (n <= 0) break;
        left -= n;
        for (int i = 0; i < n; ++i) {
            if (bytes[size_t(i)] != 0) {
                buffer_.push_back(bytes[size_t(i)]);
                if (buffer_.size() > limit_) {
                    buffer_.clear();
                    buffer_.shrink_to_fit();
                    source->close();
                    if (events_) events_->ioError(kOverLimitText);
                    return Arrival::OverLimit;
                }
                continue;
            }
            std::string message;
            message.swap(buffer_);
            // A listener may close the socket; the framing of the bytes read
            // goes on, as their messages have arrived.
            if (events_) events_->data(decode(message, useCodePage));
        }
    }
    return Arrival::Delivered;
}

void DispatchingXMLSocketEvents::data(const std::string& utf8) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(target_->core());
    if (!core) return;
    dispatchDataEvent(target_, core->internStaticLatin1("data"), false, false,
                      core->stringFromUTF8(utf8.data(), int32_t(utf8.size())));
}

void DispatchingXMLSocketEvents::ioError(const char* text) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(target_->core());
    if (!core) return;
    IOErrorEventArgs args;
    args.type = core->internStaticLatin1("ioError");
    args.text = core->stringFromUTF8(text, int32_t(std::strlen(text)));
    dispatchTypedEvent(target_, args);
}

} // namespace qvmplus
