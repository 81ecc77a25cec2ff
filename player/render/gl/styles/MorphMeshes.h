// A morph-shape definition's records recorded for the GPU: the morph style
// tables read into morph GPU styles, then the start and end record streams
// walked in lockstep into the context's morph recorder, giving one morph
// mesh kept as the character's group.
#pragma once

#include <cstdint>

#include "player/render/gl/styles/GpuStyleReaders.h"

namespace player {

class MorphMeshGroup;
class MorphMeshRecorder;
class TagReader;

struct MorphMeshSource {
    // The definition from its end-edges offset on (the bounds left out).
    const uint8_t* data = nullptr;
    int32_t length = 0;
    // Line styles with caps, joint and an optional fill (code 84).
    bool extendedLines = false;
    // Edges reach past the 16-bit twip range: the builder splits them wide.
    bool wideSplit = false;
    StyleReadContext styles;
};

// The group of the morph shape's mesh; null when the offset, a style or a
// record cannot be read, so that nothing of the shape is drawn.
MorphMeshGroup* buildMorphMeshes(const MorphMeshSource& source, MorphMeshRecorder& recorder);

// One edge of a morph stream, its is-edge bit already read: the control and
// anchor points from the pen, which moves to the anchor. A straight edge
// answers false with its midpoint as the control point.
bool readMorphEdge(TagReader& reader, int32_t pen[2], int32_t control[2], int32_t anchor[2]);

} // namespace player
