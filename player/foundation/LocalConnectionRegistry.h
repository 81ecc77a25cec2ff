// The registry that local connections of different players on one device
// share: one 64,528-byte segment with a message slot and a list of listener
// names, guarded by a lock between players. Every player writes the
// segment too, so nothing in it is trusted: every walk of the listener list
// stays inside the list area and needs a terminator there, and slot lengths
// are checked against the slot.
#pragma once

#include <cstdint>

namespace player {

// What the local-connection manager provides: the lock between processes
// (nesting per thread), the clock of the timestamps and the age after which
// a message is stale.
class LocalConnectionPlatform {
public:
    virtual ~LocalConnectionPlatform() = default;
    // Below 1 on failure.
    virtual int lock() = 0;
    virtual void unlock() = 0;
    virtual int32_t now() = 0;
    virtual int32_t messageLifetime() = 0;
};

class LocalConnectionRegistry {
public:
    static constexpr int kSegmentBytes = 64528;
    static constexpr int kTimestampOffset = 8;
    static constexpr int kLengthOffset = 12;
    static constexpr int kMessageOffset = 16;
    static constexpr int kMessageBytes = 40960;
    static constexpr int kListOffset = 40976;
    static constexpr int kListBytes = 23552;
    static constexpr int kMaxTargetName = 1023;

    explicit LocalConnectionRegistry(LocalConnectionPlatform& platform) : platform_(&platform) {}

    // With initialise (the platform created the segment): markers 1, an
    // empty list, a free slot.
    void attach(void* segment, bool initialise);
    bool isReady();

    // The matching entry, the list's terminator when none matches, or null
    // when the segment is missing, the lock fails or the list has no
    // terminator inside its area.
    char* findListener(const char* name, int mode);
    // kind is a digit character, version a small number ('1' + version is
    // stored).
    bool addListener(const char* name, int mode, int version, char kind);
    bool removeListener(const char* name, int mode);
    int listenerKind(const char* name, int mode);
    // Names (not suffix strings) that start with prefix and end with suffix
    // (both optional, ASCII case ignored). The array points into the segment
    // and is freed by the caller with HXgc::systemFree; null when none.
    char** listListeners(int* count, const char* prefix, const char* suffix);
    bool readTargetName(char* out, int outLen);
    // 0: no segment, the slot is busy, or the length does not fit the slot;
    // 1: posted; 2: nobody of that kind listens (the slot is cleared, or for
    // a kind mismatch below caller version 11 left holding the message).
    int postMessage(const void* data, int length, int callerVersion, int senderKind, int lookupMode);
    bool clearMessage();
    bool expireMessage();
    bool peekMessage(const void** data, int* length);

    unsigned char* memory() const { return memory_; }

private:
    class Hold;
    char* list() const { return reinterpret_cast<char*>(memory_ + kListOffset); }
    int32_t readInt(int offset) const;
    void writeInt(int offset, int32_t value);
    // The slot's length when it is a valid one, else 0.
    int slotLength() const;
    // Offset of the terminating empty string inside the list, or -1.
    int terminatorOffset() const;
    // Offset of the matching entry, -1 for none, -2 for a broken list.
    int findOffset(const char* name, int mode) const;
    // Number of strings of the entry at offset (1, or 3 with its suffixes),
    // its bytes and the offsets of its suffix strings.
    int entryStrings(int offset, int* bytes, int* kindOffset, int* versionOffset) const;
    int kindLocked(const char* name, int mode) const;
    bool removeLocked(const char* name, int mode);
    bool readTargetNameLocked(char* out, int outLen) const;

    LocalConnectionPlatform* platform_;
    unsigned char* memory_ = nullptr;
};

} // namespace player
