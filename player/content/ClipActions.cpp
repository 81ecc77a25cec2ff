#include "player/content/ClipActions.h"

#include "player/content/ContentHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/display/ActionList.h"
#include "player/display/DisplayHost.h"

namespace player {

namespace {
constexpr int32_t kFirstWideFlagsVersion = 6;
constexpr uint32_t kSizeTopBit = 0x80000000u;
constexpr int32_t kLastEventIndex = 21;
constexpr uint16_t kLongTagLength = 0x3F;
} // namespace

int eventFlagIndex(uint32_t bit) {
    if (bit == 0 || (bit & (bit - 1)) != 0) return -1;
    const int index = __builtin_ctz(bit);
    return index <= kLastEventIndex ? index : -1;
}

bool isEventAlreadySent(uint32_t sentMask, uint32_t event) {
    if (event & clipevent::kOneTime) return (sentMask & event) != 0;
    if (event & clipevent::kRepeatable) return false;
    return true;
}

uint32_t ClipActions::Reader::readLE(int bytes) {
    if (error || left() < bytes) {
        error = true;
        at = end;
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t(at[i]) << (8 * i);
    at += bytes;
    return value;
}

void ClipActions::clear() {
    owner_ = nullptr;
    securityContext_ = nullptr;
}

uint32_t ClipActions::readEventFlags(Reader& reader) const {
    return reader.readLE(contentVersion_ < kFirstWideFlagsVersion ? 2 : 4);
}

bool ClipActions::init(const uint8_t* tagData, int32_t length, int32_t fileOffset, int32_t contentVersion,
                       SecurityContext* context) {
    if (!owner_ || !tagData || length <= 0) return false;
    contentVersion_ = contentVersion;
    securityContext_ = context ? context : (owner_->owner() ? owner_->owner()->securityContext() : nullptr);
    // The list starts behind the first tag header of code 0 (its leading
    // zero field); a header running past the data is a content error and
    // the list is read from the start.
    Reader reader{tagData, tagData + length};
    for (;;) {
        const uint32_t header = reader.readLE(2);
        uint32_t bodyLength = header & kLongTagLength;
        if (bodyLength == kLongTagLength) bodyLength = reader.readLE(4);
        if (reader.error || (header >> 6 != 0 && bodyLength > uint32_t(reader.left()))) {
            if (ContentHost* host = owner_->host()) host->flagContentError();
            reader = Reader{tagData, tagData + length};
            break;
        }
        if (header >> 6 == 0) break;
        reader.at += bodyLength;
    }
    const uint32_t all = readEventFlags(reader);
    if (reader.error) return false;
    embedded_.tagData = tagData;
    embedded_.allEventFlags = all;
    embedded_.start = reader.at;
    embedded_.length = reader.left();
    embedded_.fileOffset = fileOffset + int32_t(reader.at - tagData);
    embedded_.next = nullptr;
    if (!head_) head_ = tail_ = &embedded_;
    return true;
}

template <typename Visit>
bool ClipActions::walk(const ClipActionSource& source, Visit&& visit) const {
    Reader reader{source.start, source.start + source.length};
    for (;;) {
        const uint32_t flags = readEventFlags(reader);
        if (reader.error || flags == 0) return true;
        // A short read ends the list.
        uint32_t size = reader.readLE(4);
        if (reader.error) return true;
        if ((size & kSizeTopBit) || size > uint32_t(reader.left())) return false;
        int32_t keyCode = -1;
        if (flags & clipevent::kKeyPress) {
            // The key code is counted in the size.
            if (size == 0) return false;
            keyCode = int32_t(reader.readLE(1));
            --size;
        }
        if (!visit(flags, keyCode, reader.at, int32_t(size))) return true;
        reader.at += size;
    }
}

bool ClipActions::dispatch(uint32_t eventMask, int32_t keyCode, int which, ActionList* actionList) {
    if (!owner_) return false;
    ContentHost* host = owner_->host();
    bool handled = false;
    for (ClipActionSource* source = head_; source; source = source->next) {
        if (!(source->allEventFlags & eventMask)) continue;
        const bool wellFormed =
            walk(*source, [&](uint32_t flags, int32_t key, const uint8_t* code, int32_t codeLength) {
                if (!(flags & eventMask)) return true;
                if (eventMask == clipevent::kKeyPress && key != keyCode) return true;
                const int32_t offset = source->fileOffset + int32_t(code - source->start);
                if (actionList) {
                    actionList->queueAction(owner_->displayHost(), code, offset, owner_,
                                            QueuedAction::kPlainBlock, securityContext_, nullptr, codeLength);
                } else if (host) {
                    const ContentHost::ActionQueue queue =
                        (flags & eventMask & clipevent::kInitialize) ? ContentHost::kInitActions
                        : which == kDeferredList                     ? ContentHost::kDeferredActions
                                                                     : ContentHost::kMainActions;
                    host->queueAction(queue, code, offset, owner_, QueuedAction::kPlainBlock, codeLength,
                                      securityContext_);
                }
                handled = true;
                return true;
            });
        if (!wellFormed && host) host->flagContentError();
    }
    return handled;
}

bool ClipActions::isLoadOrUnloadBlock(const uint8_t* address, int32_t kind) const {
    if (kind == 0 || kind == 2) return true;
    if (kind != QueuedAction::kPlainBlock || !address) return false;
    bool found = false;
    for (const ClipActionSource* source = head_; source && !found; source = source->next)
        walk(*source, [&](uint32_t flags, int32_t, const uint8_t* code, int32_t) {
            found = code == address && (flags & (clipevent::kLoad | clipevent::kUnload)) != 0;
            return !found;
        });
    return found;
}

uint32_t ClipActions::unionOfEventFlags(const ClipActionSource* head) {
    uint32_t all = 0;
    for (; head; head = head->next) all |= head->allEventFlags;
    return all;
}

} // namespace player
