// Mapping points between a display node's space and the stage, the name of
// the rendering quality, the lead bytes of double-byte system encodings
// and the named broadcast.
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"

namespace player {

namespace {

// Content below this version maps nodes off any display list through the
// identity.
constexpr int32_t kDetachedMappingVersion = 9;

} // namespace

MATRIX CorePlayer::nodeToStageMatrix(SObject* node) const {
    MATRIX m = MATRIX::identity(usesFloatMatrices());
    if (!node) return m;
    DisplayList* list = node->displayList();
    if (!list && rootContentVersion() < kDetachedMappingVersion) return m;
    SObject* stageNode = list ? list->rootNode() : nullptr;
    // The node's matrix first, then each ancestor's, up to the stage node.
    for (SObject* n = node; n && n != stageNode; n = n->parent) {
        MATRIX own = n->matrix;
        MATRIX::concat(m, own, m);
    }
    return m;
}

void CorePlayer::localToGlobalPoint(SObject* node, SPOINT& point, int toView) {
    // The view matrix of a display list is the identity so far, so both
    // targets of toView map alike.
    (void)toView;
    const MATRIX m = nodeToStageMatrix(node);
    SPOINT out;
    m.transformPoint(point, out);
    point = out;
}

void CorePlayer::globalToLocalPoint(SObject* node, SPOINT& point, int viaStage) {
    (void)viaStage;
    const MATRIX m = nodeToStageMatrix(node);
    MATRIX inverse;
    if (!m.invert(inverse, usesFloatMatrices())) return;
    SPOINT out;
    inverse.transformPoint(point, out);
    point = out;
}

void CorePlayer::globalToLocalPointFloat(SObject* node, FPOINT& point, int viaStage) {
    (void)viaStage;
    FMATRIX m;
    nodeToStageMatrix(node).toFloat(m);
    FMATRIX inverse;
    if (!FMATRIX::invert(m, inverse)) return;
    const FPOINT in = point;
    point.x = inverse.a * in.x + inverse.c * in.y + inverse.tx;
    point.y = inverse.b * in.x + inverse.d * in.y + inverse.ty;
}

const char* CorePlayer::currentQualityName() const {
    return qualityName(qualityLevel(), bestQuality() || qualityBest());
}

// ---- Double-byte encodings

bool CorePlayer::isDbcsEncoding(int32_t encoding) {
    return encoding == 1 || encoding == 2 || encoding == 3 || encoding == 25;
}

bool CorePlayer::isDbcsLeadByteIn(int32_t encoding, uint8_t c) {
    switch (encoding) {
    case 1:
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 2:
        return c >= 0xA1 && c <= 0xF9;
    case 3:
    case 25:
        return c >= 0xA1 && c <= 0xFE;
    default:
        return false;
    }
}

bool CorePlayer::isDbcsSystemEncoding() {
    if (systemEncoding_ < 0) systemEncoding_ = systemTextEncoding();
    return isDbcsEncoding(systemEncoding_);
}

bool CorePlayer::isDbcsLeadByte(uint8_t c) {
    return isDbcsSystemEncoding() && isDbcsLeadByteIn(systemEncoding_, c);
}

bool CorePlayer::broadcastMessageNamed(ScriptObject* object, const char* message, const ScriptAtom* arguments,
                                       int32_t argumentCount, bool restricted) {
    return broadcastMessage(object, nameToAtom(message), arguments, argumentCount, restricted);
}

} // namespace player
