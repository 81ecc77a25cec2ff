// Tag dispatch: the next tag of a timeline's stream turned into work, and
// the definition tags that fill the owning file's dictionary. Every read
// is checked against the tag end and the buffer; a short tag sets the
// reader's overflow flag, which becomes the player's content error.
#include <new>

#include "player/content/ContentHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/content/TimelineSound.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"

namespace player {

namespace {
enum TagCode : uint16_t {
    kEndTag = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kFreeCharacter = 3,
    kPlaceObject = 4,
    kRemoveObject = 5,
    kDefineBits = 6,
    kDefineButton = 7,
    kJpegTables = 8,
    kBackgroundColor = 9,
    kDefineFont = 10,
    kDefineText = 11,
    kDoAction = 12,
    kFontInfo = 13,
    kDefineSound = 14,
    kStartSound = 15,
    kButtonSound = 17,
    kSoundStreamHead = 18,
    kSoundStreamBlock = 19,
    kDefineBitsLossless = 20,
    kDefineBitsJpeg2 = 21,
    kDefineShape2 = 22,
    kButtonColorTransform = 23,
    kPlaceObject2 = 26,
    kRemoveObject2 = 28,
    kDefineShape3 = 32,
    kDefineText2 = 33,
    kDefineButton2 = 34,
    kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36,
    kDefineEditText = 37,
    kDefineSprite = 39,
    kFrameLabel = 43,
    kSoundStreamHead2 = 45,
    kDefineMorphShape = 46,
    kDefineFont2 = 48,
    kExportAssets = 56,
    kImportAssets = 57,
    kInitAction = 59,
    kDefineVideoStream = 60,
    kVideoFrame = 61,
    kFontInfo2 = 62,
    kDebugId = 63,
    kEnableDebugger = 64,
    kScriptLimits = 65,
    kSetTabIndex = 66,
    kFileAttributes = 69,
    kPlaceObject3 = 70,
    kImportAssets2 = 71,
    kDoBytecode = 72,
    kFontAlignZones = 73,
    kTextSettings = 74,
    kDefineFont3 = 75,
    kSymbolClass = 76,
    kScale9Grid = 78,
    kDoBytecode2 = 82,
    kDefineShape4 = 83,
    kDefineMorphShape2 = 84,
    kPlaceBitmap = 85,
    kSceneData = 86,
    kBinaryData = 87,
    kStartSound2 = 89,
    kDefineBitsJpeg4 = 90,
    kDefineFont4 = 91,
    kEnableTelemetry = 93,
    kPlaceObject4 = 94,
    kOpaqueDefinition = 254,
    kDefineSoundAlternate = 1022,
};

constexpr uint16_t kEditTextUsesOutlines = 0x100;
constexpr int32_t kBitmapHeaderBytes = 8;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr int kLastFormOneImportVersion = 7;

bool isImageDataKind(int32_t kind) {
    return kind == ScriptPlayer::kJpeg || kind == ScriptPlayer::kPng || kind == ScriptPlayer::kGif ||
           kind == ScriptPlayer::kJpegXr || kind == ScriptPlayer::kQtf;
}
} // namespace

uint16_t ScriptThread::tagU16() {
    if (reader_.bytesLeftInTag() < 2) {
        reader_.setOverflow();
        return 0;
    }
    return reader_.readU16();
}

uint8_t ScriptThread::tagU8() {
    if (reader_.bytesLeftInTag() < 1) {
        reader_.setOverflow();
        return 0;
    }
    return reader_.readU8();
}

int ScriptThread::doTag() {
    if (flags & kEndRead) return kEnd;
    ScriptPlayer* file = owner_;
    if (!file || !host_) return kNoOwner;
    if (!file->importsResolved() && !(file->requestFlags() & ScriptPlayer::kRequestStreamedSound)) {
        if (!(flags & kPlaying)) flags |= kWaiting;
        return kWait;
    }
    const int code = reader_.readTagHeader(dataLimit);
    if (code == TagReader::kNeedMoreData) {
        if (usesQl3() && file->owner() && isImageDataKind(file->owner()->dataKind()) && (flags & kPlaying) &&
            frameCount - currentFrame < 2)
            return kEnd;
        if (!(flags & kPlaying)) flags |= kWaiting;
        return kWait;
    }
    if (code == TagReader::kMalformed) {
        contentError();
        return kMalformed;
    }
    flags &= uint16_t(~kWaiting);
    const int32_t end = reader_.tagEnd();
    if (!runDefinition(uint16_t(code))) {
        const bool bytecode = code == kDoBytecode || code == kSymbolClass || code == kDoBytecode2;
        if (file->loadedIntoLoader() && bytecode) {
            // A loaded file's classes bind as their tags arrive, to the
            // characters defined before them (a later definition of the
            // frame is not read yet).
            if (firstBytecodeTag == -1)
                firstBytecodeTag = reader_.tagStart();
            else if (code == kSymbolClass)
                decodeBytecode(end);
        }
        // The root timeline of a file in a loader plays its frames as any
        // root does: its placements and frames make what its root node
        // shows.
        runControl(uint16_t(code));
    }
    reader_.setPosition(end);
    if (reader_.overflow()) contentError();
    if (host_->contentError() || file->damaged()) {
        status_ = kContentError;
        return kContentError;
    }
    return status_;
}

bool ScriptThread::runDefinition(uint16_t code) {
    switch (code) {
    case kDefineShape:
    case kDefineShape2:
    case kDefineShape3:
    case kDefineShape4:
        defineShape(code);
        return true;
    case kFreeCharacter: {
        const uint16_t id = tagU16();
        if (!reader_.overflow()) owner_->freeCharacter(id, false);
        return true;
    }
    case kDefineBits:
    case kDefineBitsLossless:
    case kDefineBitsJpeg2:
    case kDefineBitsJpeg3:
    case kDefineBitsLossless2:
    case kDefineBitsJpeg4:
        defineBitmap();
        return true;
    case kDefineButton:
    case kDefineButton2:
        defineButton(code);
        return true;
    case kJpegTables:
        defineJpegTables();
        return true;
    case kDefineText:
    case kDefineText2:
        defineText(code);
        return true;
    case kButtonSound:
    case kButtonColorTransform:
        defineButtonExtra(code);
        return true;
    case kDefineEditText:
        defineEditText();
        return true;
    case kDefineSprite:
        defineSprite();
        return true;
    case kDefineMorphShape:
    case kDefineMorphShape2:
        defineMorphShape(code);
        return true;
    case kDefineVideoStream:
        defineVideoStream();
        return true;
    case kTextSettings:
        defineTextSettings();
        return true;
    case kScale9Grid:
        defineScale9Grid();
        return true;
    case kPlaceBitmap:
        placeBitmap();
        return true;
    case kBinaryData:
        defineBinaryData();
        return true;
    case kExportAssets:
        if (!owner_->usesQL3()) exportAssets();
        return true;
    case kImportAssets:
        if (contentVersion() <= kLastFormOneImportVersion) importAssets();
        return true;
    case kImportAssets2:
        importAssets2();
        return true;
    case kDebugId:
        setDebugId();
        return true;
    case kEnableDebugger:
        enableDebugger();
        return true;
    case kScriptLimits:
        setScriptLimits();
        return true;
    case kSceneData:
        defineSceneInfo();
        return true;
    case kEnableTelemetry:
        enableTelemetry();
        return true;
    case kDefineSound:
    case kDefineSoundAlternate:
        defineSound(reader_, code == kDefineSoundAlternate);
        return true;
    case kDefineFont:
        defineFont1();
        return true;
    case kFontInfo:
    case kFontInfo2:
        defineFontInfo(code);
        return true;
    case kDefineFont2:
    case kDefineFont3:
        defineFont(code);
        return true;
    case kDefineFont4:
        defineFont4();
        return true;
    case kFontAlignZones:
        defineFontAlignZones();
        return true;
    // Read and skipped: no effect in the tag loop.
    case kFileAttributes:
    case kOpaqueDefinition:
        return true;
    default:
        return false;
    }
}

void ScriptThread::runControl(uint16_t code) {
    switch (code) {
    case kEndTag:
        notifyVideoChildren(0);
        flags |= kEndRead;
        break;
    case kShowFrame:
        showFrame();
        break;
    case kPlaceObject:
        placeObject1();
        break;
    case kRemoveObject:
    case kRemoveObject2:
        removeObject();
        break;
    case kPlaceObject2:
        placeObject(2);
        break;
    case kPlaceObject3:
        placeObject(3);
        break;
    case kPlaceObject4:
        placeObject(4);
        break;
    case kInitAction:
        if (!usesQl3()) initAction();
        break;
    case kVideoFrame:
        videoFrame();
        break;
    case kSetTabIndex:
        setTabIndex();
        break;
    case kBackgroundColor:
        if (displayList_) {
            if (reader_.bytesLeftInTag() < 3) {
                reader_.setOverflow();
                break;
            }
            const uint32_t red = reader_.readU8(), green = reader_.readU8(), blue = reader_.readU8();
            displayList_->setBackgroundColor(int32_t(kOpaque | red << 16 | green << 8 | blue), 1);
        }
        break;
    case kDoAction:
        if ((flags & kSeeking) || usesQl3()) break;
        host_->queueAction(ContentHost::kMainActions, reader_.current(), reader_.position() + streamBase,
                           this, -1, reader_.bytesLeftInTag(), nullptr);
        break;
    case kFrameLabel:
        currentLabel = reinterpret_cast<const char*>(reader_.current());
        break;
    case kDoBytecode:
    case kSymbolClass:
    case kDoBytecode2:
        if (firstBytecodeTag == -1 && !host_->isQl3Refused(owner_)) firstBytecodeTag = reader_.tagStart();
        break;
    case kSoundStreamHead:
    case kSoundStreamHead2:
        streamHead();
        break;
    // While a stream channel is open its feeder starts these in step with
    // the audio.
    case kStartSound:
    case kSoundStreamBlock:
    case kStartSound2: {
        const TimelineSound* record = existingSoundInfo();
        if ((record && record->channel) || (flags & kSeeking)) break;
        if (code == kStartSound)
            startSound(nullptr, nullptr, -1, 0, 0);
        else if (code == kStartSound2)
            startSoundByClass(reader_);
        else
            streamBlock();
        break;
    }
    default:
        break;
    }
}

int32_t ScriptThread::tagStreamLength(const uint8_t* data, int32_t length) {
    if (!data) return 0;
    if (length < 0) {
        // Unbounded data must lie in the file's buffer: the scan stops at
        // its end.
        const TagReader& file = owner_ ? owner_->reader() : reader_;
        const uint8_t* base = file.data();
        if (!base || data < base || data >= base + file.size()) {
            contentError();
            return 0;
        }
        length = int32_t(base + file.size() - data);
    }
    TagReader scan;
    scan.attach(data, 0, length, length);
    for (;;) {
        const int code = scan.readTagHeader(length);
        if (code < 0) {
            contentError();
            return 0;
        }
        scan.setPosition(scan.tagEnd());
        if (code == kEndTag) return scan.position();
    }
}

void ScriptThread::takeTagData(CharacterRecord* record) {
    if (reader_.pastTagEnd()) reader_.setOverflow();
    record->data = reader_.current();
    record->dataLength = reader_.bytesLeftInTag();
    record->dataOffset = reader_.position() + streamBase;
}

void ScriptThread::defineShape(uint16_t code) {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kShapeChar;
    record->definitionCode = code;
    reader_.readRect(record->shapeBounds);
    record->edgeBounds = record->shapeBounds;
    if (code == kDefineShape4) {
        reader_.readRect(record->edgeBounds);
        record->shapeFlags = tagU8();
    }
    takeTagData(record);
}

void ScriptThread::defineMorphShape(uint16_t code) {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kMorphShapeChar;
    record->definitionCode = code;
    reader_.readRect(record->shapeBounds);
    reader_.readRect(record->endBounds);
    record->edgeBounds = record->shapeBounds;
    record->endEdgeBounds = record->endBounds;
    if (code == kDefineMorphShape2) {
        reader_.readRect(record->edgeBounds);
        reader_.readRect(record->endEdgeBounds);
        record->shapeFlags = tagU8();
    }
    takeTagData(record);
}

void ScriptThread::defineBitmap() {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kBitmapChar;
    // The bitmap store reads the tag from its (long) header: the 6 header
    // bytes and the id lie before the position.
    const int32_t position = reader_.position();
    if (reader_.bytesLeftInTag() < kBitmapHeaderBytes || position < kBitmapHeaderBytes) {
        reader_.setOverflow();
        return;
    }
    record->data = reader_.data() + (position - kBitmapHeaderBytes);
    record->dataLength = reader_.bytesLeftInTag() + kBitmapHeaderBytes;
    record->dataOffset = position + streamBase - kBitmapHeaderBytes;
    record->bitmap = host_->createBitmapStore(record);
}

void ScriptThread::defineJpegTables() {
    if (owner_->jpegTablesSeen()) return;
    owner_->setJpegTablesSeen();
    host_->loadJpegTables(owner_, reader_);
}

void ScriptThread::defineButton(uint16_t code) {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kButtonChar;
    record->definitionCode = code;
    record->buttonSounds = record->buttonColorTransform = nullptr;
    record->buttonSoundsLength = record->buttonColorTransformLength = 0;
    record->menuFlags = code == kDefineButton2 ? tagU8() : 0;
    takeTagData(record);
}

void ScriptThread::defineButtonExtra(uint16_t code) {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->findCharacter(id);
    if (!record || record->kind != kButtonChar) return;
    const uint8_t* body = reader_.current();
    const int32_t length = reader_.bytesLeftInTag();
    if (!body) return;
    if (code == kButtonSound) {
        if (record->buttonSounds) return;
        record->buttonSounds = body;
        record->buttonSoundsLength = length;
    } else {
        if (record->buttonColorTransform) return;
        record->buttonColorTransform = body;
        record->buttonColorTransformLength = length;
    }
}

void ScriptThread::defineText(uint16_t code) {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kStaticTextChar;
    record->definitionCode = code;
    record->textSettings = nullptr;
    record->textSettingsLength = 0;
    reader_.readRect(record->shapeBounds);
    record->edgeBounds = record->shapeBounds;
    takeTagData(record);
}

void ScriptThread::defineEditText() {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kEditTextChar;
    record->definitionCode = kDefineEditText;
    reader_.readRect(record->shapeBounds);
    record->edgeBounds = record->shapeBounds;
    takeTagData(record);
    if (reader_.overflow()) return;
    // A field drawn with device fonts needs the platform's text drawing.
    const bool outlines = reader_.bytesLeftInTag() >= 2 && (reader_.readU16() & kEditTextUsesOutlines);
    if (!outlines && displayList_) displayList_->hasTextNodes = 1;
}

void ScriptThread::defineTextSettings() {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->findCharacter(id);
    if (!record || (record->kind != kStaticTextChar && record->kind != kEditTextChar)) return;
    record->textSettings = reader_.current();
    record->textSettingsLength = reader_.bytesLeftInTag();
    ++record->textSettingsStamp;
}

void ScriptThread::defineSprite() {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kSpriteChar;
    record->definitionCode = kDefineSprite;
    record->frameCount = tagU16();
    record->tagStreamLength = reader_.bytesLeftInTag();
    takeTagData(record);
    record->initDone = 0;
}

void ScriptThread::defineVideoStream() {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kVideoChar;
    record->definitionCode = kDefineVideoStream;
    const uint16_t frames = tagU16();
    const int32_t width = tagU16(), height = tagU16();
    record->shapeBounds = SRECT{0, width * 20, 0, height * 20};
    record->videoFlags = uint8_t(tagU8() & ~1u);
    record->videoCodec = tagU8();
    record->edgeBounds = record->shapeBounds;
    record->lastVideoFrame = -1;
    record->videoFrames = frames;
    if (!frames) return;
    record->videoBlocks[0] = new (std::nothrow) uint8_t[size_t(frames) * sizeof(const uint8_t*)]();
    record->videoBlocks[1] = new (std::nothrow) uint8_t[size_t(frames) * sizeof(int32_t)]();
    if (!record->videoBlocks[0] || !record->videoBlocks[1]) owner_->freeCharacter(id, true);
}

void ScriptThread::defineBinaryData() {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->newCharacter(id);
    if (!record) return;
    record->kind = kBinaryDataChar;
    record->definitionCode = kBinaryData;
    if (reader_.bytesLeftInTag() < 4)
        reader_.setOverflow();
    else
        reader_.readU32();
    takeTagData(record);
    // The bytes a linked ByteArray class gets: they live as long as the
    // file (no managed owner, so the arrays made from them copy them).
    record->binaryData = static_cast<const uint8_t*>(record->data);
    record->binaryLength = record->dataLength > 0 ? uint32_t(record->dataLength) : 0;
}

void ScriptThread::defineScale9Grid() {
    const uint16_t id = tagU16();
    CharacterRecord* record = reader_.overflow() ? nullptr : owner_->findCharacter(id);
    if (!record) return;
    record->scale9Data = reader_.current();
    record->scale9Length = reader_.bytesLeftInTag();
}

} // namespace player
