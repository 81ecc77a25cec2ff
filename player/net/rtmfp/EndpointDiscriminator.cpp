#include "player/net/rtmfp/EndpointDiscriminator.h"

#include <cstring>
#include <initializer_list>

#include "player/net/p2p/WireCodings.h"
#include "player/net/p2p/crypto/Sha256.h"
#include "player/net/rtmfp/RtmfpCertificate.h"

namespace rtmfp {

void EndpointDiscriminator::replace(Ref<Blob>& field, const void* bytes, uint32_t length) {
    field.reset();
    if (bytes) field = Ref<Blob>::adopt(new Blob(bytes, length, 0));
}

void EndpointDiscriminator::clear() {
    for (Ref<Blob>* field : {&peerId_, &peerIdText_, &hostname_, &ancillary_}) field->reset();
}

int EndpointDiscriminator::setPeerIdText(const char* text) {
    replace(peerId_, nullptr, 0);
    replace(peerIdText_, nullptr, 0);
    if (!text) return 1;
    Ref<Blob> id = Ref<Blob>::adopt(new Blob);
    if (!id->appendFromHex(text)) return 0;
    peerId_ = std::move(id);
    return 1;
}

void EndpointDiscriminator::setPeerId(const uint8_t* bytes, uint32_t length) {
    replace(peerId_, bytes, length);
    replace(peerIdText_, nullptr, 0);
}

void EndpointDiscriminator::setHostname(const char* text) {
    replace(hostname_, text, text ? uint32_t(std::strlen(text) + 1) : 0);
}

void EndpointDiscriminator::setAncillaryData(const uint8_t* bytes, uint32_t length) {
    static const uint8_t kEmpty = 0;
    replace(ancillary_, bytes ? bytes : nullptr, length);
    if (bytes && length == 0) replace(ancillary_, &kEmpty, 0);
}

int EndpointDiscriminator::setFromCertificate(const RtmfpCertificate* certificate) {
    clear();
    if (!certificate || !certificate->bytes()) return 0;
    uint8_t digest[kSha256Length];
    if (!sha256(certificate->bytes()->bytes(), certificate->canonicalLength(), digest)) return 0;
    setPeerId(digest, kSha256Length);
    if (certificate->flags() & RtmfpCertificate::kAcceptsAncillary) {
        static const uint8_t kEmpty = 0;
        replace(ancillary_, &kEmpty, 0);
    }
    if (certificate->hostname()) setHostname(certificate->hostname());
    return 1;
}

int EndpointDiscriminator::parse(const uint8_t* bytes, uint32_t length) {
    clear();
    struct Reader : OptionVisitor {
        EndpointDiscriminator& d;
        explicit Reader(EndpointDiscriminator& d) : d(d) {}
        int option(uint64_t type, const uint8_t* value, uint32_t length, uint32_t) override {
            static const uint8_t kEmpty = 0;
            const uint8_t* v = length ? value : &kEmpty;
            if (type == kPeerIdOption) {
                d.setPeerId(v, length);
            } else if (type == kAncillaryOption) {
                replace(d.ancillary_, v, length);
            } else if (type == kHostnameOption) {
                replace(d.hostname_, v, length);
                uint8_t nul = 0;
                d.hostname_->append(&nul, 1);
            }
            return 1;
        }
    } reader(*this);
    return walkOptions(bytes, length, reader);
}

int EndpointDiscriminator::encode(Blob* out) const {
    if (!out) return 0;
    uint32_t before = out->length();
    bool ok = true;
    if (peerId_) ok = appendOption(kPeerIdOption, peerId_->bytes(), peerId_->length(), out);
    if (ok && hostname_) ok = appendOption(kHostnameOption, hostname_->bytes(), hostname_->length() - 1, out);
    if (ok && ancillary_) ok = appendOption(kAncillaryOption, ancillary_->bytes(), ancillary_->length(), out);
    if (!ok && out->length() != before) out->setLength(before);
    return ok;
}

const char* EndpointDiscriminator::peerIdText() const {
    if (!peerId_) return nullptr;
    if (!peerIdText_) {
        Ref<Blob> text = Ref<Blob>::adopt(new Blob);
        uint8_t nul = 0;
        if (!text->appendHexOfBlob(peerId_) || !text->append(&nul, 1)) return nullptr;
        peerIdText_ = std::move(text);
    }
    return reinterpret_cast<const char*>(peerIdText_->bytes());
}

const uint8_t* EndpointDiscriminator::peerIdBytes(uint32_t* length) const {
    if (!peerId_) return nullptr;
    if (length) *length = peerId_->length();
    return peerId_->bytes();
}

const char* EndpointDiscriminator::hostname() const {
    return hostname_ ? reinterpret_cast<const char*>(hostname_->bytes()) : nullptr;
}

} // namespace rtmfp
