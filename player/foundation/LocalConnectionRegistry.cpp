#include "player/foundation/LocalConnectionRegistry.h"

#include <cstring>

#include "bytes/ByteOrder.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"

namespace player {

// The platform lock for one operation; ok() is false when it failed.
class LocalConnectionRegistry::Hold {
public:
    explicit Hold(LocalConnectionRegistry& r) : r_(r), ok_(r.memory_ && r.platform_->lock() >= 1) {}
    ~Hold() {
        if (ok_) r_.platform_->unlock();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool ok() const { return ok_; }

private:
    LocalConnectionRegistry& r_;
    bool ok_;
};

namespace {

bool startsWithColons(const char* s) {
    return s[0] == ':' && s[1] == ':';
}

} // namespace

int32_t LocalConnectionRegistry::readInt(int offset) const {
    int32_t v;
    std::memcpy(&v, memory_ + offset, sizeof v);
    return v;
}

void LocalConnectionRegistry::writeInt(int offset, int32_t value) {
    std::memcpy(memory_ + offset, &value, sizeof value);
}

int LocalConnectionRegistry::slotLength() const {
    const int32_t n = readInt(kLengthOffset);
    return n > 0 && n <= kMessageBytes ? n : 0;
}

void LocalConnectionRegistry::attach(void* segment, bool initialise) {
    memory_ = static_cast<unsigned char*>(segment);
    if (!memory_ || !initialise) return;
    writeInt(0, 1);
    writeInt(4, 1);
    writeInt(kTimestampOffset, 0);
    writeInt(kLengthOffset, 0);
    list()[0] = 0;
}

bool LocalConnectionRegistry::isReady() {
    Hold hold(*this);
    return hold.ok() && readInt(0) == 1;
}

int LocalConnectionRegistry::terminatorOffset() const {
    const char* l = list();
    int at = 0;
    while (at < kListBytes) {
        if (l[at] == 0) return at;
        const void* nul = std::memchr(l + at, 0, size_t(kListBytes - at));
        if (!nul) return -1;
        at = int(static_cast<const char*>(nul) - l) + 1;
    }
    return -1;
}

int LocalConnectionRegistry::entryStrings(int offset, int* bytes, int* kindOffset, int* versionOffset) const {
    // Only called on a list whose terminator was found, so every string
    // below it ends inside the area.
    const char* l = list();
    const int end = terminatorOffset();
    const int second = offset + int(std::strlen(l + offset)) + 1;
    int total = second - offset;
    int strings = 1;
    if (second < end && startsWithColons(l + second)) {
        const int third = second + int(std::strlen(l + second)) + 1;
        if (third < end && startsWithColons(l + third)) {
            strings = 3;
            total = third + int(std::strlen(l + third)) + 1 - offset;
            if (kindOffset) *kindOffset = second;
            if (versionOffset) *versionOffset = third;
        }
    }
    if (bytes) *bytes = total;
    return strings;
}

int LocalConnectionRegistry::findOffset(const char* name, int mode) const {
    const int end = terminatorOffset();
    if (end < 0) return -2;
    if (!name) return -1;
    const char* l = list();
    for (int at = 0; at < end; at += int(std::strlen(l + at)) + 1) {
        if (!equalsNoCase(l + at, name)) continue;
        int versionOffset = 0;
        if (entryStrings(at, nullptr, nullptr, &versionOffset) != 3) return at;
        const char v = l[versionOffset + 2];
        switch (mode) {
        case 1:
            if (v != '1' && v != '3') return at;
            break;
        case 0:
        case 2:
            if (v != '2') return at;
            break;
        default:
            return at;
        }
    }
    return -1;
}

char* LocalConnectionRegistry::findListener(const char* name, int mode) {
    Hold hold(*this);
    if (!hold.ok()) return nullptr;
    const int at = findOffset(name, mode);
    if (at == -2) return nullptr;
    return list() + (at >= 0 ? at : terminatorOffset());
}

bool LocalConnectionRegistry::addListener(const char* name, int mode, int version, char kind) {
    Hold hold(*this);
    if (!hold.ok() || !name || !*name) return false;
    const int found = findOffset(name, mode);
    if (found != -1) return false; // a match, or a broken list
    const int end = terminatorOffset();
    const size_t nameLen = std::strlen(name);
    // name NUL "::k" NUL "::v" NUL, then the new terminator.
    const size_t need = nameLen + 1 + 4 + 4 + 1;
    if (size_t(end) + need > size_t(kListBytes)) return false;
    char* at = list() + end;
    std::memcpy(at, name, nameLen + 1);
    at += nameLen + 1;
    const char entry[] = {':', ':', kind, 0, ':', ':', char('1' + version), 0, 0};
    std::memcpy(at, entry, sizeof entry);
    return true;
}

bool LocalConnectionRegistry::removeLocked(const char* name, int mode) {
    const int at = findOffset(name, mode);
    if (at < 0) return false;
    int bytes;
    entryStrings(at, &bytes, nullptr, nullptr);
    const int end = terminatorOffset();
    char* l = list();
    std::memmove(l + at, l + at + bytes, size_t(end + 1 - (at + bytes)));
    return true;
}

bool LocalConnectionRegistry::removeListener(const char* name, int mode) {
    Hold hold(*this);
    return hold.ok() && removeLocked(name, mode);
}

int LocalConnectionRegistry::kindLocked(const char* name, int mode) const {
    const int at = findOffset(name, mode);
    if (at < 0) return 0;
    int kindOffset = 0;
    if (entryStrings(at, nullptr, &kindOffset, nullptr) != 3) return 1;
    return list()[kindOffset + 2] - '0';
}

int LocalConnectionRegistry::listenerKind(const char* name, int mode) {
    Hold hold(*this);
    return hold.ok() ? kindLocked(name, mode) : 0;
}

char** LocalConnectionRegistry::listListeners(int* count, const char* prefix, const char* suffix) {
    if (count) *count = 0;
    Hold hold(*this);
    if (!hold.ok()) return nullptr;
    const int end = terminatorOffset();
    if (end < 0) return nullptr;
    char* l = list();
    auto wanted = [&](const char* s) {
        const size_t n = std::strlen(s);
        if (n == 0 || s[0] == ':' || (n > 1 && s[1] == ':')) return false;
        if (prefix && !matchPrefixNoCase(s, prefix)) return false;
        if (suffix) {
            const size_t m = std::strlen(suffix);
            if (m > n || compareNoCase(s + n - m, suffix) != 0) return false;
        }
        return true;
    };
    int found = 0;
    for (int at = 0; at < end; at += int(std::strlen(l + at)) + 1)
        if (wanted(l + at)) ++found;
    if (found == 0) return nullptr;
    auto* names =
        static_cast<char**>(HXgc::systemMalloc(sizeof(char*) * size_t(found), HXgc::kSystemCanFail));
    if (!names) return nullptr;
    int i = 0;
    for (int at = 0; at < end; at += int(std::strlen(l + at)) + 1)
        if (wanted(l + at)) names[i++] = l + at;
    if (count) *count = found;
    return names;
}

bool LocalConnectionRegistry::readTargetNameLocked(char* out, int outLen) const {
    const int n = slotLength();
    if (!out || outLen <= 0 || n < 2) return false;
    const unsigned char* m = memory_ + kMessageOffset;
    uint32_t nameLen;
    int header;
    if (m[0] == 2) {
        if (n < 3) return false;
        nameLen = bytes::loadBe16(m + 1);
        header = 3;
    } else if (m[0] == 12) {
        if (n < 5) return false;
        nameLen = bytes::loadBe32(m + 1);
        header = 5;
    } else {
        return false;
    }
    if (nameLen > uint32_t(n - header) || nameLen + 1 > uint32_t(outLen)) return false;
    std::memcpy(out, m + header, nameLen);
    out[nameLen] = 0;
    return true;
}

bool LocalConnectionRegistry::readTargetName(char* out, int outLen) {
    Hold hold(*this);
    return hold.ok() && readTargetNameLocked(out, outLen);
}

int LocalConnectionRegistry::postMessage(const void* data, int length, int callerVersion, int senderKind,
                                         int lookupMode) {
    Hold hold(*this);
    if (!hold.ok() || readInt(kLengthOffset) != 0) return 0;
    if (length < 0 || length > kMessageBytes || (length > 0 && !data)) return 0;
    writeInt(kTimestampOffset, platform_->now());
    writeInt(kLengthOffset, length);
    if (length > 0) std::memcpy(memory_ + kMessageOffset, data, size_t(length));
    char name[kMaxTargetName + 1];
    if (readTargetNameLocked(name, sizeof name)) {
        const int kind = kindLocked(name, lookupMode);
        if (kind == 0) {
            writeInt(kTimestampOffset, 0);
            writeInt(kLengthOffset, 0);
            return 2;
        }
        if (callerVersion >= contentversion::kLocalConnectionKinds && kind != senderKind) {
            if (callerVersion >= contentversion::kRefusedMessageCleared) {
                writeInt(kTimestampOffset, 0);
                writeInt(kLengthOffset, 0);
            }
            return 2;
        }
    }
    return 1;
}

bool LocalConnectionRegistry::clearMessage() {
    Hold hold(*this);
    if (!hold.ok()) return false;
    writeInt(kTimestampOffset, 0);
    writeInt(kLengthOffset, 0);
    return true;
}

bool LocalConnectionRegistry::expireMessage() {
    Hold hold(*this);
    if (!hold.ok() || readInt(kLengthOffset) == 0) return false;
    const int32_t age = int32_t(uint32_t(platform_->now()) - uint32_t(readInt(kTimestampOffset)));
    if (!(platform_->messageLifetime() < age)) return false;
    char name[kMaxTargetName + 1];
    if (readTargetNameLocked(name, sizeof name))
        while (removeLocked(name, 3)) {
        }
    writeInt(kTimestampOffset, 0);
    writeInt(kLengthOffset, 0);
    return true;
}

bool LocalConnectionRegistry::peekMessage(const void** data, int* length) {
    if (data) *data = nullptr;
    if (length) *length = 0;
    Hold hold(*this);
    if (!hold.ok()) return false;
    const int n = slotLength();
    if (n == 0) return false;
    if (data) *data = memory_ + kMessageOffset;
    if (length) *length = n;
    return true;
}

} // namespace player
