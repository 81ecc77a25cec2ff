// The rarely used properties of a display node, shared with the player's
// default record until a node first writes a different value.
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace HXgc {
class GC;
}

namespace player {

class PerspectiveProjection;
class RenderStateRecord;
class VideoDecoderRef;
class RichEdit;
class VideoSlot;
class SObject;

// The text render settings a text node keeps (their type is the glyph
// renderer's); the node's record owns them.
class NodeTextSettings {
public:
    virtual ~NodeTextSettings() = default;
};

// The cache-as-bitmap matrix: float a-d, translation, the registry mark.
struct CacheAsBitmapMatrix {
    MATRIX matrix;
    uint8_t registered = 0;
    // The surface must be refreshed at the next paint.
    uint8_t dirty = 0;
};

class SObjectAuxiliaryData : public HXgc::GCFinalizedObject {
public:
    // A record with the defaults on gc; null when allocation fails.
    static SObjectAuxiliaryData* create(HXgc::GC* gc);
    // The player's shared record, tagged with bit 0; 1 when allocation fails.
    static uintptr_t createDefault(HXgc::GC* gc);
    // Releases the counted and owned references it keeps.
    ~SObjectAuxiliaryData() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    SObject* firstChildCache = nullptr;
    SObject* maskLink = nullptr;
    void* videoFrame = nullptr;
    NodeTextSettings* textRenderSettings = nullptr;
    char* dropTarget = nullptr;
    void* dropTargetObject = nullptr;
    RichEdit* richEdit = nullptr;
    void* metadata = nullptr;
    void* textSelection = nullptr;
    RenderStateRecord* surfaceState = nullptr;
    CacheAsBitmapMatrix* cacheAsBitmapMatrix = nullptr;
    PerspectiveProjection* perspectiveProjection = nullptr;
    void* matrix3D = nullptr;
    int32_t tabIndex = -1;
    // The node's GraphicsCommandList, owned: deleted with the record.
    void* graphics = nullptr;
    ColorTransform colorTransform;
    SRECT scale9Grid;
    VideoSlot* videoStream = nullptr;
    VideoDecoderRef* videoDecoder = nullptr;
    uint16_t decodedVideoFrame = 0;
    uint16_t clipDepth = 0;
    uint8_t blendMode = 1;
    uint16_t ratio = 0;
    // Bits 0-1 focus-rectangle state (bit 1: unset), bit 3 smooth children.
    uint32_t auxFlags = 2;
    // Flags of the text drawing code (bit 4: text drawn with advanced
    // anti-aliasing whatever its settings say).
    uint32_t renderFlags = 0;
    void* blendShader = nullptr;

private:
    SObjectAuxiliaryData() = default;
};

} // namespace player
