// The codec of one message or file of legacy values: the legacy codec, or,
// when the values belong to a current-script object (the owner), a codec
// that also carries the current objects the legacy values wrap, in the
// owner's object encoding: below 3 as the older encoding of script values
// in place, from 3 as a switch marker (17) and the newer encoding. Reading,
// a switch marker's value comes back as a wrapper of the current value.
// An error of the current machine while a value is written or read is
// reported as uncaught: the value written is refused (the message's writer
// sends undefined in its place), the value read stays undefined.
#pragma once

#include <cstdint>
#include <memory>

#include "player/legacy/Qmf0Stream.h"

namespace qvmplus {
class Toplevel;
}

namespace player {

class LegacyPlayer;

// The current-script object whose message is coded.
class QmfOwner {
public:
    virtual ~QmfOwner() = default;
    virtual qvmplus::Toplevel* qmfToplevel() = 0;
    // 0 or 3.
    virtual uint32_t qmfObjectEncoding() = 0;
};

class QmfStreamRef {
public:
    static QmfStreamRef makeWriter(QmfOwner* owner, LegacyPlayer* player, uint8_t strictArrays);
    static QmfStreamRef makeReader(QmfOwner* owner, const uint8_t* data, int32_t length, LegacyPlayer* player,
                                   uint8_t strictArrays);
    Qmf0Stream& operator*() const { return *stream_; }
    Qmf0Stream* operator->() const { return stream_.get(); }

private:
    explicit QmfStreamRef(std::unique_ptr<Qmf0Stream> stream) : stream_(std::move(stream)) {}
    std::unique_ptr<Qmf0Stream> stream_;
};

} // namespace player
