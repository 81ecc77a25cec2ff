// The counts of a native shader token stream and the limits they are held
// to: instruction slots (from the format's published slot counts),
// arithmetic and texture slots, the constant, temporary and varying
// registers named, the levels of dependent texture reads and the texture
// reads; then the limits of the context's profile.
#pragma once

#include <cstdint>

#include "player/3d/shader/ShaderErrorReporter.h"
#include "player/foundation/ShaderResources.h"

namespace player {

struct D3d9TokenStats {
    // Counted from the stream.
    uint32_t instructionSlots;
    uint32_t arithmeticSlots;
    uint32_t textureSlots;
    uint32_t constants;
    uint32_t temporaries;
    uint32_t varyings;
    uint32_t dependentReadLevels;
    uint32_t textureReads;
    // The limits of the profile.
    uint32_t fragmentSlotLimit;
    uint32_t vertexSlotLimit;
    uint32_t fragmentArithmeticLimit;
    uint32_t fragmentTextureLimit;
    uint32_t fragmentConstantLimit;
    uint32_t vertexConstantLimit;
    uint32_t temporaryLimit;
    uint32_t varyingLimit;
    uint32_t dependentReadLimit;
    uint32_t textureReadLimit;
};
static_assert(sizeof(D3d9TokenStats) == 18 * sizeof(uint32_t));

// The slots of a native opcode, 0 for one the table lacks.
uint32_t d3d9InstructionSlots(uint32_t opcode);

// Zeroes the record and fills its counts from tokens (a version token
// followed by instructions; a stream cut short ends with what it has).
void computeD3d9TokenStats(const TokenArray& tokens, D3d9TokenStats& stats);
// Writes the limits of the constrained baseline profile or of the others.
void setD3d9TokenLimits(D3d9TokenStats& stats, bool constrained);

// Compares the counts with their limits in the order instructions (for a
// fragment program arithmetic, then texture slots), constants, varyings,
// temporaries, dependent reads, texture reads; reports the first excess
// through reporter (3715-3721). 1 within limits.
int checkNativeShaderLimits(const D3d9TokenStats& stats, vgsl::ShaderErrorReporter& reporter, bool isVertex);

} // namespace player
