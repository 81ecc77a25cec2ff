// Rewrites the tokens of a shader program that a target cannot express as
// sequences of simpler tokens over the rewriter's own registers, under a
// flag word whose bits each select one rewrite. A pass rewrites every token
// the first applicable rewrite matches; its output is checked in internal
// mode and rewritten again, until a pass changes nothing (at most eight).
#pragma once

#include <cstdint>

namespace player::vgsl {

// Bits of the rewriter's flag word.
enum RewriteFlag : uint32_t {
    kRewriteMatrices = 1u << 0,
    kRewriteNrm = 1u << 1,
    kRewriteDiv = 1u << 4,
    kRewriteSat = 1u << 5,
    kRewriteNrmAlias = 1u << 6,
    kRewriteIndirectIndex = 1u << 8,
    kRewriteSqt = 1u << 9,
    kRewriteNeg = 1u << 10,
    kRewriteTexMask = 1u << 12,
    kRewriteKil = 1u << 13,
    kRewriteTwoAttributes = 1u << 14,
    kRewritePowCrsTarget = 1u << 15,
    kRewriteScalarLanes = 1u << 16,
    kRewriteNrmPartial = 1u << 17,
    kRewriteTwoVaryings = 1u << 18,
    kRewriteTexSwizzle = 1u << 19,
    kRewriteCrsSwizzle = 1u << 20,
    kRewriteIndirectSource1 = 1u << 21,
    kRewriteOutput = 1u << 22,
    kRewritePowAlias = 1u << 23,
    kRewriteCrsAlias = 1u << 24,
    kRewriteMatrixAlias = 1u << 25,
    kRewriteMatricesPartial = 1u << 26,
    kRewriteSwizzleSet = 1u << 27,
    kRewriteTexFormat1 = 1u << 28,
    kRewriteTexConstant = 1u << 29,
    kRewriteTexCompanion = 1u << 30,
    kRewriteEqualities = 1u << 31,
};

// The flag words of the GLSL emitter.
constexpr uint32_t kVertexRewriteFlags = 0x00020001;
constexpr uint32_t kFragmentRewriteFlags = 0x00000009;
constexpr uint32_t kFragmentCompanionRewriteFlags = 0x40000009;

// 1 done, 0 failed. newBytes null and newLength 0 when nothing changed;
// otherwise newBytes is a system block the caller frees (HXgc::systemFree).
// samplerMode bit 0 fills the lanes a sampler format lacks. Callers pass
// depth 0.
int rewriteShaderTokens(const uint8_t* bytes, uint32_t length, uint32_t flags, uint32_t samplerMode,
                        uint8_t** newBytes, uint32_t* newLength, uint32_t depth = 0);

// The swizzle selecting lane c (0-3) in all four lanes.
inline uint8_t replicateSwizzleComponent(uint32_t c) {
    c &= 3;
    return uint8_t(c | c << 2 | c << 4 | c << 6);
}

// The first of xxxx, yyyy, zzzz, wwww, xyzw, yzxw, zxyw, wzyx that agrees
// with swizzle on every lane of mask; swizzle itself when none does.
uint8_t fitSwizzleToMask(uint8_t mask, uint8_t swizzle);

} // namespace player::vgsl
