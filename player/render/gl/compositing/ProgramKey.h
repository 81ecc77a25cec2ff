// The key a compositing program is found by: the family word, the feature
// flags with the blend mode and the stroke and gradient byte, the owning
// context (a pointer here, so the key is wider than four words) and an
// optional list of extra words.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

struct ProgramKey {
    // Families (word 0).
    static constexpr uint32_t kTexturedQuad = 0x01000000;
    static constexpr uint32_t kOffsetTriangles = 0x01000001;
    static constexpr uint32_t kColoredGlyphs = 0x02000000;
    static constexpr uint32_t kSolidFill = 0x00010000;
    static constexpr uint32_t kBitmapFill = 0x00020000;
    static constexpr uint32_t kGradientFill = 0x00030000;

    // Feature flags (word 1, bits 0-15).
    static constexpr uint32_t kColorTransform = 0x0001;
    static constexpr uint32_t kScale9 = 0x0002;
    static constexpr uint32_t kProjective = 0x0004;
    static constexpr uint32_t kRepeat = 0x0008;
    static constexpr uint32_t kSwapRedBlue = 0x0010;
    static constexpr uint32_t kScale9Mapping = 0x0020;
    static constexpr uint32_t kTwoPlanes = 0x0040;
    static constexpr uint32_t kTwoPlanesAlpha = 0x0080;
    static constexpr uint32_t kFullRange = 0x0100;
    // A fill drawn in batches: what a draw's uniforms would give (its
    // model transform, colour, stroke and texture matrix, the unit of its
    // ramp) comes with each vertex.
    static constexpr uint32_t kBatched = 0x0800;
    // A batch whose draws all sample one texture: the program samples unit
    // 0 alone.
    static constexpr uint32_t kOneUnit = 0x0400;
    static constexpr uint32_t kPerVertexUVT = 0x1000;
    static constexpr uint32_t kAlphaOnly = 0x2000;
    // A textured quad that composes itself over a copy of the target's
    // pixels (unit 1) by its blend mode, blending off.
    static constexpr uint32_t kDestinationCopy = 0x4000;
    // A textured quad whose alpha is what it keeps of the target where the
    // coverage (unit 1) covers: one minus the coverage plus its alpha.
    static constexpr uint32_t kCoverage = 0x8000;

    // Stroke kinds.
    static constexpr int32_t kHairline = 2;
    static constexpr int32_t kExtruded = 3;
    static constexpr int32_t kMiter = 4;
    static constexpr int32_t kRound = 5;
    static constexpr int32_t kSquare = 6;

    uint32_t family = 0;
    uint32_t features = 0;
    const void* context = nullptr;
    const std::vector<uint32_t>* extras = nullptr;

    static ProgramKey make(uint32_t family, uint32_t flags, int32_t blendMode, const void* context,
                           int32_t strokeKind = 0, int32_t gradientType = 0) {
        ProgramKey k;
        k.family = family;
        k.features = (flags & 0xFFFF) | (uint32_t(blendMode & 0xFF) << 16) |
                     (uint32_t((strokeKind * 16 + gradientType) & 0xFF) << 24);
        k.context = context;
        return k;
    }

    uint32_t flags() const { return features & 0xFFFF; }
    int32_t blendMode() const { return int32_t((features >> 16) & 0xFF); }
    int32_t strokeKind() const { return int32_t(features >> 28); }
    int32_t gradientType() const { return int32_t((features >> 24) & 0xF); }
    bool isFill() const { return family >= kSolidFill && family <= kGradientFill; }
    // 0 solid, 1 bitmap, 2 gradient.
    int32_t fillKind() const { return int32_t(family >> 16) - 1; }

    // The three XOR-shift steps over the words; the context's identity is
    // folded to 32 bits.
    uint32_t hash() const {
        const uint64_t id = reinterpret_cast<uintptr_t>(context);
        uint32_t h = family ^ features ^ uint32_t(id) ^ uint32_t(id >> 32);
        if (extras)
            for (size_t i = 0; i < extras->size(); ++i) {
                const uint32_t e = (*extras)[i];
                const uint32_t s = uint32_t(i & 15);
                h ^= (e >> s) ^ (e << s);
            }
        return h;
    }
};

} // namespace player
