// The timeline: binding, seeking forwards and backwards, the frame loop's
// advance, navigation, labels, clip events and the video notification.
#include "player/content/ScriptThread.h"

#include <algorithm>
#include <string>

#include "player/content/ContentHost.h"
#include "player/content/ContentStreamSound.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/TimelineSound.h"
#include "player/display/ActionList.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/CStringUtils.h"
#include "player/media/StreamSoundPlayer.h"

namespace player {

namespace {
constexpr uint16_t kShowFrameCode = 1;
constexpr uint16_t kFrameLabelCode = 43;
constexpr uint16_t kDoActionCode = 12;
constexpr int32_t kLastClipEvent = 21;
constexpr int32_t kFirstLabelledEvents = 6;
constexpr int32_t kQvmSkipVersion = 9;

bool isImageKind(int32_t kind) {
    return kind == ScriptPlayer::kJpeg || kind == ScriptPlayer::kPng || kind == ScriptPlayer::kGif ||
           kind == ScriptPlayer::kJpegXr || kind == ScriptPlayer::kQtf;
}

// The button-state label a clip event of this index goes to, or null.
const char* buttonStateLabel(int32_t index, bool upFlag) {
    switch (index) {
    case 10:
    case 15:
        return "_down";
    case 11:
    case 13:
        return "_over";
    case 12:
    case 14:
        return "_up";
    case 16:
        return upFlag ? "_up" : "_over";
    default:
        return nullptr;
    }
}
} // namespace

ScriptThread::ScriptThread(ContentHost* host) : host_(host) {
    clipActions.setOwner(this);
    flags = kSoundResync;
    reset();
    flags &= uint16_t(~kLoadEventSent);
}

ScriptThread::~ScriptThread() {
    // An attached source skips a dead timeline and leaves its word alone.
    ObjectWeakCell::detach(this);
    if (rootOfOwner_ && owner_ && owner_->rootTimeline() == this) owner_->setRootTimeline(nullptr);
    stopStreamSound();
    forgetSoundRecord();
    if (host_) host_->forgetThread(this);
    clipActions.clear();
}

void ScriptThread::reset() {
    currentFrame = -1;
    currentLabel = nullptr;
    flags &= uint16_t(~(kEndRead | kSkipNextAdvance | kSeeking));
    dataLimit = 0;
    reader_.attach(nullptr, 0, 0);
    reader_.setPosition(0);
    rootOfOwner_ = false;
    stopStreamSound();
    frameCount = 0;
    status_ = 0;
    firstBytecodeTag = -1;
    decodedBytecodeTags.clear();
    sceneInfo.reset();
    flags |= kLoop | kPlaying | kPlayingLegacy;
}

void ScriptThread::rewindForNewContent() {
    const bool root = rootOfOwner_;
    reset();
    rootOfOwner_ = root;
}

void ScriptThread::setOwnerPlayer(ScriptPlayer* player) {
    owner_ = player;
}

void ScriptThread::attachToPlayer(ScriptPlayer* player, DisplayList* list) {
    setOwnerPlayer(player);
    displayList_ = list;
    rootOfOwner_ = true;
    if (player) player->setRootTimeline(this);
    refreshFromOwner();
}

void ScriptThread::attachToSprite(ScriptPlayer* owner, const CharacterRecord& sprite, int32_t base) {
    setOwnerPlayer(owner);
    const int32_t length = std::max(sprite.tagStreamLength, 0);
    reader_.attach(static_cast<const uint8_t*>(sprite.data), 0, length, sprite.data ? length : 0);
    startPosition = 0;
    dataLimit = sprite.data ? length : 0;
    frameCount = sprite.frameCount;
    streamBase = base;
}

void ScriptThread::refreshFromOwner() {
    if (!rootOfOwner_ || !owner_) return;
    const TagReader& file = owner_->reader();
    if (file.buffer() != reader_.buffer()) {
        const bool fresh = reader_.buffer() == nullptr || reader_.size() == 0;
        const int32_t position = fresh ? owner_->startPosition() : reader_.position();
        reader_.attachShared(file, position, -1);
    }
    startPosition = owner_->startPosition();
    if (reader_.position() < startPosition) reader_.setPosition(startPosition);
    dataLimit = owner_->dataLimit();
    frameCount = owner_->frameCount();
}

int32_t ScriptThread::contentVersion() const {
    return owner_ ? owner_->contentVersion() : 0;
}

bool ScriptThread::runsQvmScripts() const {
    return usesQl3();
}

bool ScriptThread::usesQl3() const {
    return owner_ && owner_->usesQL3();
}

DisplayList* ScriptThread::bindDisplayList(DisplayList* list) {
    DisplayList* previous = displayList_;
    displayList_ = list;
    return previous;
}

bool ScriptThread::seekFirstFrame() {
    const bool legacyClip = !rootOfOwner_ && owner_ && !usesQl3();
    if (legacyClip && host_) host_->initPlacedClip(this);
    // A placed clip's construct and initialize actions come before its
    // first frame, its load actions after it.
    if (legacyClip && !clipActions.empty()) {
        fireEvent(clipevent::kConstruct, 0, false);
        fireEvent(kEventInitialize, 0, false);
    }
    const bool ok = (flags & kSkipNextAdvance) || seekFrame(0, false) >= 0;
    if (legacyClip && !clipActions.empty()) fireEvent(kEventLoad, 0, false);
    return ok;
}

bool ScriptThread::fireUnloadEvent() {
    return !clipActions.empty() && fireEvent(clipevent::kUnload, 0, false) != 0;
}

DisplayHost* ScriptThread::displayHost() const {
    if (displayList_) return displayList_->host();
    DisplayList* main = host_ ? host_->mainDisplayList() : nullptr;
    return main ? main->host() : nullptr;
}

void ScriptThread::contentError() {
    if (owner_)
        owner_->flagDamage();
    else if (host_)
        host_->flagContentError();
}

int ScriptThread::runTagsToFrame(int32_t frame) {
    if (currentFrame >= frame) return kGoOn;
    int rc = kGoOn;
    while (currentFrame < frame && rc == kGoOn) rc = doTag();
    if (rc == kWait && (flags & kWaiting)) pendingFrame = frame;
    return rc;
}

bool ScriptThread::makeRootNode() {
    DisplayHost* displayHostPtr = displayHost();
    // A legacy file a script loader shows is a movie root under the loader,
    // played by this timeline; every other root is a timeline root.
    const bool loadedMovie = rootOfOwner_ && rootParent_ && owner_->loadedIntoLoader() && !usesQl3();
    const uint16_t id = loadedMovie ? CharacterRecord::kLoaderMovieId : CharacterRecord::kTimelineRootId;
    CharacterRecord* character = owner_->newCharacter(id);
    if (character)
        character->kind = loadedMovie ? kMovieRootChar : kTimelineRootChar;
    else
        character = owner_->findCharacter(id);
    DisplayList* list = displayList_ ? displayList_ : host_->mainDisplayList();
    if (character && list) {
        PlacementRecord record;
        record.flags = PlacementRecord::kHasCharacter;
        record.matrix = MATRIX::identity(displayHostPtr && displayHostPtr->usesFloatMatrices());
        record.depth = depth();
        record.character = character;
        record.thread = this;
        if (usesQl3() && displayHostPtr)
            record.name = displayHostPtr->nameToAtom("root" + std::to_string(host_->nextRootNumber()));
        SObject* parent = rootParent_ ? rootParent_ : displayList_ ? displayList_->root() : nullptr;
        node_ = list->placeObject(parent, record);
        if (node_) flags |= kOwnNode;
    }
    if (!node_) return false;
    if (usesQl3()) node_->flags |= kGeneratedName;
    node_->setTimeline(this);
    // The root of a QL3 file gets its script object (the document class) at
    // the host's next queued-actions pass.
    if (usesQl3() && rootOfOwner_) host_->queueNodeForConstruction(node_);
    return true;
}

int ScriptThread::seekFrame(int32_t frame, bool rebuild) {
    if (status_) return status_;
    if (!owner_ || !host_) return kNoOwner;
    status_ = int16_t(host_->pollActionsManager());
    if (status_) return status_;
    if (rootOfOwner_ && !owner_->headerParsed()) return kWait;
    refreshFromOwner();
    if (flags & kUnloading) return kGoOn;
    if (!node_ && !makeRootNode()) return kNoNode;

    // The outermost seek of a list takes the snapshot; the seeks of the
    // timelines its replay places leave it alone.
    const bool ownsSnapshot = displayList_ && !displayList_->textSnapshot.valid;
    if (ownsSnapshot) displayList_->textSnapshot.capture(displayHost());
    int rc;
    if (!rebuild) {
        rc = runTagsToFrame(frame);
    } else if (frame < currentFrame) {
        reader_.setPosition(startPosition);
        currentFrame = -1;
        currentLabel = nullptr;
        flags &= uint16_t(~kEndRead);
        DisplayList* list = displayList_ ? displayList_ : host_->mainDisplayList();
        const int32_t stack = displayList_ ? 0 : 1;
        if (list) list->beginRebuild(node_, stack);
        flags |= kSeeking | kSoundResync;
        runTagsToFrame(frame - 1);
        flags &= uint16_t(~kSeeking);
        rc = runTagsToFrame(frame);
        if (list) list->endRebuild(stack);
    } else {
        flags |= kSeeking | kSoundResync;
        runTagsToFrame(frame - 1);
        flags &= uint16_t(~kSeeking);
        rc = runTagsToFrame(frame);
    }
    if (ownsSnapshot) displayList_->textSnapshot.clear();
    return rc;
}

void ScriptThread::advanceFrame(int32_t count) {
    if (flags & kSkipNextAdvance) {
        flags &= uint16_t(~kSkipNextAdvance);
        return;
    }
    if (flags & kUnloading) return;
    fireEvent(kEventEnterFrame, 0, false);
    if (!(flags & kPlaying)) return;
    int32_t target = currentFrame + count;
    if (rootOfOwner_ && owner_) target = std::min(target, owner_->framesLoaded());
    const int rc = seekFrame(target, false);
    if (rc == kWait || rc == kGoOn) return;
    if (rc < 0) {
        stopStreamSound();
        flags &= uint16_t(~kPlaying);
        return;
    }
    stopStreamSound();
    if ((flags & kLoop) && currentFrame != 0) {
        seekFrame(0, true);
        return;
    }
    flags &= uint16_t(~kPlaying);
    if (usesQl3() && owner_->owner() && isImageKind(owner_->owner()->dataKind())) host_->forgetThread(this);
}

void ScriptThread::gotoFrame(int32_t frame) {
    flags &= uint16_t(~(kPlaying | kPlayingLegacy));
    stopStreamSound();
    notifyVideoChildren(0);
    seekFrame(std::max(frame, 0), true);
    if (usesQl3() && contentVersion() <= kQvmSkipVersion && node_) markSkipNextAdvance(node_);
}

void ScriptThread::play(bool fromEnd) {
    flags |= kSoundResync;
    if (fromEnd && !(flags & kLoop) && currentFrame >= frameCount - 1) gotoFrame(0);
    flags |= kPlaying | kPlayingLegacy;
    notifyVideoChildren(1);
}

void ScriptThread::stopPlaying() {
    flags &= uint16_t(~(kPlaying | kPlayingLegacy));
    stopStreamSound();
    notifyVideoChildren(0);
}

void ScriptThread::markSkipNextAdvance(SObject* node) {
    if (!node) return;
    std::vector<SObject*> pending{node};
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        if (auto* line = dynamic_cast<ScriptThread*>(n->timeline)) line->flags |= kSkipNextAdvance;
        for (SObject* child = n->firstChild; child; child = child->nextSibling) pending.push_back(child);
    }
}

int ScriptThread::nextLabel(TagReader& scan, int32_t& frame, const char*& text) {
    for (;;) {
        const int code = scan.readTagHeader(dataLimit);
        if (code == TagReader::kNeedMoreData) return 0;
        if (code == TagReader::kMalformed) return -1;
        if (code == 0) return 0;
        const int32_t end = scan.tagEnd();
        if (code == kShowFrameCode) {
            ++frame;
        } else if (code == kFrameLabelCode) {
            text = scan.readStringInPlace();
            scan.setPosition(end);
            // A label without its terminator inside the tag is damaged.
            if (!text || scan.overflow()) return -1;
            return 1;
        }
        scan.setPosition(end);
    }
}

int ScriptThread::queueFrameActions(int32_t frame) {
    if (frame < 0 || !host_) return 0;
    refreshFromOwner();
    TagReader scan;
    scan.attachShared(reader_, startPosition, -1);
    int32_t at = 0;
    bool inFrame = false;
    for (;;) {
        const int code = scan.readTagHeader(dataLimit);
        if (code == TagReader::kMalformed) {
            contentError();
            return inFrame ? 1 : 0;
        }
        // The end of the data: a frame that has no tag does not exist.
        if (code == TagReader::kNeedMoreData || code == 0) return inFrame ? 1 : 0;
        const int32_t end = scan.tagEnd();
        if (at == frame) {
            inFrame = true;
            if (code == kShowFrameCode) return 1;
            if (code == kDoActionCode && !usesQl3())
                host_->queueAction(ContentHost::kMainActions, scan.current(), scan.position() + streamBase,
                                   this, -1, scan.bytesLeftInTag(), nullptr);
        } else if (code == kShowFrameCode) {
            ++at;
        }
        scan.setPosition(end);
    }
}

int32_t ScriptThread::findLabel(const char* name, int32_t fromFrame, int mode) {
    if (!name) return -1;
    refreshFromOwner();
    TagReader scan;
    scan.attachShared(reader_, startPosition, -1);
    int32_t frame = 0;
    const char* text = nullptr;
    for (;;) {
        const int rc = nextLabel(scan, frame, text);
        if (rc < 0) contentError();
        if (rc <= 0) return -1;
        if (frame >= fromFrame && stringsEqualMode(text, name, mode)) return frame;
    }
}

bool ScriptThread::gotoLabel(const char* label) {
    const int32_t frame = findLabel(label, 0, 0);
    if (frame < 0) return false;
    gotoFrame(frame);
    return true;
}

const char* ScriptThread::labelOfFrame(int32_t frame) {
    refreshFromOwner();
    TagReader scan;
    scan.attachShared(reader_, startPosition, -1);
    int32_t at = 0;
    const char* text = nullptr;
    for (;;) {
        const int rc = nextLabel(scan, at, text);
        if (rc < 0) contentError();
        if (rc <= 0 || at > frame) return nullptr;
        if (at == frame) return text;
    }
}

std::vector<std::pair<int32_t, const char*>> ScriptThread::labelsInStream() {
    refreshFromOwner();
    TagReader scan;
    scan.attachShared(reader_, startPosition, -1);
    std::vector<std::pair<int32_t, const char*>> labels;
    int32_t at = 0;
    const char* text = nullptr;
    for (;;) {
        const int rc = nextLabel(scan, at, text);
        if (rc < 0) contentError();
        if (rc <= 0) return labels;
        labels.emplace_back(at, text);
    }
}

void ScriptThread::attachClipActions(const PlacementRecord& record) {
    if (!record.clipActions || record.clipActionsLength <= 0 || usesQl3()) return;
    clipActions.init(record.clipActions, record.clipActionsLength, record.clipActionsOffset,
                     record.clipActionsVersion ? record.clipActionsVersion : contentVersion(), nullptr);
}

uint32_t ScriptThread::legacyEventMask() const {
    const uint32_t handlers = legacyObject && host_ ? host_->legacyEventMask(legacyObject) : 0;
    return handlers | ClipActions::unionOfEventFlags(clipActions.head());
}

int ScriptThread::fireEvent(uint32_t bit, int32_t param, bool upFlag) {
    if (usesQl3() && bit != kEventLoad && bit != kEventData) return 0;
    if (bit == kEventEnterFrame) firedEvents = 0;
    if (isEventAlreadySent(firedEvents, bit)) return 0;
    markEventSent(firedEvents, bit);
    // The clip's own event actions first, then its handler.
    int result = !usesQl3() && clipActions.dispatch(bit, param, ClipActions::kNormalList, nullptr) ? 1 : 0;
    if (!owner_ || contentVersion() < kFirstLabelledEvents) return result;
    if (!bit || (bit & (bit - 1))) return result;
    const int32_t index = __builtin_ctz(bit);
    if (index > kLastClipEvent) return result;
    if (const char* label = buttonStateLabel(index, upFlag)) gotoLabel(label);
    const bool wanted = legacyObject ? (host_->legacyEventMask(legacyObject) & bit) != 0 : bit == kEventLoad;
    if (bit == kEventKeyDown || bit == kEventKeyUp) {
        if (!displayList_ || !node_ || displayList_->keyFocus != node_ || !wanted) return result;
    } else if (!wanted) {
        return result;
    }
    host_->queueAction(bit == kEventInitialize ? ContentHost::kInitActions : ContentHost::kMainActions,
                       nullptr, 0, this, index, 0x7FFFFFFF, nullptr);
    return 1;
}

void ScriptThread::notifyVideoChildren(int mode) {
    if (!node_ || !host_) return;
    auto tell = [&](SObject* n) {
        const CharacterRecord* c = n->character;
        if (!c || c->kind != kVideoChar || !c->videoCodec || !c->videoFrames || !c->videoBlocks[0] ||
            !c->videoBlocks[1])
            return;
        const SObjectAuxiliaryData* aux = n->auxRead();
        if (aux && (aux->videoStream || aux->videoDecoder)) host_->notifyVideo(n, mode);
    };
    tell(node_);
    for (SObject* child = node_->firstChild; child; child = child->nextSibling) tell(child);
}

ScriptThreadFactory::~ScriptThreadFactory() = default;

DisplayTimeline* ScriptThreadFactory::createTimeline(SObject* node, const PlacementRecord& record,
                                                     DisplayTimeline* searchLink) {
    (void)searchLink;
    CharacterRecord* character = record.character;
    if (!character || character->kind != kSpriteChar || !character->owner) return nullptr;
    auto line = std::make_unique<ScriptThread>(host_);
    ScriptThread* made = line.get();
    auto* parent = dynamic_cast<ScriptThread*>(record.thread);
    made->setOwnerPlayer(character->owner);
    made->enclosingPlayer = parent ? parent->owner() : nullptr;
    made->setDepth(record.depth);
    made->setNode(node);
    made->attachToSprite(character->owner, *character, character->dataOffset);
    made->attachClipActions(record);
    made->factorySlot = uint32_t(made_.size());
    made_.push_back(std::move(line));
    if (host_) host_->timelineMade(made);
    if (host_ && record.initObject) host_->keepInitObject(made, record.initObject);
    return made;
}

bool ScriptThreadFactory::release(DisplayTimeline* timeline) {
    // Another factory's timeline, or none, has no slot here.
    if (!timeline) return false;
    const size_t at = timeline->factorySlot;
    if (at >= made_.size() || made_[at].get() != timeline) return false;
    // The last takes its place: thousands of clips go without moving the
    // rest.
    std::unique_ptr<ScriptThread> gone = std::move(made_[at]);
    timeline->factorySlot = UINT32_MAX;
    if (at + 1 != made_.size()) {
        made_[at] = std::move(made_.back());
        made_[at].get()->factorySlot = uint32_t(at);
    }
    made_.pop_back();
    return true;
}

} // namespace player
