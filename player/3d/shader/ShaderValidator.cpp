#include "player/3d/shader/ShaderValidator.h"
#include "bytes/ByteOrder.h"

#include <cstring>

namespace player::vgsl {

namespace {

constexpr OpcodeInfo kOpcodes[] = {
#define VGSL_OPCODE(code, name, flags, k1, k2, tf, sel, fmt) {name, flags, k1, k2, tf, sel, fmt},
#include "player/3d/shader/VgslOpcodes.def"
#undef VGSL_OPCODE
};
static_assert(std::size(kOpcodes) == kOpcodeCount);

constexpr ShaderLimits kLimits[3] = {
    {8, 128, 28, 7, 8, 8, 1, 0, 200},
    {8, 128, 28, 8, 8, 8, 1, 0, 200},
    {8, 250, 64, 26, 10, 16, 4, 1, 1024},
};

using Kind = ShaderErrorReporter::Kind;

// The lanes a swizzle names, as a write mask.
uint8_t swizzleLanes(uint8_t swizzle) {
    uint8_t m = 0;
    for (int lane = 0; lane < 4; lane++) m |= uint8_t(1 << swizzleLane(swizzle, lane));
    return m;
}

} // namespace

const OpcodeInfo& opcodeInfo(uint32_t opcode) {
    return kOpcodes[opcode < kOpcodeCount ? opcode : 0];
}

int32_t opcodeByName(const char* name) {
    for (uint32_t i = 0; i < kOpcodeCount; i++)
        if (std::strcmp(kOpcodes[i].name, name) == 0 && kOpcodes[i].flags != kNotImplemented)
            return int32_t(i);
    for (uint32_t i = 0; i < kOpcodeCount; i++)
        if (std::strcmp(kOpcodes[i].name, name) == 0) return int32_t(i);
    return -1;
}

const ShaderLimits& shaderLimits(uint32_t level) {
    return kLimits[level < 2 ? level : 2];
}

Source readSource(const uint8_t* p) {
    Source s;
    s.number = bytes::loadLe16(p);
    s.offset = p[2];
    s.swizzle = p[3];
    s.type = p[4];
    s.indexType = p[5];
    s.indexComponent = p[6];
    s.indirect = p[7];
    return s;
}

Token readToken(const uint8_t* bytes, uint32_t i) {
    const uint8_t* p = bytes + kHeaderSize + size_t(i) * kTokenSize;
    Token t;
    t.opcode = bytes::loadLe32(p);
    t.destination.number = bytes::loadLe16(p + 4);
    t.destination.mask = p[6];
    t.destination.type = p[7];
    t.source1 = readSource(p + 8);
    t.source2 = readSource(p + 16);
    return t;
}

namespace {
void writeSource(uint8_t* p, const Source& s) {
    bytes::storeLe16(p, s.number), p[2] = s.offset, p[3] = s.swizzle;
    p[4] = s.type, p[5] = s.indexType, p[6] = s.indexComponent, p[7] = s.indirect;
}
} // namespace

void writeToken(uint8_t* out, const Token& t) {
    bytes::storeLe32(out, t.opcode);
    bytes::storeLe16(out + 4, t.destination.number);
    out[6] = t.destination.mask, out[7] = t.destination.type;
    writeSource(out + 8, t.source1);
    writeSource(out + 16, t.source2);
}

int checkRegisterIndex(uint8_t type, uint32_t number, uint8_t shaderType, const ShaderLimits& limits,
                       ShaderErrorReporter& reporter) {
    const bool fragment = shaderType == kFragmentShader;
    uint32_t limit = 0;
    uint32_t error = 0;
    switch (type) {
    case kAttribute:
        limit = limits.attributes, error = kErrorAttributeIndex;
        break;
    case kConstant:
        limit = fragment ? limits.fragmentConstants : limits.vertexConstants, error = kErrorConstantIndex;
        break;
    case kTemporary:
        limit = limits.temporaries, error = kErrorTemporaryIndex;
        break;
    case kOutput:
        limit = fragment ? limits.outputs : 1, error = kErrorOutputIndex;
        break;
    case kVarying:
        limit = limits.varyings, error = kErrorVaryingIndex;
        break;
    case kSampler:
        limit = limits.samplers, error = kErrorSamplerIndex;
        break;
    case kInternalConstant:
    case kInternalTemporary:
    case kInlineTemporary:
    case kInternalIndex:
        return 1;
    default:
        reporter.report(Kind::kOperand, kErrorUnknownType);
        return 0;
    }
    if (number < limit) return 1;
    reporter.report(Kind::kOperand, error);
    return 0;
}

int validateShaderOperand(const Source& op, uint8_t kind, uint8_t shaderType, bool internalMode,
                          const uint8_t* temporaryMasks, const ShaderLimits& limits,
                          ShaderErrorReporter& reporter) {
    const bool fragment = shaderType == kFragmentShader;
    const uint8_t reserved = internalMode ? 0xE0 : 0xF0;
    auto fail = [&](uint32_t id, uint32_t number = 0) {
        reporter.report(Kind::kOperand, id, number);
        return 0;
    };
    if (kind == 0) return op.isZero() ? 1 : fail(kErrorUnusedNotZero);
    if (op.type == kSampler) {
        if (!checkRegisterIndex(op.type, op.number, shaderType, limits, reporter)) return 0;
        if (!fragment) return fail(kErrorSamplerInVertex);
        if (!(kind & kMustBeSampler)) return fail(kErrorSamplerOperand);
        if (op.dimension() == 1 && op.wrap() != 0) return fail(kErrorCubeWrap);
        if (op.dimension() >= 2) return fail(kErrorSamplerDimension, op.dimension());
        if (op.filter() >= 2) return fail(kErrorSamplerFilter, op.filter());
        if (op.mipmap() >= 3) return fail(kErrorSamplerMipmap, op.mipmap());
        if (op.wrap() >= 2) return fail(kErrorSamplerWrap, op.wrap());
        const uint8_t allowed = internalMode ? (4 | kSamplerSpecialAlpha) : 4;
        if (op.special() & ~allowed) return fail(kErrorSamplerSpecial, op.special());
        return 1;
    }
    if (kind & kMustBeSampler) return fail(kErrorNotSampler);
    if ((op.indirect & 0x7F) || op.indexComponent > 3 || (op.indexType & reserved) || (op.type & reserved))
        return fail(kErrorReservedBits);
    if (op.isIndirect()) {
        if (fragment) return fail(kErrorIndirectInFragment);
        if (op.type != kConstant) return fail(kErrorIndirectNotConstant);
        if (kind & kNoIndirect) return fail(kErrorIndirectNotAllowed);
        if (!checkRegisterIndex(op.indexType, op.number, kVertexShader, limits, reporter)) return 0;
        switch (op.indexType) {
        case kAttribute:
        case kConstant:
            return 1;
        case kInternalTemporary:
        case kInlineTemporary:
        case kInternalIndex:
            return internalMode ? 1 : 0;
        case kTemporary: {
            const uint8_t mask = temporaryMasks[op.number];
            if (mask == 0) return fail(kErrorTemporaryUnwritten);
            if (!(mask & (1 << op.indexComponent))) return fail(kErrorComponentUnwritten);
            return 1;
        }
        default:
            return fail(kErrorIndirectSourceType);
        }
    }
    if (op.indexType != 0 || op.indexComponent != 0 || op.offset != 0) return fail(kErrorIndirectFields);
    const uint32_t rows = (kind & kFourRegisters) ? 4 : (kind & kThreeRegisters) ? 3 : 1;
    for (uint32_t r = 0; r < rows; r++)
        if (!checkRegisterIndex(op.type, uint32_t(op.number) + r, shaderType, limits, reporter)) return 0;
    if ((kind & kScalarSwizzle) && op.swizzle != 0x00 && op.swizzle != 0x55 && op.swizzle != 0xAA &&
        op.swizzle != 0xFF)
        return fail(kErrorScalarSwizzle);
    switch (op.type) {
    case kAttribute:
        return fragment ? fail(kErrorAttributeInFragment) : 1;
    case kConstant:
        return 1;
    case kTemporary: {
        const uint8_t mask = temporaryMasks[op.number];
        if (mask == 0) return fail(kErrorTemporaryUnwritten);
        if (fragment && internalMode) return 1;
        return (swizzleLanes(op.swizzle) & ~mask) ? fail(kErrorComponentUnwritten) : 1;
    }
    case kOutput:
        return fail(kErrorReadOutput);
    case kVarying:
        return fragment ? 1 : fail(kErrorVaryingInVertex);
    case kInternalConstant:
    case kInternalTemporary:
    case kInlineTemporary:
    case kInternalIndex:
        return internalMode ? 1 : 0;
    default:
        return fail(kErrorUnknownType);
    }
}

int validateShaderBytecode(const uint8_t* bytes, uint32_t length, bool internalMode, uint32_t profileLevel,
                           ShaderErrorReporter& reporter, qvmplus::Toplevel* toplevel,
                           const char* programName) {
    reporter.setProgramName(programName);
    if (!bytes || length == 0) return 0;
    if (length <= 30) return reporter.report(Kind::kProgram, kErrorTooShort), 0;
    if (bytes[0] != kMagic) return reporter.report(Kind::kProgram, kErrorMagic), 0;
    const uint32_t version = bytes::loadLe32(bytes + 1);
    if (version >= 2) return reporter.report(Kind::kProgramNumber, kErrorVersion, 1), 0;
    if (bytes[5] != kProgramMarker) return reporter.report(Kind::kProgram, kErrorProgramMarker), 0;
    const uint8_t shaderType = bytes[6];
    if (shaderType >= 2) return reporter.report(Kind::kProgram, kErrorShaderType), 0;
    const bool fragment = shaderType == kFragmentShader;

    const ShaderLimits& limits = shaderLimits(version < profileLevel ? version : profileLevel);
    const uint8_t reserved = internalMode ? 0xE0 : 0xF0;
    // Sized for the largest level, so that every checked index is inside.
    uint8_t temporaryMasks[32] = {};
    uint8_t outputMask = 0;
    Source samplers[16];
    bool declared[16] = {};
    auto name = [&](const char* text) {
        if (toplevel) reporter.setOperandName(text);
    };

    const uint32_t count = tokenCount(length);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t n = i + 1;
        reporter.setToken(n);
        const Token t = readToken(bytes, i);
        if (t.opcode >= kOpcodeCount)
            return reporter.report(Kind::kProgramNumber, kErrorOpcodeRange, t.opcode), 0;
        const OpcodeInfo& info = kOpcodes[t.opcode];
        if (info.flags == kNotImplemented)
            return reporter.report(Kind::kProgramText, kErrorNotImplemented, 0, info.name), 0;
        if ((info.flags & kFragmentOnly) && !fragment)
            return reporter.report(Kind::kProgramText, kErrorFragmentOnly, 0, info.name), 0;

        name("source operand 1");
        if (!validateShaderOperand(t.source1, info.source1Kind, shaderType, internalMode, temporaryMasks,
                                   limits, reporter))
            return 0;
        name("source operand 2");
        if (!validateShaderOperand(t.source2, info.source2Kind, shaderType, internalMode, temporaryMasks,
                                   limits, reporter))
            return 0;

        if (!isOperandless(t.opcode)) {
            if (info.source2Kind != 0) {
                if (t.source1.type == kConstant && t.source2.type == kConstant)
                    return reporter.report(Kind::kProgramNumber, kErrorBothConstants, n), 0;
                if ((info.flags & kSource2Unswizzled) && t.source2.swizzle != kIdentitySwizzle)
                    return reporter.report(Kind::kProgramText, kErrorSource2Swizzled, 0, info.name), 0;
            } else if (!internalMode && t.source1.type == kConstant && t.opcode != kMov) {
                return reporter.report(Kind::kProgramNumber, kErrorBothConstants, n), 0;
            }
        }
        if (!isTextureRead(t.opcode) && !isOperandless(t.opcode) && info.source2Kind != 0 &&
            t.source1.isIndirect() && t.source2.isIndirect())
            return reporter.report(Kind::kProgramText, kErrorBothIndirect, 0, info.name), 0;

        name("destination operand");
        const Destination& d = t.destination;
        if (info.flags & kNoDestination) {
            if (d.number != 0 || d.mask != 0 || d.type != 0)
                return reporter.report(Kind::kProgramText, kErrorDestinationNotZero, 0, info.name), 0;
        } else {
            if (!checkRegisterIndex(d.type, d.number, shaderType, limits, reporter)) return 0;
            if (d.mask > 15 || (d.type & reserved))
                return reporter.report(Kind::kOperand, kErrorReservedBits), 0;
            switch (d.type) {
            case kAttribute:
                return reporter.report(Kind::kOperand, kErrorWriteAttribute), 0;
            case kConstant:
                return reporter.report(Kind::kOperand, kErrorWriteConstant), 0;
            case kSampler:
                return reporter.report(Kind::kOperand, kErrorWriteSampler), 0;
            case kVarying:
                if (fragment) return reporter.report(Kind::kOperand, kErrorWriteVarying), 0;
                break;
            case kOutput:
                if (fragment && d.mask != 15) return reporter.report(Kind::kOperand, kErrorOutputMask), 0;
                break;
            case kTemporary:
                break;
            case kInternalTemporary:
            case kInlineTemporary:
            case kInternalIndex:
                if (!internalMode) return 0;
                break;
            default:
                return reporter.report(Kind::kOperand, kErrorUnknownType), 0;
            }
            if (d.mask == 0) return reporter.report(Kind::kOperand, kErrorMaskZero), 0;
            if ((info.flags & kDestinationXyz) && d.mask != 7)
                return reporter.report(Kind::kProgramText, kErrorDestinationXyz, 0, info.name), 0;
            if (d.type == kOutput) {
                if (fragment && (outputMask & d.mask))
                    return reporter.report(Kind::kProgramNumber, kErrorOutputTwice, n), 0;
                outputMask |= d.mask;
            } else if (d.type == kTemporary) {
                temporaryMasks[d.number] |= d.mask;
            }
        }

        if (t.opcode == kTex) {
            const uint16_t slot = t.source2.number;
            if (slot < 16) {
                if (declared[slot]) {
                    Source a = samplers[slot], b = t.source2;
                    a.setSpecial(0), b.setSpecial(0);
                    if (!(a == b)) return reporter.report(Kind::kProgramNumber, kErrorSamplerMismatch, n), 0;
                    samplers[slot].setSpecial(samplers[slot].special() | t.source2.special());
                } else {
                    declared[slot] = true;
                    samplers[slot] = t.source2;
                }
            }
        }
        if (!internalMode && n > limits.tokens)
            return reporter.report(Kind::kProgramNumber, kErrorTooManyTokens, n), 0;
    }
    return 1;
}

namespace {

// Ors the lanes of a read into the array of its register type.
void recordRead(ShaderUsageInfo& info, uint8_t type, uint32_t number, uint8_t lanes) {
    auto into = [&](uint8_t* masks, uint32_t size) {
        if (number < size) masks[number] |= lanes;
    };
    switch (type) {
    case kAttribute:
        into(info.attributeMasks, 8);
        break;
    case kConstant:
        into(info.constantMasks, 128);
        break;
    case kTemporary:
        into(info.temporaryMasks, 8);
        break;
    case kVarying:
        into(info.varyingMasks, 8);
        break;
    case kInternalConstant:
        into(info.internalConstantMasks, 4);
        break;
    case kInternalTemporary:
        into(info.internalTemporaryMasks, 4);
        break;
    case kInternalIndex:
        if (number == 0) info.internalIndexMask |= lanes;
        break;
    default:
        break;
    }
}

void recordSource(ShaderUsageInfo& info, const Source& s, uint32_t rows) {
    if (s.isIndirect() && s.type != kSampler) {
        recordRead(info, s.indexType, s.number, uint8_t(1 << (s.indexComponent & 3)));
        info.indirectUsed = 1;
        return;
    }
    for (uint32_t r = 0; r < rows; r++)
        recordRead(info, s.type, uint32_t(s.number) + r, swizzleLanes(s.swizzle));
}

} // namespace

void analyseShaderUsage(const uint8_t* bytes, uint32_t length, ShaderUsageInfo& info) {
    info = ShaderUsageInfo();
    if (!bytes || length < kHeaderSize) return;
    info.shaderType = bytes[6];
    info.version = bytes::loadLe32(bytes + 1);
    const uint32_t count = tokenCount(length);
    for (uint32_t i = 0; i < count; i++) {
        const Token t = readToken(bytes, i);
        if (t.opcode >= kOpcodeCount) continue;
        const OpcodeInfo& op = kOpcodes[t.opcode];
        if (!isOperandless(t.opcode)) recordSource(info, t.source1, 1);
        if (op.source2Kind != 0) {
            const uint32_t rows = t.opcode == kM44 ? 4 : (t.opcode == kM33 || t.opcode == kM43) ? 3 : 1;
            recordSource(info, t.source2, rows);
        }
        if (!(op.flags & kNoDestination)) {
            const Destination& d = t.destination;
            switch (d.type) {
            case kOutput:
                if (d.number == 0) info.outputMask |= d.mask;
                break;
            case kTemporary:
                if (d.number < 8) info.temporaryMasks[d.number] |= d.mask;
                break;
            case kVarying:
                if (d.number < 8) info.varyingMasks[d.number] |= d.mask;
                break;
            case kInternalTemporary:
                if (d.number < 4) info.internalTemporaryMasks[d.number] |= d.mask;
                break;
            case kInternalIndex:
                if (d.number == 0) info.internalIndexMask |= d.mask;
                break;
            default:
                break;
            }
        }
        switch (t.opcode) {
        case kSin:
        case kCos:
            info.sinCosUsed = 1;
            break;
        case kTex:
        case kTed:
            info.textureReads++;
            if (t.source2.number < 8) info.samplers[t.source2.number] = t.source2;
            break;
        case kKil:
            info.kills++;
            info.killOrCompareUsed = 1;
            break;
        case kSge:
        case kSlt:
        case kSgn:
        case kSeq:
        case kSne:
            info.killOrCompareUsed = 1;
            break;
        default:
            break;
        }
        info.tokenCount++;
    }
    if (info.indirectUsed) std::memset(info.constantMasks, 15, sizeof info.constantMasks);
    const uint32_t used = info.shaderType == kFragmentShader ? 28 : 128;
    for (uint32_t c = 0; c < used;) {
        if (!info.constantMasks[c]) {
            c++;
            continue;
        }
        uint32_t end = c;
        while (end < used && info.constantMasks[end]) end++;
        if (info.constantRunCount < 8) {
            info.constantRuns[info.constantRunCount++] = {uint16_t(c), uint16_t(end - c)};
        } else {
            ShaderUsageInfo::Run& last = info.constantRuns[7];
            last.count = uint16_t(end - last.first);
        }
        c = end;
    }
    for (uint8_t m : info.varyingMasks) info.varyingCount += m != 0;
}

int checkShaderLinkage(const ShaderUsageInfo& fragment, const ShaderUsageInfo& vertex,
                       ShaderErrorReporter& reporter, qvmplus::Toplevel*) {
    if (fragment.shaderType != kFragmentShader) return reporter.report(Kind::kBare, kErrorFragmentType), 0;
    if (vertex.shaderType != kVertexShader) return reporter.report(Kind::kBare, kErrorVertexType), 0;
    for (uint32_t i = 0; i < 8; i++) {
        if (fragment.varyingMasks[i] & ~vertex.varyingMasks[i]) {
            reporter.setTokenText(std::to_string(i));
            return reporter.report(Kind::kTokenText, kErrorVaryingNotWritten), 0;
        }
        if (vertex.varyingMasks[i] != 0 && vertex.varyingMasks[i] != 15) {
            reporter.setTokenText(std::to_string(i));
            return reporter.report(Kind::kTokenText, kErrorVaryingPartial), 0;
        }
    }
    if (fragment.outputMask != 15) return reporter.report(Kind::kBare, kErrorFragmentOutput), 0;
    if (vertex.outputMask != 15) return reporter.report(Kind::kBare, kErrorVertexOutput), 0;
    if (fragment.version != vertex.version) return reporter.report(Kind::kBare, kErrorVersionMismatch), 0;
    return 1;
}

} // namespace player::vgsl
