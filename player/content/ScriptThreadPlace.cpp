// The control tags of a frame: the four place forms decoded into placement
// records, the bitmap placement, removal, the frame's end, initialisation
// actions, tab indexes and video frames, and the legacy duplicate and
// unload operations on clips.
#include <new>
#include <optional>
#include <string>

#include "player/content/ContentHost.h"
#include "player/content/ScriptLoader.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"

namespace player {

namespace {
// Place tag flag bits besides those PlacementRecord names.
constexpr uint32_t kPlaceMove = 0x01;
constexpr uint32_t kPlaceName = 0x20;
constexpr uint32_t kPlaceClipActions = 0x80;
constexpr uint32_t kPlaceClassName = 0x800;
constexpr uint32_t kPlaceImage = 0x1000;
constexpr uint32_t kPlaceImageById = kPlaceImage | PlacementRecord::kHasCharacter;
constexpr uint16_t kRemoveWithId = 5;
constexpr int32_t kMaxDuplicateDepth = 0x7EFFFFFC;
constexpr uintptr_t kAtomTagMask = 7;
constexpr uintptr_t kNameAtomTag = 5;

SObject* childAtDepth(SObject* parent, int32_t depth) {
    for (SObject* child = parent ? parent->firstChild : nullptr; child; child = child->nextSibling)
        if (child->depth == depth) return child;
    return nullptr;
}
} // namespace

DisplayList* ScriptThread::placementList() const {
    return displayList_ ? displayList_ : (host_ ? host_->mainDisplayList() : nullptr);
}

bool ScriptThread::placeRecord(const PlacementRecord& record, bool move) {
    DisplayList* list = placementList();
    if (!list || !node_) return false;
    return (move ? list->moveObject(node_, record) : list->placeObject(node_, record)) != nullptr;
}

CharacterRecord* ScriptThread::bitmapWrapper(CharacterRecord* bitmap, bool named) {
    auto* wrapper = new (std::nothrow) CharacterRecord();
    if (!wrapper) return nullptr;
    wrapper->init(owner_, CharacterRecord::kBitmapWrapperId, kScriptBitmapChar,
                  CharacterRecord::kWrapperCode);
    wrapper->flags |= CharacterRecord::kPrivateRecord;
    wrapper->content = owner_->characterContent();
    wrapper->shapeBounds = bitmap->shapeBounds;
    wrapper->edgeBounds = bitmap->edgeBounds;
    wrapper->bitmap = host_->createBitmapFill(this, bitmap, named);
    return wrapper;
}

void ScriptThread::placeObject1() {
    if (reader_.bytesLeftInTag() < 2 || !reader_.canRead(2)) {
        reader_.setOverflow();
        contentError();
        return;
    }
    const uint16_t id = reader_.readU16();
    const uint16_t depth = tagU16();
    CharacterRecord* character = owner_->findCharacter(id);
    if (!character) return;
    PlacementRecord record;
    reader_.readMatrix(record.matrix);
    if (reader_.overflow() || reader_.pastTagEnd()) {
        reader_.setOverflow();
        contentError();
        return;
    }
    record.flags = PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix;
    if (reader_.bytesLeftInTag() > 0) {
        reader_.readColorTransformChecked(record.colorTransform, false);
        record.flags |= PlacementRecord::kHasColorTransform;
    }
    record.depth = depth;
    record.character = character;
    record.thread = this;
    placeRecord(record, false);
}

void ScriptThread::placeObject(int form) {
    const uint32_t placeFlags = form == 2 ? tagU8() : tagU16();
    PlacementRecord record;
    record.flags = placeFlags;
    record.depth = tagU16();
    record.thread = this;
    record.matrix = MATRIX::identity(displayHost() && displayHost()->usesFloatMatrices());
    bool placeNothing = false;
    CharacterRecord* wrapper = nullptr;
    CharacterRecord* character = nullptr;
    bool idRead = false;

    if (placeFlags & kPlaceClassName) {
        if (usesQl3()) {
            idRead = true;
            std::optional<std::string> name = reader_.readStringCopy();
            if (reader_.pastTagEnd()) reader_.setOverflow();
            character = name ? host_->characterForClass(owner_, *name) : nullptr;
            if (!character) {
                placeNothing = true;
            } else if (placeFlags & kPlaceImage) {
                if (character->kind != kBitmapChar)
                    placeNothing = true;
                else
                    character = wrapper = bitmapWrapper(character, true);
            }
        } else {
            // Without QL3 a class name means nothing: it is passed over and
            // the id, when flagged, is read where it follows.
            reader_.skipStringChecked();
            if (reader_.pastTagEnd()) reader_.setOverflow();
        }
    }
    if (!idRead) {
        if ((placeFlags & kPlaceImageById) == kPlaceImageById) {
            CharacterRecord* bitmap = owner_->findCharacter(tagU16());
            if (!bitmap || bitmap->kind != kBitmapChar)
                placeNothing = true;
            else
                character = wrapper = bitmapWrapper(bitmap, true);
        } else if (placeFlags & PlacementRecord::kHasCharacter) {
            const uint16_t id = tagU16();
            character = reader_.overflow() ? nullptr : owner_->findCharacter(id);
            if (!character) placeNothing = true;
        }
    }
    record.character = character;

    if (placeFlags & PlacementRecord::kHasMatrix) reader_.readMatrixChecked(record.matrix);
    if (placeFlags & PlacementRecord::kHasColorTransform)
        reader_.readColorTransformChecked(record.colorTransform, true);
    if (placeFlags & PlacementRecord::kHasRatio) record.ratio = tagU16();
    if (placeFlags & kPlaceName) {
        const char* name = reader_.canRead(1) ? reader_.readStringInPlaceChecked() : nullptr;
        if (!name || reader_.pastTagEnd()) {
            reader_.setOverflow();
        } else if (DisplayHost* displayHostPtr = displayHost()) {
            record.name = displayHostPtr->nameToAtom(name);
        }
    }
    if (placeFlags & PlacementRecord::kHasClipDepth) record.clipDepth = tagU16();
    FilterList filters;
    if (placeFlags & PlacementRecord::kHasFilters) {
        const FilterReaders* readers = host_->filterReaders();
        if (readers && filters.parse(reader_, *readers)) {
            record.filters = &filters;
        } else {
            // Unread filters leave no way to the fields behind them.
            record.flags &= ~PlacementRecord::kHasFilters;
            if (readers) reader_.setOverflow();
            reader_.setPosition(reader_.tagEnd());
        }
    }
    if (placeFlags & PlacementRecord::kHasBlendMode) record.blendMode = tagU8();
    if (placeFlags & PlacementRecord::kHasCacheAsBitmap) record.cacheAsBitmap = tagU8();
    if (placeFlags & PlacementRecord::kHasVisible) record.visible = tagU8();
    if (placeFlags & PlacementRecord::kHasBackground) {
        if (reader_.bytesLeftInTag() < 4) {
            reader_.setOverflow();
            placeNothing = true;
        } else {
            const uint32_t red = reader_.readU8(), green = reader_.readU8(), blue = reader_.readU8();
            const uint32_t alpha = reader_.readU8();
            record.backgroundColor = alpha << 24 | red << 16 | green << 8 | blue;
        }
    }
    if ((placeFlags & kPlaceClipActions) && !usesQl3()) {
        if (reader_.pastTagEnd() || !reader_.current()) {
            reader_.setOverflow();
            placeNothing = true;
        } else {
            record.clipActions = reader_.current();
            record.clipActionsLength = reader_.bytesLeftInTag();
            record.clipActionsOffset = reader_.position() + streamBase;
        }
    }
    record.clipActionsVersion = contentVersion();
    if (form == 4 && usesQl3() && reader_.bytesLeftInTag() > 0 && reader_.current())
        record.metadata = host_->decodePlacementMetadata(owner_, reader_.current(), reader_.bytesLeftInTag());

    const bool placed = !placeNothing && placeRecord(record, (placeFlags & kPlaceMove) != 0);
    // A wrapper that no node took is not owned by anything.
    if (wrapper && !placed) delete wrapper;
}

void ScriptThread::placeBitmap() {
    CharacterRecord* bitmap = owner_->findCharacter(tagU16());
    const uint16_t depth = tagU16();
    if (!bitmap || bitmap->kind != kBitmapChar || reader_.overflow()) return;
    SRECT bounds;
    reader_.readRect(bounds);
    CharacterRecord* wrapper = bitmapWrapper(bitmap, false);
    if (!wrapper) return;
    wrapper->shapeBounds = wrapper->edgeBounds = bounds;
    PlacementRecord record;
    record.flags = PlacementRecord::kHasCharacter;
    record.matrix = MATRIX::identity(displayHost() && displayHost()->usesFloatMatrices());
    record.depth = depth;
    record.character = wrapper;
    record.thread = this;
    if (!placeRecord(record, false)) delete wrapper;
}

void ScriptThread::removeObject() {
    if (reader_.tagCode() == kRemoveWithId) tagU16();
    const uint16_t depth = tagU16();
    if (reader_.overflow()) return;
    if (DisplayList* list = placementList()) list->removeAtDepth(node_, depth, nullptr);
}

void ScriptThread::showFrame() {
    decodeBytecode();
    ++currentFrame;
    // The first frame of a legacy file in a loader: its root gets its
    // wrapper, which the loader takes as its content.
    if (rootOfOwner_ && node_ && !usesQl3() && owner_->loader() && !owner_->firstFrameShown()) {
        owner_->setFirstFrameShown();
        if (void* wrapper = node_->createQvm1MovieObject()) owner_->loader()->setContent(wrapper);
        host_->queueLoaderInit(owner_);
    }
    if ((flags & kSeeking) || !node_ || !usesQl3() || !host_->runsFrameScripts()) return;
    if (rootOfOwner_ && !node_->getScriptObject()) {
        host_->queueNodeForConstruction(node_);
        host_->queueFrameScripts(node_);
    } else if (node_->getScriptObject() && host_->hasFrameScripts(node_)) {
        host_->queueFrameScripts(node_);
    }
}

void ScriptThread::initAction() {
    const uint16_t id = tagU16();
    CharacterRecord* sprite = reader_.overflow() ? nullptr : owner_->findCharacter(id);
    if (!sprite || sprite->kind != kSpriteChar || sprite->initDone) return;
    host_->queueAction(ContentHost::kInitActions, reader_.current(), reader_.position() + streamBase, this,
                       -1, reader_.bytesLeftInTag(), nullptr);
    sprite->initDone = 1;
}

void ScriptThread::setTabIndex() {
    const uint16_t depth = tagU16();
    const uint16_t index = tagU16();
    if (reader_.overflow()) return;
    if (SObject* child = childAtDepth(node_, depth)) child->setTabIndex(index);
}

void ScriptThread::videoFrame() {
    const uint16_t id = tagU16();
    CharacterRecord* video = reader_.overflow() ? nullptr : owner_->findCharacter(id);
    if (!video || video->kind != kVideoChar || !video->videoFrames || !video->videoBlocks[0]) return;
    const uint16_t frame = tagU16();
    if (reader_.overflow()) return;
    const int32_t slot = frame % video->videoFrames;
    video->videoFrameData()[slot] = reader_.current();
    video->videoFrameLengths()[slot] = reader_.bytesLeftInTag();
}

SObject* ScriptThread::duplicateClip(ScriptThread* source, uintptr_t name, int32_t depth, void* initData) {
    DisplayList* list = placementList();
    SObject* original = source ? source->node() : nullptr;
    if (!list || !node_ || !original || !original->character || depth > kMaxDuplicateDepth) return nullptr;
    CharacterRecord* character = original->character;
    CharacterRecord* copy = nullptr;
    if (character->flags & CharacterRecord::kPrivateRecord) {
        copy = new (std::nothrow) CharacterRecord(*character);
        if (!copy) return nullptr;
        // Renderer caches and heap blocks stay with the original.
        copy->meshes[0] = copy->meshes[1] = nullptr;
        copy->videoBlocks[0] = copy->videoBlocks[1] = nullptr;
        copy->next = nullptr;
        character = copy;
    }
    PlacementRecord record;
    record.flags =
        PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix | PlacementRecord::kMadeByScript;
    record.matrix = original->matrix;
    const SObjectAuxiliaryData* aux = original->auxRead();
    if (aux && !(aux->colorTransform == ColorTransform())) {
        record.colorTransform = aux->colorTransform;
        record.flags |= PlacementRecord::kHasColorTransform;
    }
    if (name != kUndefinedAtom) {
        record.name = name;
        record.flags |= kPlaceName;
    }
    if (aux && aux->clipDepth) {
        record.clipDepth = aux->clipDepth;
        record.flags |= PlacementRecord::kHasClipDepth;
    }
    record.depth = depth;
    record.character = character;
    record.thread = this;
    record.initObject = initData;
    list->removeAtDepth(node_, depth, nullptr);
    SObject* made = list->placeObject(node_, record);
    if (!made) delete copy;
    return made;
}

void ScriptThread::unloadClip(ScriptThread* timeline, bool replace, bool byPlayer) {
    DisplayList* list = placementList();
    SObject* old = timeline ? timeline->node() : nullptr;
    if (!list || !node_ || !old) return;
    const int32_t depth = old->depth;
    if (!replace) {
        list->removeAtDepth(node_, depth, byPlayer ? timeline : nullptr);
        return;
    }
    auto* empty = new (std::nothrow) CharacterRecord();
    if (!empty) return;
    empty->init(owner_, CharacterRecord::kUnloadedClipId, kSpriteChar, 0);
    empty->flags |= CharacterRecord::kPrivateRecord;
    empty->content = owner_->characterContent();
    if (old->character) {
        empty->shapeBounds = old->character->shapeBounds;
        empty->edgeBounds = old->character->edgeBounds;
    }
    empty->data = reader_.data();
    empty->frameCount = 0;
    empty->tagStreamLength = 0;

    PlacementRecord record;
    record.flags = PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix |
                   PlacementRecord::kHasColorTransform | PlacementRecord::kHasRatio;
    record.matrix = old->matrix;
    const SObjectAuxiliaryData* aux = old->auxRead();
    if (aux) {
        record.colorTransform = aux->colorTransform;
        record.ratio = aux->ratio;
    }
    record.scriptTouched = (old->flags & kScriptTouched) ? 1 : 0;
    record.clipStandIn = (old->flags & kClipStandIn) ? 1 : 0;
    if (old->flags & kPlacedByScript) record.flags |= PlacementRecord::kMadeByScript;
    if ((old->name & kAtomTagMask) == kNameAtomTag) {
        record.name = old->name;
        record.flags |= kPlaceName;
    }
    record.depth = depth;
    record.character = empty;
    record.thread = this;
    list->removeAtDepth(node_, depth, nullptr);
    if (!list->placeObject(node_, record)) delete empty;
}

} // namespace player
