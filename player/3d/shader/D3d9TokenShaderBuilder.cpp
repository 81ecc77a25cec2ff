#include "player/3d/shader/D3d9TokenShaderBuilder.h"

#include <cstring>

#include "bytes/ByteOrder.h"
#include "gc/SystemAlloc.h"
#include "player/3d/shader/ShaderRewriter.h"
#include "player/3d/shader/ShaderValidator.h"

namespace player {

using namespace vgsl;

namespace {

// The rewrites the native translation needs, and what the constrained
// profile adds.
constexpr uint32_t kFragmentNativeFlags = 0x31DD321B;
constexpr uint32_t kVertexNativeFlags = 0x07B34370;
constexpr uint32_t kFragmentConstrainedFlags = 0x08000000;
constexpr uint32_t kVertexConstrainedFlags = 0x80000000;

constexpr uint32_t kParameter = 0x80000000;
constexpr uint32_t kRelative = 1u << 13;
constexpr uint32_t kNegate = 1;
constexpr uint32_t kNotModifier = 13;
constexpr uint32_t kSaturate = 1;
constexpr uint32_t kPredicated = 1u << 28;
constexpr uint32_t kAddressToken = 0xB0000000;
constexpr uint32_t kUsageTexcoord = 5;
constexpr uint32_t kUsagePosition = 0;

// Comparisons of ifc and setp.
constexpr uint32_t kGreater = 1, kEqual = 2, kGreaterEqual = 3, kLess = 4, kNotEqual = 5;

constexpr float kInternalConstants[4][4] = {
    {0.0f, 1.0f, 0.0f, 0.0f},
    {-1.5500992e-6f, -2.1701389e-5f, 0.0026041667f, 0.00026041668f},
    {-0.020833334f, -0.125f, 1.0f, 0.5f},
    {0.15915494f, 0.5f, 6.2831855f, -3.1415927f},
};

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

} // namespace

D3d9TokenShaderBuilder::D3d9TokenShaderBuilder(bool constrained, bool compactAttributes)
    : constrained_(constrained), compactAttributes_(compactAttributes),
      shaderModel_(constrained ? 2u << 16 : (2u << 16 | 1)), tokens_(std::make_unique<TokenArray>()) {}

uint32_t D3d9TokenShaderBuilder::nativeRegister(uint32_t file, uint32_t number) {
    return kParameter | (number & 0x7FF) | (file & 7) << 28 | ((file >> 3) & 3) << 11;
}

uint32_t D3d9TokenShaderBuilder::registerFile(uint8_t type, uint32_t number, uint32_t* index,
                                              bool* ok) const {
    const bool sm3 = (shaderModel_ >> 16) >= 3;
    *index = number;
    switch (type) {
    case vgsl::kAttribute:
        if (vertex_ && number < 8) *index = attributeMap_[number];
        return kInput;
    case vgsl::kConstant:
        return kConst;
    case vgsl::kInternalConstant:
        *index = bases_.constant + number;
        return kConst;
    case vgsl::kTemporary:
        return kTemp;
    case vgsl::kInternalTemporary:
        *index = bases_.temporary + number;
        return kTemp;
    case vgsl::kOutput:
        if (vertex_) {
            *index = bases_.temporary + 4;
            return kTemp;
        }
        return kColorOut;
    case vgsl::kVarying:
        if (vertex_) return kOutput;
        return sm3 ? kInput : kTexture;
    case vgsl::kSampler:
        return kSamplerFile;
    case vgsl::kInternalIndex:
        return kAddress;
    default:
        if (ok) *ok = false;
        return kTemp;
    }
}

uint32_t D3d9TokenShaderBuilder::destination(const Destination& d, uint32_t modifier, bool* ok) const {
    uint32_t index = 0;
    const uint32_t file = registerFile(d.type, d.number, &index, ok);
    return nativeRegister(file, index) | uint32_t(d.mask & 15) << 16 | modifier << 20;
}

uint32_t D3d9TokenShaderBuilder::source(const Source& s, uint32_t modifier, bool* ok) const {
    if (s.type == kSampler) return nativeRegister(kSamplerFile, s.number) | uint32_t(kIdentitySwizzle) << 16;
    if (s.isIndirect())
        return nativeRegister(kConst, s.offset) | kRelative | uint32_t(s.swizzle) << 16 | modifier << 24;
    uint32_t index = 0;
    const uint32_t file = registerFile(s.type, s.number, &index, ok);
    return nativeRegister(file, index) | uint32_t(s.swizzle) << 16 | modifier << 24;
}

uint32_t D3d9TokenShaderBuilder::temp(uint32_t k, uint8_t mask) const {
    return nativeRegister(kTemp, bases_.temporary + k) | uint32_t(mask & 15) << 16;
}
uint32_t D3d9TokenShaderBuilder::tempSource(uint32_t k, uint8_t swizzle) const {
    return nativeRegister(kTemp, bases_.temporary + k) | uint32_t(swizzle) << 16;
}
uint32_t D3d9TokenShaderBuilder::internalConstant(uint32_t k, uint8_t swizzle) const {
    return nativeRegister(kConst, bases_.constant + k) | uint32_t(swizzle) << 16;
}

void D3d9TokenShaderBuilder::emit(uint32_t opcode, std::initializer_list<uint32_t> operands,
                                  uint32_t controls) {
    const bool address = indirectInToken_ && vertex_;
    const uint32_t length = uint32_t(operands.size()) + (address ? 1 : 0);
    tokens_->reserve(int(length) + 1);
    tokens_->push((opcode & 0xFFFF) | (controls & 0x10FF0000) | (length & 15) << 24);
    for (uint32_t w : operands) tokens_->push(w);
    if (address) tokens_->push(kAddressToken);
}

bool D3d9TokenShaderBuilder::instruction(const Token& t) {
    bool ok = true;
    indirectInToken_ = t.source1.isIndirect() || (t.source2.type != kSampler && t.source2.isIndirect());
    const uint32_t d = destination(t.destination, 0, &ok);
    const uint32_t a = source(t.source1, 0, &ok);
    const uint32_t b = source(t.source2, 0, &ok);
    const uint8_t mask = t.destination.mask;
    const uint32_t k0x = internalConstant(0, replicateSwizzleComponent(0));
    const uint32_t k0y = internalConstant(0, replicateSwizzleComponent(1));
    auto comparison = [](uint32_t op) {
        return op == vgsl::kSge   ? kGreaterEqual
               : op == vgsl::kSlt ? kLess
               : op == vgsl::kSeq ? kEqual
                                  : kNotEqual;
    };
    switch (t.opcode) {
    case vgsl::kMov:
        emit(t.destination.type == kInternalIndex ? kMova : kMov, {d, a});
        break;
    case vgsl::kAdd:
        emit(kAdd, {d, a, b});
        break;
    case vgsl::kMul:
        emit(kMul, {d, a, b});
        break;
    case vgsl::kMin:
        emit(kMin, {d, a, b});
        break;
    case vgsl::kMax:
        emit(kMax, {d, a, b});
        break;
    case vgsl::kPow:
        emit(kPow, {d, a, b});
        break;
    case vgsl::kCrs:
        emit(kCrs, {d, a, b});
        break;
    case vgsl::kDp3:
        emit(kDp3, {d, a, b});
        break;
    case vgsl::kDp4:
        emit(kDp4, {d, a, b});
        break;
    case vgsl::kRcp:
        emit(kRcp, {d, a});
        break;
    case 8:
        emit(kFrc, {d, a});
        break;
    case vgsl::kRsq:
        emit(kRsq, {d, a});
        break;
    case vgsl::kLog:
        emit(kLog, {d, a});
        break;
    case vgsl::kExp:
        emit(kExp, {d, a});
        break;
    case vgsl::kNrm:
        emit(kNrm, {d, a});
        break;
    case 20:
        emit(kAbs, {d, a});
        break;
    case vgsl::kM33:
        emit(kM3x3, {d, a, b});
        break;
    case vgsl::kM44:
        emit(kM4x4, {d, a, b});
        break;
    case vgsl::kM43:
        emit(kM4x3, {d, a, b});
        break;
    case vgsl::kSub:
        emit(kAdd, {d, a, source(t.source2, kNegate, &ok)});
        break;
    case vgsl::kNeg:
        emit(kMov, {d, source(t.source1, kNegate, &ok)});
        break;
    case vgsl::kSat:
        emit(kMov, {destination(t.destination, kSaturate, &ok), a});
        break;
    case vgsl::kSin:
    case vgsl::kCos: {
        const bool cosine = t.opcode == vgsl::kCos;
        const bool sm3 = (shaderModel_ >> 16) >= 3;
        indirectInToken_ = t.source1.isIndirect();
        emit(kMov, {temp(0, mask), a});
        indirectInToken_ = false;
        emit(kMad, {temp(0, mask), tempSource(0, kIdentitySwizzle),
                    internalConstant(3, replicateSwizzleComponent(0)),
                    internalConstant(3, replicateSwizzleComponent(1))});
        emit(kFrc, {temp(0, mask), tempSource(0, kIdentitySwizzle)});
        emit(kMad, {temp(0, mask), tempSource(0, kIdentitySwizzle),
                    internalConstant(3, replicateSwizzleComponent(2)),
                    internalConstant(3, replicateSwizzleComponent(3))});
        for (uint32_t lane = 0; lane < 4; lane++) {
            if (!(mask & (1 << lane))) continue;
            const uint32_t into = temp(1, cosine ? 1 : 2);
            const uint32_t from = tempSource(0, replicateSwizzleComponent(lane));
            if (sm3)
                emit(kSincos, {into, from});
            else
                emit(kSincos, {into, from, internalConstant(1, kIdentitySwizzle),
                               internalConstant(2, kIdentitySwizzle)});
            Destination one = t.destination;
            one.mask = uint8_t(1 << lane);
            emit(kMov, {destination(one, 0, &ok), tempSource(1, replicateSwizzleComponent(cosine ? 0 : 1))});
        }
        break;
    }
    case vgsl::kTex:
        emit(kTexld, {d, a, b});
        break;
    case vgsl::kTed:
        emit(kTexldl, {d, a, b});
        break;
    case vgsl::kKil:
        emit(kTexkill, {temp(t.source1.number, 15)});
        break;
    case vgsl::kSge:
    case vgsl::kSlt:
    case vgsl::kSeq:
    case vgsl::kSne: {
        const bool ordering = t.opcode == vgsl::kSge || t.opcode == vgsl::kSlt;
        if (!constrained_) {
            const uint32_t p0 = nativeRegister(kPredicate, 0) | 15u << 16;
            const uint32_t p0Source = nativeRegister(kPredicate, 0) | uint32_t(kIdentitySwizzle) << 16;
            emit(kSetp, {p0, a, b}, comparison(t.opcode) << 16);
            indirectInToken_ = false;
            emit(kMov, {d, p0Source | kNotModifier << 24, k0x}, kPredicated);
            emit(kMov, {d, p0Source, k0y}, kPredicated);
        } else if (vertex_) {
            if (ordering) emit(t.opcode == vgsl::kSge ? kSge : kSlt, {d, a, b});
            // The constrained vertex profile has no equality tests.
        } else if (ordering) {
            emit(kAdd, {temp(0, mask), a, source(t.source2, kNegate, &ok)});
            indirectInToken_ = false;
            if (t.opcode == vgsl::kSge)
                emit(kCmp, {d, tempSource(0, kIdentitySwizzle), k0y, k0x});
            else
                emit(kCmp, {d, tempSource(0, kIdentitySwizzle), k0x, k0y});
        } else {
            // t = (a >= b), t+1 = (b >= a) for an equality; their
            // complements for an inequality.
            const bool equal = t.opcode == vgsl::kSeq;
            emit(kAdd, {temp(0, mask), a, source(t.source2, kNegate, &ok)});
            indirectInToken_ = false;
            emit(kCmp,
                 {temp(0, mask), tempSource(0, kIdentitySwizzle), equal ? k0y : k0x, equal ? k0x : k0y});
            emit(kAdd, {temp(1, mask), b, source(t.source1, kNegate, &ok)});
            emit(kCmp,
                 {temp(1, mask), tempSource(1, kIdentitySwizzle), equal ? k0y : k0x, equal ? k0x : k0y});
            if (equal)
                emit(kMul, {d, tempSource(0, kIdentitySwizzle), tempSource(1, kIdentitySwizzle)});
            else
                emit(kAdd, {destination(t.destination, kSaturate, &ok), tempSource(0, kIdentitySwizzle),
                            tempSource(1, kIdentitySwizzle)});
        }
        break;
    }
    default:
        // div, sqt and the rest have no native form; the rewrite removes
        // them first.
        return false;
    }
    return ok;
}

bool D3d9TokenShaderBuilder::translate(const uint8_t* bytes, uint32_t length, const ShaderUsageInfo& info) {
    const uint32_t version = bytes::loadLe32(bytes + 1);
    const uint32_t level = constrained_ ? 0 : (version < 2 ? version : 2);
    const ShaderLimits& limits = shaderLimits(level);
    bases_.constant = vertex_ ? limits.vertexConstants : limits.fragmentConstants;
    bases_.temporary = limits.temporaries;
    const bool sm3 = (shaderModel_ >> 16) >= 3;

    tokens_ = std::make_unique<TokenArray>();
    uint32_t versionToken = vertex_ ? 0xFFFE0000 : 0xFFFF0000;
    versionToken |= version >= 2 ? 0x0300 : (0x0200 | (constrained_ ? 0 : 1));
    shaderModel_ = ((versionToken >> 8) & 0xFF) << 16 | (versionToken & 0xFF);
    tokens_->push(versionToken);
    indirectInToken_ = false;

    if (!vertex_) {
        for (uint32_t i = 0; i < 8; i++) {
            if (!info.varyingMasks[i]) continue;
            if (sm3)
                emit(kDcl, {kParameter | kUsageTexcoord | i << 16, nativeRegister(kInput, i) | 15u << 16});
            else
                emit(kDcl, {kParameter, nativeRegister(kTexture, i) | 15u << 16});
        }
        for (uint32_t j = 0; j < 8; j++) {
            const Source& s = info.samplers[j];
            if (s.type != kSampler) continue;
            emit(kDcl, {kParameter | (s.dimension() == 1 ? 3u : 2u) << 27,
                        nativeRegister(kSamplerFile, j) | 15u << 16});
        }
    } else {
        uint32_t running = 0;
        for (uint32_t n = 0; n < 8; n++) {
            if (!info.attributeMasks[n]) continue;
            const uint32_t at = compactAttributes_ ? running++ : n;
            attributeMap_[n] = at;
            emit(kDcl, {kParameter | kUsageTexcoord | at << 16, nativeRegister(kInput, at) | 15u << 16});
        }
        if (sm3) {
            for (uint32_t i = 0; i < 8; i++)
                if (info.varyingMasks[i])
                    emit(kDcl,
                         {kParameter | kUsageTexcoord | i << 16, nativeRegister(kOutput, i) | 15u << 16});
            emit(kDcl, {kParameter | kUsagePosition, nativeRegister(kOutput, 11) | 15u << 16});
        }
    }
    for (uint32_t k = 0; k < 4; k++) {
        if (!info.internalConstantMasks[k] && !info.sinCosUsed && !((info.killOrCompareUsed >> k) & 1))
            continue;
        emit(kDef, {nativeRegister(kConst, bases_.constant + k) | 15u << 16,
                    floatBits(kInternalConstants[k][0]), floatBits(kInternalConstants[k][1]),
                    floatBits(kInternalConstants[k][2]), floatBits(kInternalConstants[k][3])});
    }
    const uint32_t count = tokenCount(length);
    for (uint32_t i = 0; i < count; i++)
        if (!instruction(readToken(bytes, i))) return false;
    indirectInToken_ = false;
    if (vertex_) {
        const uint32_t position = sm3 ? nativeRegister(kOutput, 11) : nativeRegister(kRastOut, 0);
        emit(kMad, {position | 15u << 16, tempSource(4, replicateSwizzleComponent(3)),
                    nativeRegister(kConst, bases_.constant + 4) | uint32_t(kIdentitySwizzle) << 16,
                    tempSource(4, kIdentitySwizzle)});
    }
    return true;
}

int32_t D3d9TokenShaderBuilder::translateProgram(int32_t index, const uint8_t* bytes, uint32_t length,
                                                 const ShaderUsageInfo* usage) {
    if ((index != kVertex && index != kFragment) || !bytes || length < kHeaderSize || !usage) return 0;
    vertex_ = index == kVertex;
    const uint32_t flags = vertex_ ? kVertexNativeFlags | (constrained_ ? kVertexConstrainedFlags : 0)
                                   : kFragmentNativeFlags | (constrained_ ? kFragmentConstrainedFlags : 0);
    uint8_t* rewritten = nullptr;
    uint32_t rewrittenLength = 0;
    if (!rewriteShaderTokens(bytes, length, flags, vertex_ ? 0 : 3, &rewritten, &rewrittenLength, 0))
        return 0;
    struct Owned {
        uint8_t* p;
        ~Owned() { HXgc::systemFreeIfSet(p); }
    } owned{rewritten};
    ShaderUsageInfo info = *usage;
    if (rewritten) {
        analyseShaderUsage(rewritten, rewrittenLength, info);
        bytes = rewritten;
        length = rewrittenLength;
    }
    if (!translate(bytes, length, info)) return 0;
    computeD3d9TokenStats(*tokens_, stats_);
    setD3d9TokenLimits(stats_, constrained_);
    return 1;
}

} // namespace player
