#include "player/content/ScriptPlayer.h"
#include "player/foundation/ContentVersions.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/content/BufferUsers.h"
#include "player/content/ContentDecompressor.h"
#include "player/content/ContentDisplayList.h"
#include "player/content/ContentNode.h"
#include "player/content/ContentStreamSound.h"
#include "player/content/ObjectTable.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/RequestRecord.h"
#include "player/content/ScriptLoader.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/content/ScriptThread.h"
#include "player/content/SymbolClassMap.h"
#include "player/content/TimelineSound.h"
#include "player/display/CharacterRecord.h"
#include "player/fonts/glyphs/CsmTableSet.h"
#include "player/foundation/CriticalSection.h"
#include "player/legacy/RingBuffer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/VariableTable.h"
#include "player/media/SoundMix.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/QvmCore.h"

namespace player {

// Managed objects a content file keeps: scanned as a root of the core's
// collector while the file lives. A plain root does not keep a counted object
// from its zero-count reap, so a counted object holds a count while it is in
// a slot.
class ManagedReferences : public HXgc::GCRoot {
public:
    explicit ManagedReferences(HXgc::GC* gc) : HXgc::GCRoot(gc, slots, sizeof slots) {}
    ~ManagedReferences() override {
        for (void*& slot : slots) store(slot, nullptr);
    }
    // The new object is counted before the old one is released. Once the
    // collector is gone (a root that outlives it is plain memory) its
    // objects are not touched.
    void store(void*& slot, void* object) {
        const bool live = collector() != nullptr;
        if (live && object && HXgc::GCBlockHeader::of(object)->counted) HXgc::RCObject::incrementRef(object);
        void* old = slot;
        slot = object;
        if (live && old && HXgc::GCBlockHeader::of(old)->counted) HXgc::RCObject::decrementRef(old);
    }
    // The compatibility flags, the attached object, the script parameters
    // object, the lock object, the symbol-class links.
    void* slots[ScriptPlayer::kManagedSlots] = {};
};

namespace {

// The load target's object, scanned by the legacy collector.
class LoadTargetRoot : public HXgc::GCRoot {
public:
    explicit LoadTargetRoot(HXgc::GC* gc) : HXgc::GCRoot(gc, &object, sizeof object) {}
    void* object = nullptr;
};

} // namespace

void ScriptPlayer::setLoadTarget(ScriptAtom target) {
    HXgc::GC* gc = target.isCounted() ? host_->legacyCollector() : nullptr;
    if (gc && !targetRoot_) targetRoot_ = std::make_unique<LoadTargetRoot>(gc);
    // The new target is held before the old one is let go (they may be one).
    if (gc) ScriptAtom::retain(target);
    if (targetCounted_) ScriptAtom::release(loadTarget_);
    targetCounted_ = gc ? 1 : 0;
    loadTarget_ = target;
    if (targetRoot_)
        static_cast<LoadTargetRoot*>(targetRoot_.get())->object = gc ? target.pointerValue() : nullptr;
}

void* ScriptPlayer::managedSlot(ManagedSlot slot) const {
    return managed_ ? managed_->slots[slot] : nullptr;
}

bool ScriptPlayer::setManagedSlot(ManagedSlot slot, void* object) {
    if (!managed_) {
        qvmplus::QvmCore* core = host_->vmCore();
        if (!core) return false;
        managed_ = std::make_unique<ManagedReferences>(core->gc());
    }
    managed_->store(managed_->slots[slot], object);
    return true;
}

ScriptPlayer::ScriptPlayer(ContentHost* host) : host_(host), bufferUsers_(std::make_shared<BufferUsers>()) {
    reset();
}

ScriptPlayer* ScriptPlayer::construct(void* memory, ContentHost* host) {
    return new (memory) ScriptPlayer(host);
}

ScriptPlayer::~ScriptPlayer() {
    // A root timeline that outlives its file no longer reads it.
    if (rootTimeline_) rootTimeline_->setOwnerPlayer(nullptr);
    rootTimeline_ = nullptr;
    if (memoryAccounted_) host_->releaseFileBufferAccount(this);
    memoryAccounted_ = false;
    expectedLength_ = 0;
    reset();
    freeDictionary();
    if (handle_) {
        handle_->player_ = nullptr;
        handle_->release();
        handle_ = nullptr;
    }
    host_->forgetCurrentLoad(this);
    if (managed_) {
        managed_->store(managed_->slots[kParametersSlot], nullptr);
    }
    loader_ = nullptr;
    setLoadTarget(ScriptAtom::undefined());
    targetRoot_.reset();
    objectTable_.reset();
}

void ScriptPlayer::initRoot() {
    owner_ = this;
}

ScriptPlayerHandle* ScriptPlayer::handle() {
    if (!handle_) handle_ = new ScriptPlayerHandle(this);
    return handle_;
}

void ScriptPlayer::shareBufferUsers(ScriptPlayer* child, ScriptPlayer* parent) {
    if (child && parent) child->bufferUsers_ = parent->bufferUsers_;
}

bool ScriptPlayer::isRootPlayer() const {
    return host_->rootPlayer() == this;
}

int ScriptPlayer::contentVersion() const {
    if (contentVersion_) return contentVersion_;
    if (!node_) return 22;
    ContentNode* parent = node_->parentNode();
    if (!parent) return 22;
    int v = parent->contentVersion();
    return v < 6 ? 0 : v;
}

bool ScriptPlayer::hasVersion8Ancestry() const {
    const ScriptPlayer* p = this;
    // Bounded: an ancestry loop (a damaged tree) answers false.
    for (int steps = 0; steps < 4096; ++steps) {
        if (p->contentVersion_ >= contentversion::kCollectorEighthMode) return true;
        if (!p->node_) return false;
        ContentNode* parent = p->node_->parentNode();
        if (!parent) return false;
        p = parent->timelineOwner();
        if (!p) return false;
    }
    return false;
}

int32_t* ScriptPlayer::pointBuffer(int32_t n) {
    if (n < 64) n = 64;
    if (n >= (int32_t(1) << 29)) HXgc::GC::abortObjectTooLarge();
    if (n > pointCapacity_ || !points_) {
        std::free(points_);
        points_ = static_cast<int32_t*>(std::calloc(size_t(n), 2 * sizeof(int32_t)));
        if (!points_) throw std::bad_alloc();
        pointCapacity_ = n;
    }
    return points_;
}

void ScriptPlayer::addCharacter(CharacterRecord* record) {
    CharacterRecord*& bucket = dictionary_[record->id & (kDictionaryBuckets - 1)];
    record->next = bucket;
    bucket = record;
}

namespace {
// A video's frame tables are the record's own heap blocks, and a font's
// engine objects the engine's: a file of the newer script, whose records'
// content is not released at clearContent, gives them back here.
void freeRecordBlocks(CharacterRecord* record) {
    for (uint8_t*& block : record->videoBlocks) {
        delete[] block;
        block = nullptr;
    }
    if (record->kind == kFontChar) record->releaseEngineFont();
}
} // namespace

void ScriptPlayer::freeDictionary() {
    for (auto& bucket : dictionary_) {
        while (CharacterRecord* r = bucket) {
            bucket = r->next;
            freeRecordBlocks(r);
            if (r->content) r->content->releaseBitmapStore(r);
            delete r;
        }
    }
    while (CharacterRecord* r = retired_) {
        retired_ = r->next;
        freeRecordBlocks(r);
        if (r->content) r->content->releaseBitmapStore(r);
        delete r;
    }
    jpegTablesSeen_ = 0;
    jpegTables_.reset();
}

void ScriptPlayer::setHoldMode(int mode) {
    holdMode_ = mode;
    held_.clear();
    completionPending_ = 0;
}

void ScriptPlayer::onOpen() {
    opened_ = 1;
    if (loader_) loader_->onOpen();
}

void ScriptPlayer::clearObjectSlots() {
    if (!objectTable_) return;
    int32_t cursor = 0;
    while (ScriptObject* object = objectTable_->next(&cursor)) {
        VariableTable* table = object->table();
        for (uint32_t i = 0; table && i < object->slotCount(); ++i)
            object->storeSlotValue(&(*table)[i], ScriptAtom::undefined());
    }
}

void ScriptPlayer::releaseFileBuffer() {
    TagBuffer* buffer = reader_.buffer();
    if (!buffer || !buffer->data()) return;
    int32_t others = buffer->refCount() - 1;
    bool sound = !host_->closing() && !host_->contentError() && buffer->owned();
    if (others > 0 && sound && bufferUsers_ && bufferUsers_->dropCollected() == others)
        bufferUsers_->detachAll();
    // Sounds read the bytes until the last user lets them go.
    const bool last = buffer->refCount() == 1;
    if (last) {
        if (sound) clearObjectSlots();
        if (sound_) sound_->stopStreamSound();
        // Code of the legacy machine running now may still read the bytes:
        // the player frees them once its calls are over.
        if (buffer->owned() && host_->legacyCallDepth() != 0) {
            buffer->retain();
            host_->retireFileBuffer(buffer);
        }
    }
    const void* data = buffer->data();
    // The mixer's thread may be reading stream sound from these bytes.
    CriticalSection* lock = host_->mixerLock();
    if (lock) {
        CriticalSectionGuard guard(lock);
        reader_.attach(nullptr, 0, 0);
        if (last) host_->releaseSoundData(data);
    } else {
        reader_.attach(nullptr, 0, 0);
        if (last) host_->releaseSoundData(data);
    }
    fileBufferBytes_ = 0;
    if (memoryAccounted_) {
        host_->releaseFileBufferAccount(this);
        memoryAccounted_ = false;
    }
}

void ScriptPlayer::clearContent() {
    if (displayList_ && node_) {
        displayList_->removeAtDepth(depth_);
        timelineFlags_ &= uint16_t(~kTimelineOwnNode);
        node_ = nullptr;
    }
    if (!usesQL3_) {
        for (auto& bucket : dictionary_)
            for (CharacterRecord* r = bucket; r; r = r->next) r->releaseContent();
        for (CharacterRecord* r = retired_; r; r = r->next) r->releaseContent();
        freeDictionary();
    }
    decompressor_.reset();
    jpegTables_.reset();
    reader_.setPosition(startPosition_);
    currentFrame_ = -1;
    timelineFlags_ &= uint16_t(~kTimelineEndRead);
}

void ScriptPlayer::leaveLoadedMovies() {
    leftLoadedMovies_ = 1;
    host_->movieUnloaded(this);
}

void ScriptPlayer::reset() {
    if (!finished_) host_->cancelAsyncWork(this);
    // A file without content is no loaded movie, and its sounds stop.
    host_->movieUnloaded(this);
    if (SoundMix* mix = host_->soundMix()) mix->stopContent(this);
    leftLoadedMovies_ = 0;
    clearExports();
    clearImportState();
    importMergePending_ = 0;
    releaseImportedPlayers();
    clearContent();
    releaseFileBuffer();
    // The timeline.
    status_ = 0;
    frameCount_ = 0;
    startPosition_ = 0;
    dataLimit_ = 0;
    headerCount_ = 0;
    headerParsed_ = 0;
    fileAttributes_ = 0;
    parseStarted_ = 0;
    expectedLength_ = -1;
    framesLoaded_ = -1;
    scanPosition_ = 0;
    responseHeaders_.clear();
    if (!isRootPlayer()) handle();
    loadComplete_ = 0;
    firstFramePosted_ = 0;
    loadedIntoLoader_ = 0;
    firstFrameShown_ = 0;
    damaged_ = 0;
    damageReported_ = 0;
    std::memset(debugId_, 0, sizeof(debugId_));
    scanDebug_ = 1;
    if (objectTable_ && !host_->closing() && !host_->contentError()) objectTable_->clear();
    sniff_.clear();
    sniff_.shrink_to_fit();
    bytesPushed_ = 0;
    streamRing_.reset();
    bytesTotal_ = 0;
    dataKind_ = 0;
    requestFlags_ = 0;
    takesUrlContext_ = false;
    usesQL3_ = 0;
    textRendererSettings_[0] = 999;
    textRendererSettings_[1] = 4;
    std::free(points_);
    points_ = nullptr;
    pointCapacity_ = 0;
}

int ScriptPlayer::compatibilityLevelFor(int version) {
    if (version < contentversion::kFirstCompatibilityLevel) return 0;
    if (version <= contentversion::kLastCompatibilityLevel)
        return version - contentversion::kFirstCompatibilityLevel + 1;
    return 13;
}

qvmplus::CompatibilityFlags* ScriptPlayer::compatibilityLevel() {
    if (void* flags = managedSlot(kCompatibilitySlot))
        return static_cast<qvmplus::CompatibilityFlags*>(flags);
    if (ownCompatibility_) return ownCompatibility_.get();
    int level = compatibilityLevelFor(contentVersion());
    if (qvmplus::QvmCore* core = host_->vmCore()) {
        auto* flags = core->makeCompatibilityFlags(level);
        setManagedSlot(kCompatibilitySlot, flags);
        return flags;
    }
    ownCompatibility_ = std::make_unique<qvmplus::CompatibilityFlags>();
    ownCompatibility_->initForVersion(level);
    return ownCompatibility_.get();
}

PlayerCodeContext* ScriptPlayer::newCodeContext() {
    return new (std::nothrow) PlayerCodeContext(this, securityContext_, compatibilityLevel());
}

void ScriptPlayer::forgetScriptState() {
    ownCompatibility_.reset();
    if (!managed_) return;
    for (ManagedSlot slot :
         {kCompatibilitySlot, kParametersSlot, kSymbolClassSlot, kDomainEnvSlot, kRootClassSlot})
        managed_->store(managed_->slots[slot], nullptr);
}

void ScriptPlayer::setAttachedObject(void* object) {
    if (!setManagedSlot(kAttachedSlot, object)) attachedUnmanaged_ = object;
}

SymbolClassMap* ScriptPlayer::symbolClassMap() const {
    return static_cast<SymbolClassMap*>(managedSlot(kSymbolClassSlot));
}

SymbolClassMap* ScriptPlayer::ensureSymbolClassMap(qvmplus::Toplevel* owner) {
    if (SymbolClassMap* map = symbolClassMap()) return map;
    qvmplus::QvmCore* core = host_->vmCore();
    if (!core) return nullptr;
    SymbolClassMap* map = SymbolClassMap::create(core->gc(), owner);
    return setManagedSlot(kSymbolClassSlot, map) ? map : nullptr;
}

void* ScriptPlayer::attachedObject() const {
    return managed_ ? managed_->slots[kAttachedSlot] : attachedUnmanaged_;
}

ObjectTable* ScriptPlayer::objectTable() {
    if (!objectTable_) {
        try {
            objectTable_ = std::make_unique<ObjectTable>(host_->legacyCollector(), 16);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return objectTable_.get();
}

void* ScriptPlayer::parametersObject() {
    if (void* object = managedSlot(kParametersSlot)) return object;
    // Script sees the parameters of script-version-3 content and of any
    // file a script loader loaded (a legacy file's loader information
    // answers its query variables too).
    if (!usesQL3_ && !loadedIntoLoader_) return nullptr;
    void* object = host_->newParametersObject(this);
    if (object && !setManagedSlot(kParametersSlot, object)) return nullptr;
    return object;
}

RingBuffer* ScriptPlayer::createStreamRing() {
    if (!streamRing_) {
        auto ring = std::make_unique<RingBuffer>(kStreamRingBytes);
        if (ring->size() == 0) return nullptr;
        streamRing_ = std::move(ring);
    }
    return streamRing_.get();
}

void ScriptPlayer::setRequestRecord(RequestRecord* source) {
    requestRecord_.reset(source);
}

void ScriptPlayer::finishStream(bool success) {
    ScriptPlayer* root = host_->rootPlayer();
    int version = root ? root->contentVersion() : contentVersion();
    streamPosition_ = 0;
    if (closed_) return;
    if (!success) {
        loadComplete(false, version);
        return;
    }
    if (!held_.empty()) {
        // The held bytes now go to the parser, the end of this delivery.
        std::vector<uint8_t> held = std::move(held_);
        held_ = std::vector<uint8_t>();
        holdMode_ = 0;
        pushData(held.data(), int32_t(held.size()), 0);
    }
    if (completionPending_) {
        completionPending_ = 0;
        holdMode_ = 0;
        loadComplete(true, version);
    }
}

} // namespace player
