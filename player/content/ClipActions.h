// The clip event actions of a placed legacy clip: the action blocks its
// placement binds to clip events (load, enter frame, mouse, key and
// button-like events, data, initialize, construct). The timeline keeps one
// record; an event queues every block whose events it names, on the list
// given or on the player's lists through the content host. Malformed data
// never raises: a short read ends the list, an oversized record flags the
// content error and abandons the rest.
#pragma once

#include <cstdint>

namespace player {

class ActionList;
class ScriptThread;
class SecurityContext;

// The clip-event bits of the content format.
namespace clipevent {
constexpr uint32_t kLoad = 0x1;
constexpr uint32_t kEnterFrame = 0x2;
constexpr uint32_t kUnload = 0x4;
constexpr uint32_t kMouseMove = 0x8;
constexpr uint32_t kMouseDown = 0x10;
constexpr uint32_t kMouseUp = 0x20;
constexpr uint32_t kKeyDown = 0x40;
constexpr uint32_t kKeyUp = 0x80;
constexpr uint32_t kData = 0x100;
constexpr uint32_t kInitialize = 0x200;
constexpr uint32_t kPress = 0x400;
constexpr uint32_t kRelease = 0x800;
constexpr uint32_t kReleaseOutside = 0x1000;
constexpr uint32_t kRollOver = 0x2000;
constexpr uint32_t kRollOut = 0x4000;
constexpr uint32_t kDragOver = 0x8000;
constexpr uint32_t kDragOut = 0x10000;
constexpr uint32_t kKeyPress = 0x20000;
constexpr uint32_t kConstruct = 0x40000;
// Delivered at most once between two EnterFrames.
constexpr uint32_t kOneTime = kLoad | kEnterFrame | kUnload | kData | kInitialize | kConstruct;
// Delivered every time.
constexpr uint32_t kRepeatable = 0x3BFCF8;
// Events that make a clip act as a button (Press to KeyPress).
constexpr uint32_t kButtonLike = 0x3FC00;
} // namespace clipevent

// The index of a single clip-event bit (0 for Load up to 21 for 0x200000);
// -1 for anything else.
int eventFlagIndex(uint32_t bit);
// Whether a one-time event is in sentMask already; false for repeatable
// events, true for bits that are no clip event.
bool isEventAlreadySent(uint32_t sentMask, uint32_t event);
inline void markEventSent(uint32_t& sentMask, uint32_t event) {
    sentMask |= event;
}

// The records of one placement's clip actions.
struct ClipActionSource {
    const uint8_t* tagData = nullptr;
    // The first event record and the bytes of records from there.
    const uint8_t* start = nullptr;
    int32_t length = 0;
    // The union of the records' events, from the list's header.
    uint32_t allEventFlags = 0;
    // Where the records lie in the content file.
    int32_t fileOffset = 0;
    ClipActionSource* next = nullptr;
};

class ClipActions {
public:
    // The player list an event's blocks go to when none is given.
    static constexpr int kNormalList = 0;
    static constexpr int kDeferredList = 1;

    // A bounded little-endian reader over clip-action bytes: a read past
    // the end sets the error flag and gives 0.
    struct Reader {
        const uint8_t* at = nullptr;
        const uint8_t* end = nullptr;
        bool error = false;
        int32_t left() const { return int32_t(end - at); }
        uint32_t readLE(int bytes);
    };

    ClipActions() = default;
    ClipActions(const ClipActions&) = delete;
    ClipActions& operator=(const ClipActions&) = delete;

    // The owner and the security context go; the records stay attached.
    void clear();
    void setOwner(ScriptThread* owner) { owner_ = owner; }
    ScriptThread* owner() const { return owner_; }
    // Attaches the clip-actions data of a placement (from its leading zero
    // field). Without a context the owner's file's applies. False when the
    // record has no owner or the data holds no header.
    bool init(const uint8_t* tagData, int32_t length, int32_t fileOffset, int32_t contentVersion,
              SecurityContext* context);
    // An events field: 16-bit below version 6, else 32-bit.
    uint32_t readEventFlags(Reader& reader) const;
    // Queues every block whose events meet eventMask; keyCode filters
    // key-press records for a key-press event. On actionList when given,
    // else on the player's initialize list for Initialize, its normal list
    // or (which 1) its deferred list. True when a block was queued.
    bool dispatch(uint32_t eventMask, int32_t keyCode, int which, ActionList* actionList);
    // Whether a queued record is this clip's load or unload block: kinds 0
    // and 2 are; of the plain blocks (-1) those at the first action byte of
    // a record with Load or Unload.
    bool isLoadOrUnloadBlock(const uint8_t* address, int32_t kind) const;
    static uint32_t unionOfEventFlags(const ClipActionSource* head);

    const ClipActionSource* head() const { return head_; }
    bool empty() const { return head_ == nullptr; }
    SecurityContext* securityContext() const { return securityContext_; }
    int32_t contentVersion() const { return contentVersion_; }

private:
    // Walks the records of source; visit gets each record's events, key
    // code (-1 without one) and action bytes. False for malformed data
    // (the content error is flagged by the caller).
    template <typename Visit>
    bool walk(const ClipActionSource& source, Visit&& visit) const;

    ClipActionSource* head_ = nullptr;
    ClipActionSource* tail_ = nullptr;
    ScriptThread* owner_ = nullptr;
    SecurityContext* securityContext_ = nullptr;
    ClipActionSource embedded_;
    int32_t contentVersion_ = 0;
};

} // namespace player
