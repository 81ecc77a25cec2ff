#include "player/net/rtmfp/RtmfpCertificate.h"

#include <initializer_list>

#include "player/net/p2p/WireCodings.h"

namespace rtmfp {

int walkOptions(const uint8_t* bytes, uint32_t length, OptionVisitor& visitor) {
    if (!bytes) return length == 0;
    const uint8_t* end = bytes + length;
    for (const uint8_t* at = bytes; at < end;) {
        uint32_t optionLength = 0;
        uint32_t used = decodeVluLength(at, &optionLength, end);
        if (!used) return 0;
        const uint8_t* body = at + used;
        uint32_t offset = uint32_t(at - bytes);
        if (optionLength == 0) {
            if (!visitor.marker(offset)) return 1;
        } else {
            uint64_t type = 0;
            uint32_t typeUsed = decodeVlu(body, &type, body + optionLength);
            if (!typeUsed) return 0;
            if (!visitor.option(type, body + typeUsed, optionLength - typeUsed, offset)) return 1;
        }
        at = body + optionLength;
    }
    return 1;
}

namespace {

int groupFlag(uint64_t group) {
    return group == 2    ? RtmfpCertificate::kGroup2
           : group == 5  ? RtmfpCertificate::kGroup5
           : group == 14 ? RtmfpCertificate::kGroup14
                         : 0;
}

} // namespace

RtmfpCertificate::~RtmfpCertificate() {
    reset();
}

void RtmfpCertificate::reset() {
    bytes_.reset();
    hostname_.reset();
    canonicalLength_ = 0;
    for (KeySpan& span : staticKeys_) span = KeySpan{};
    signingKey_ = KeySpan{};
    flags_ = 0;
}

int RtmfpCertificate::groupSlot(int group) {
    return group == 2 ? 0 : group == 5 ? 1 : group == 14 ? 2 : -1;
}

int RtmfpCertificate::parse(const uint8_t* bytes, uint32_t length) {
    reset();
    if (!bytes) return 0;
    bytes_ = Ref<Blob>::adopt(new Blob(bytes, length, 0));
    if (bytes_->length() != length) return 0;

    struct Reader : OptionVisitor {
        RtmfpCertificate& c;
        const uint8_t* base;
        bool sawMarker = false;
        bool bad = false;
        Reader(RtmfpCertificate& c, const uint8_t* base) : c(c), base(base) {}
        int marker(uint32_t offset) override {
            c.canonicalLength_ = offset;
            sawMarker = true;
            return 0;
        }
        int option(uint64_t type, const uint8_t* value, uint32_t length, uint32_t) override {
            switch (type) {
            case kHostnameOption: {
                c.hostname_ = Ref<Blob>::adopt(new Blob(value, length, 0));
                uint8_t nul = 0;
                c.hostname_->append(&nul, 1);
                break;
            }
            case kAncillaryOption:
                c.flags_ |= kAcceptsAncillary;
                break;
            case kGroupOption:
            case kStaticKeyOption: {
                uint64_t group = 0;
                uint32_t used = decodeVlu(value, &group, value + length);
                if (!used) {
                    bad = true;
                    return 0;
                }
                c.flags_ |= uint8_t(groupFlag(group));
                if (type == kStaticKeyOption) {
                    c.flags_ |= kHasStaticKeys;
                    int slot = groupSlot(int(group > 14 ? 0 : group));
                    if (slot >= 0)
                        c.staticKeys_[slot] = KeySpan{uint32_t(value + used - base), length - used};
                }
                break;
            }
            case kSigningKeyOption:
                if (length == kSigningKeyLength) {
                    c.signingKey_ = KeySpan{uint32_t(value - base), length};
                    c.flags_ |= kHasSigningKey;
                }
                break;
            default:
                break;
            }
            return 1;
        }
    } reader(*this, bytes_->bytes());
    int ok = walkOptions(bytes_->bytes(), length, reader);
    if (!reader.sawMarker) canonicalLength_ = length;
    if (reader.sawMarker && ok) {
        // What follows the marker is not interpreted, but it must still be
        // an option list: the certificate travels as one.
        struct Skip : OptionVisitor {
            int option(uint64_t, const uint8_t*, uint32_t, uint32_t) override { return 1; }
        } skip;
        ok = walkOptions(bytes_->bytes() + canonicalLength_, length - canonicalLength_, skip);
    }
    if (!ok || reader.bad) {
        reset();
        return 0;
    }
    return 1;
}

const uint8_t* RtmfpCertificate::staticKey(int group, uint32_t* length) const {
    int slot = groupSlot(group);
    if (!(flags_ & kHasStaticKeys) || slot < 0 || staticKeys_[slot].length == 0) return nullptr;
    if (length) *length = staticKeys_[slot].length;
    return bytes_->bytes() + staticKeys_[slot].offset;
}

int RtmfpCertificate::supportsGroup(int group) const {
    if (flags_ & kHasStaticKeys) return staticKey(group, nullptr) != nullptr;
    int flag = groupFlag(uint64_t(group < 0 ? 0 : group));
    return flag && (flags_ & flag);
}

int RtmfpCertificate::chooseGroup(const RtmfpCertificate* other, int preferred) const {
    if (!other) return -1;
    if (supportsGroup(preferred) && other->supportsGroup(preferred)) return preferred;
    for (int group : {14, 5, 2})
        if (supportsGroup(group) && other->supportsGroup(group)) return group;
    return -1;
}

const uint8_t* RtmfpCertificate::signingKey() const {
    return (flags_ & kHasSigningKey) ? bytes_->bytes() + signingKey_.offset : nullptr;
}

const char* RtmfpCertificate::hostname() const {
    return hostname_ ? reinterpret_cast<const char*>(hostname_->bytes()) : nullptr;
}

} // namespace rtmfp
