// The shader bytecode of the 3D API: a 7-byte header (magic 0xA0, a u32
// version, the marker 0xA1, the shader type) followed by 24-byte tokens,
// little-endian throughout. A token is a u32 opcode, a 4-byte destination
// and two 8-byte sources; the second source of a texture read is a sampler
// descriptor. Bytes after the last whole token are not part of the program.
#pragma once

#include "bytes/ByteOrder.h"
#include <cstddef>
#include <cstdint>

namespace player::vgsl {

constexpr uint32_t kHeaderSize = 7;
constexpr uint32_t kTokenSize = 24;
constexpr uint8_t kMagic = 0xA0;
constexpr uint8_t kProgramMarker = 0xA1;
constexpr uint8_t kVertexShader = 0;
constexpr uint8_t kFragmentShader = 1;

enum RegisterType : uint8_t {
    kAttribute = 0,
    kConstant = 1,
    kTemporary = 2,
    kOutput = 3,
    kVarying = 4,
    kSampler = 5,
    // The token rewriter's own registers; only internal mode admits them.
    kInternalConstant = 17,
    kInternalTemporary = 18,
    kInlineTemporary = 19,
    kInternalIndex = 22,
};

// Flag word bits of the opcode table.
enum OpcodeFlag : uint16_t {
    kNoDestination = 0x0001,
    kFragmentOnly = 0x0008,
    kSource2Unswizzled = 0x0010,
    kDestinationXyz = 0x0020,
    kNotLaneWise = 0x0080,
    kComparison = 0x0400,
    kNotImplemented = 0xFFFF,
};

// Source kind bits of the opcode table.
enum SourceKind : uint8_t {
    kScalarSwizzle = 0x01,
    kRead = 0x02,
    kMustBeSampler = 0x08,
    kThreeRegisters = 0x10,
    kFourRegisters = 0x20,
    kNoIndirect = 0x40,
};

enum Opcode : uint32_t {
#define VGSL_OPCODE(code, name, flags, k1, k2, tf, sel, fmt) kOp##code = code,
#include "player/3d/shader/VgslOpcodes.def"
#undef VGSL_OPCODE
    kOpcodeCount,
    kMov = 0,
    kAdd = 1,
    kSub = 2,
    kMul = 3,
    kDiv = 4,
    kRcp = 5,
    kMin = 6,
    kMax = 7,
    kSqt = 9,
    kRsq = 10,
    kPow = 11,
    kLog = 12,
    kExp = 13,
    kNrm = 14,
    kSin = 15,
    kCos = 16,
    kCrs = 17,
    kDp3 = 18,
    kDp4 = 19,
    kNeg = 21,
    kSat = 22,
    kM33 = 23,
    kM44 = 24,
    kM43 = 25,
    kTed = 38,
    kKil = 39,
    kTex = 40,
    kSge = 41,
    kSlt = 42,
    kSgn = 43,
    kSeq = 44,
    kSne = 45,
};

struct OpcodeInfo {
    const char* name;
    uint16_t flags;
    uint8_t source1Kind;
    uint8_t source2Kind;
    uint16_t templateFlags;
    uint8_t templateSelector;
    const char* templateFormat;
};

// The row of opcode (below kOpcodeCount).
const OpcodeInfo& opcodeInfo(uint32_t opcode);
// The opcode named name, -1 for none.
int32_t opcodeByName(const char* name);

// Opcodes 32-37 carry no operands (the block markers and the unused rows).
inline bool isOperandless(uint32_t opcode) {
    return opcode >= 32 && opcode <= 37;
}
inline bool isTextureRead(uint32_t opcode) {
    return opcode == kTex || opcode == kTed;
}

struct Destination {
    uint16_t number = 0;
    uint8_t mask = 0;
    uint8_t type = 0;
};

// A source operand. For a sampler the same eight bytes read as: number,
// the signed bias in eighths (offset), an unused byte (swizzle), and a
// word whose bytes are type, format | dimension << 4, special | wrap << 4,
// mipmap | filter << 4.
struct Source {
    uint16_t number = 0;
    uint8_t offset = 0;
    uint8_t swizzle = 0;
    uint8_t type = 0;
    uint8_t indexType = 0;
    uint8_t indexComponent = 0;
    uint8_t indirect = 0;

    bool isIndirect() const { return (indirect & 0x80) != 0; }
    bool isZero() const {
        return number == 0 && offset == 0 && swizzle == 0 && type == 0 && indexType == 0 &&
               indexComponent == 0 && indirect == 0;
    }
    bool operator==(const Source&) const = default;

    // Sampler fields.
    int8_t bias() const { return int8_t(offset); }
    uint8_t format() const { return indexType & 15; }
    uint8_t dimension() const { return indexType >> 4; }
    uint8_t special() const { return indexComponent & 15; }
    uint8_t wrap() const { return indexComponent >> 4; }
    uint8_t mipmap() const { return indirect & 15; }
    uint8_t filter() const { return indirect >> 4; }
    void setSpecial(uint8_t flags) { indexComponent = uint8_t((indexComponent & 0xF0) | (flags & 15)); }
    void setFormat(uint8_t f) { indexType = uint8_t((indexType & 0xF0) | (f & 15)); }
};

struct Token {
    uint32_t opcode = 0;
    Destination destination;
    Source source1;
    Source source2;
};

// Special flags of a sampler.
constexpr uint8_t kSamplerSpecialAlpha = 8;

constexpr uint8_t kIdentitySwizzle = 0xE4;

inline uint8_t swizzleLane(uint8_t swizzle, int lane) {
    return (swizzle >> (2 * lane)) & 3;
}

// The number of whole tokens of a program of length bytes.
inline uint32_t tokenCount(uint32_t length) {
    return length < kHeaderSize ? 0 : (length - kHeaderSize) / kTokenSize;
}
// Token i of a program holding more than i whole tokens.
Token readToken(const uint8_t* bytes, uint32_t i);
Source readSource(const uint8_t* p);
void writeToken(uint8_t* out, const Token& token);

// The register limits of one level.
struct ShaderLimits {
    uint16_t attributes;
    uint16_t vertexConstants;
    uint16_t fragmentConstants;
    uint16_t temporaries;
    uint16_t varyings;
    uint16_t samplers;
    uint16_t outputs;
    uint16_t depthOutputs;
    uint16_t tokens;
};

// Level min(version, profile level) of the three; the profile level is 0
// for the constrained baseline profile, 1 for the others.
const ShaderLimits& shaderLimits(uint32_t level);

} // namespace player::vgsl

namespace player {

// The register-usage summary of one validated program.
struct ShaderUsageInfo {
    uint8_t shaderType = 0;
    uint32_t version = 0;
    uint32_t tokenCount = 0;
    uint32_t varyingCount = 0;
    vgsl::Source samplers[8];
    uint8_t attributeMasks[8] = {};
    uint8_t varyingMasks[8] = {};
    uint8_t constantMasks[128] = {};
    uint8_t outputMask = 0;
    uint8_t temporaryMasks[8] = {};
    uint8_t internalConstantMasks[4] = {};
    uint8_t internalTemporaryMasks[4] = {};
    uint8_t internalIndexMask = 0;
    uint8_t indirectUsed = 0;
    uint8_t sinCosUsed = 0;
    uint8_t killOrCompareUsed = 0;
    uint32_t textureReads = 0;
    uint32_t kills = 0;
    uint32_t constantRunCount = 0;
    struct Run {
        uint16_t first = 0;
        uint16_t count = 0;
    } constantRuns[8];
};

} // namespace player

namespace player::vgsl {
using player::ShaderUsageInfo;
} // namespace player::vgsl
