#include "player/3d/shader/ShaderRewriter.h"

#include <cstring>
#include <vector>

#include "gc/SystemAlloc.h"
#include "player/3d/shader/ShaderValidator.h"
#include "player/3d/shader/VgslFormat.h"

namespace player::vgsl {

namespace {

constexpr uint8_t kAllowedSwizzles[] = {0x00, 0x55, 0xAA, 0xFF, 0xE4, 0xC9, 0xD2, 0x1B};
constexpr uint8_t kMaskXyzw = 15;
constexpr uint8_t kMaskXyz = 7;
constexpr uint8_t kSwizzleXyzz = 0xA4;

bool allowedSwizzle(uint8_t s) {
    for (uint8_t a : kAllowedSwizzles)
        if (a == s) return true;
    return false;
}
bool singleLane(uint8_t s) {
    return s == 0x00 || s == 0x55 || s == 0xAA || s == 0xFF;
}
// The swizzle with lane w reading what lane z reads.
uint8_t wFromZ(uint8_t s) {
    return uint8_t((s & 0x3F) | (swizzleLane(s, 2) << 6));
}

Destination dest(uint8_t type, uint16_t number, uint8_t mask) {
    Destination d;
    d.type = type, d.number = number, d.mask = mask;
    return d;
}
Source read(uint8_t type, uint16_t number, uint8_t swizzle) {
    Source s;
    s.type = type, s.number = number, s.swizzle = swizzle;
    return s;
}
Token token(uint32_t opcode, Destination d, Source a, Source b = Source()) {
    Token t;
    t.opcode = opcode, t.destination = d, t.source1 = a, t.source2 = b;
    return t;
}
bool sameRegister(const Destination& d, const Source& s) {
    return !s.isIndirect() && d.type == s.type && d.number == s.number;
}
bool writesTemporary(const Destination& d) {
    return d.type == kTemporary || d.type == kInternalTemporary;
}
bool twoSources(const Token& t) {
    return !isTextureRead(t.opcode) && !isOperandless(t.opcode) && opcodeInfo(t.opcode).source2Kind != 0;
}

// One pass at one depth: T is internal temporary `depth`, T' the next.
class Pass {
public:
    Pass(uint32_t flags, uint32_t samplerMode, uint32_t depth)
        : flags_(flags), samplerMode_(samplerMode), t_(uint16_t(depth)), t2_(uint16_t(depth + 1)) {}

    void run(const uint8_t* bytes, uint32_t length) {
        const uint32_t count = tokenCount(length);
        out_.reserve(count + 8);
        for (uint32_t i = 0; i < count; i++) rewrite(readToken(bytes, i));
    }
    const std::vector<Token>& output() const { return out_; }

private:
    bool on(uint32_t bit) const { return (flags_ & bit) != 0; }
    Destination T(uint8_t mask) const { return dest(kInternalTemporary, t_, mask); }
    Source readT(uint8_t swizzle = kIdentitySwizzle) const { return read(kInternalTemporary, t_, swizzle); }
    Destination T2(uint8_t mask) const { return dest(kInternalTemporary, t2_, mask); }
    Source readT2(uint8_t swizzle = kIdentitySwizzle) const { return read(kInternalTemporary, t2_, swizzle); }
    static Source K(uint8_t lane) { return read(kInternalConstant, 0, replicateSwizzleComponent(lane)); }
    void emit(const Token& t) {
        noteWrite(t);
        out_.push_back(t);
    }
    // The internal index register holds a moved index until either it or
    // the register it came from is written again.
    void noteWrite(const Token& t) {
        if (opcodeInfo(t.opcode).flags & kNoDestination) return;
        const Destination& d = t.destination;
        if (d.type == kInternalIndex || (d.type == movedIndex_.type && d.number == movedIndex_.number))
            haveIndex_ = false;
    }
    // Computes t into T (mask), then moves T into t's destination.
    void throughT(Token t, uint8_t mask, uint8_t readSwizzle = kIdentitySwizzle) {
        const Destination d = t.destination;
        t.destination = T(mask);
        emit(t);
        emit(token(kMov, d, readT(readSwizzle)));
    }
    // Moves source 1 into T first; the token reads T.
    void source1ThroughT(Token t) {
        emit(token(kMov, T(kMaskXyzw), t.source1));
        t.source1 = readT();
        emit(t);
    }

    void rewrite(const Token& t);
    bool indirectIndex(const Token& t);
    bool swizzleSet(const Token& t);
    bool scalarLanes(const Token& t);
    bool texture(const Token& t);
    bool matrix(const Token& t);
    void expandMatrix(const Token& t);

    uint32_t flags_;
    uint32_t samplerMode_;
    uint16_t t_;
    uint16_t t2_;
    std::vector<Token> out_;
    bool haveIndex_ = false;
    Destination movedIndex_;
    uint8_t movedComponent_ = 0;
};

bool Pass::indirectIndex(const Token& t) {
    Source* indirect = nullptr;
    Token r = t;
    if (r.source1.isIndirect() && r.source1.indexType != kInternalIndex) indirect = &r.source1;
    if (!indirect && opcodeInfo(t.opcode).source2Kind != 0 && r.source2.type != kSampler &&
        r.source2.isIndirect() && r.source2.indexType != kInternalIndex)
        indirect = &r.source2;
    if (!indirect) return false;
    const Destination from = dest(indirect->indexType, indirect->number, 0);
    if (!haveIndex_ || movedIndex_.type != from.type || movedIndex_.number != from.number ||
        movedComponent_ != indirect->indexComponent) {
        emit(token(kMov, dest(kInternalIndex, 0, 1),
                   read(indirect->indexType, indirect->number,
                        replicateSwizzleComponent(indirect->indexComponent))));
        haveIndex_ = true;
        movedIndex_ = from;
        movedComponent_ = indirect->indexComponent;
    }
    indirect->indexType = kInternalIndex;
    indirect->number = 0;
    indirect->indexComponent = 0;
    emit(r);
    return true;
}

bool Pass::swizzleSet(const Token& t) {
    if (isOperandless(t.opcode)) return false;
    const OpcodeInfo& info = opcodeInfo(t.opcode);
    uint8_t mask = kMaskXyzw;
    if (!(info.flags & kNotLaneWise))
        mask = t.destination.mask;
    else if (t.opcode == kCrs || t.opcode == kDp3 || t.opcode == kM33)
        mask = kMaskXyz;
    Token r = t;
    bool changed = false;
    bool viaT[2] = {false, false};
    Source* sources[2] = {&r.source1, &r.source2};
    for (int i = 0; i < 2; i++) {
        Source& s = *sources[i];
        const uint8_t kind = i == 0 ? info.source1Kind : info.source2Kind;
        if (kind == 0 || s.type == kSampler || allowedSwizzle(s.swizzle)) continue;
        uint8_t m = mask;
        if (i == 0 && isTextureRead(t.opcode) && t.source2.dimension() == 0) m = 3;
        const uint8_t fitted = fitSwizzleToMask(m, s.swizzle);
        if (allowedSwizzle(fitted)) {
            s.swizzle = fitted;
            changed = true;
        } else {
            viaT[i] = true;
        }
    }
    if (!changed && !viaT[0] && !viaT[1]) return false;
    for (int i = 0; i < 2; i++) {
        if (!viaT[i]) continue;
        Source& s = *sources[i];
        const Destination into = i == 0 ? T(0) : T2(0);
        for (int lane = 0; lane < 4; lane++) {
            Source one = s;
            one.swizzle = replicateSwizzleComponent(swizzleLane(s.swizzle, lane));
            Destination d = into;
            d.mask = uint8_t(1 << lane);
            emit(token(kMov, d, one));
        }
        s = i == 0 ? readT() : readT2();
    }
    emit(r);
    return true;
}

bool Pass::scalarLanes(const Token& t) {
    if (isOperandless(t.opcode) || isTextureRead(t.opcode)) return false;
    const OpcodeInfo& info = opcodeInfo(t.opcode);
    const bool multi = (info.source1Kind && !singleLane(t.source1.swizzle)) ||
                       (info.source2Kind && !singleLane(t.source2.swizzle));
    if (!multi) return false;
    switch (t.opcode) {
    case kDiv:
        return false; // bit 4's rewrite below, when asked for
    case kRcp:
    case kSqt:
    case kRsq:
    case kPow:
    case kLog:
    case kExp: {
        // One token per destination lane; through T when a later lane
        // would read a lane already written, or when the destination is an
        // output, which is written once and whole.
        const bool alias = sameRegister(t.destination, t.source1) ||
                           (info.source2Kind && sameRegister(t.destination, t.source2)) ||
                           t.destination.type == kOutput;
        for (int lane = 0; lane < 4; lane++) {
            if (!(t.destination.mask & (1 << lane))) continue;
            Token one = t;
            one.destination = alias ? T(uint8_t(1 << lane)) : t.destination;
            one.destination.mask = uint8_t(1 << lane);
            one.source1.swizzle = replicateSwizzleComponent(swizzleLane(t.source1.swizzle, lane));
            if (info.source2Kind)
                one.source2.swizzle = replicateSwizzleComponent(swizzleLane(t.source2.swizzle, lane));
            emit(one);
        }
        if (alias) emit(token(kMov, t.destination, readT()));
        return true;
    }
    default:
        return false;
    }
}

bool Pass::texture(const Token& t) {
    const Source& s = t.source2;
    const Destination& d = t.destination;
    if ((samplerMode_ & 1) && (s.format() == 4 || s.format() == 5) && !(s.special() & kSamplerSpecialAlpha)) {
        Token r = t;
        r.source2.setSpecial(s.special() | kSamplerSpecialAlpha);
        const uint8_t missing = uint8_t((s.format() == 4 ? 6 : 4) & d.mask);
        if (!missing) return emit(r), true;
        // An output is written once: the lanes are filled in T first.
        const bool viaT = d.type == kOutput;
        if (viaT) r.destination = T(d.mask);
        emit(r);
        emit(token(kMov, viaT ? T(missing) : dest(d.type, d.number, missing), K(0)));
        if (viaT) emit(token(kMov, d, readT()));
        return true;
    }
    if (on(kRewriteTexCompanion) && s.format() == 2 && !(s.special() & kSamplerSpecialAlpha)) {
        Source companion = s;
        companion.setSpecial(s.special() | kSamplerSpecialAlpha);
        emit(token(kTex, T(kMaskXyzw), t.source1, companion));
        emit(token(kMov, T(8), readT(replicateSwizzleComponent(1))));
        emit(token(kTex, T(kMaskXyz), t.source1, companion));
        emit(token(kMov, d, readT()));
        return true;
    }
    if (on(kRewriteTexFormat1) && s.format() == 1 && !(s.special() & kSamplerSpecialAlpha)) {
        Source alpha = s;
        alpha.setSpecial(s.special() | kSamplerSpecialAlpha);
        emit(token(kTex, T(kMaskXyzw), t.source1, alpha));
        emit(token(kMov, T(8), K(1)));
        emit(token(kMov, d, readT()));
        return true;
    }
    if (on(kRewriteTexMask) && d.mask != kMaskXyzw) {
        throughT(t, kMaskXyzw);
        return true;
    }
    if ((on(kRewriteTexSwizzle) && t.source1.swizzle != kIdentitySwizzle) ||
        (on(kRewriteTexConstant) && t.source1.type == kConstant)) {
        source1ThroughT(t);
        return true;
    }
    return false;
}

void Pass::expandMatrix(const Token& t) {
    const uint32_t rows = t.opcode == kM44 ? 4 : 3;
    const uint32_t dot = t.opcode == kM33 ? kDp3 : kDp4;
    for (uint32_t i = 0; i < rows; i++) {
        Source a = t.source1, b = t.source2;
        if (b.isIndirect())
            b.offset = uint8_t(b.offset + i);
        else
            b.number = uint16_t(b.number + i);
        if (t.opcode == kM33) a.swizzle = wFromZ(a.swizzle), b.swizzle = wFromZ(b.swizzle);
        emit(token(dot, T(uint8_t(1 << i)), a, b));
    }
    emit(token(kMov, t.destination, readT(t.opcode == kM44 ? kIdentitySwizzle : kSwizzleXyzz)));
}

bool Pass::matrix(const Token& t) {
    const uint8_t rowsMask = t.opcode == kM44 ? kMaskXyzw : kMaskXyz;
    if (on(kRewriteMatrices) || (on(kRewriteMatricesPartial) && t.destination.mask != rowsMask)) {
        expandMatrix(t);
        return true;
    }
    if (on(kRewriteMatrixAlias)) {
        const Destination& d = t.destination;
        const Source& b = t.source2;
        const uint32_t rows = t.opcode == kM44 ? 4 : 3;
        const bool inRows =
            !b.isIndirect() && d.type == b.type && d.number >= b.number && d.number < b.number + rows;
        if (sameRegister(d, t.source1) || inRows) {
            throughT(t, d.mask);
            return true;
        }
    }
    return false;
}

void Pass::rewrite(const Token& t) {
    if (t.opcode >= kOpcodeCount) return emit(t);
    const OpcodeInfo& info = opcodeInfo(t.opcode);
    if (on(kRewriteIndirectIndex) && !isOperandless(t.opcode) && indirectIndex(t)) return;
    if (on(kRewriteSwizzleSet) && swizzleSet(t)) return;
    if (twoSources(t)) {
        if ((on(kRewriteIndirectSource1) && t.source1.isIndirect()) ||
            (on(kRewriteTwoAttributes) && t.source1.type == kAttribute && t.source2.type == kAttribute))
            return source1ThroughT(t);
    }
    if (on(kRewriteEqualities) && (t.opcode == kSeq || t.opcode == kSne)) {
        const uint32_t half = t.opcode == kSeq ? kSge : kSlt;
        const uint8_t m = t.destination.mask;
        emit(token(half, T(m), t.source1, t.source2));
        emit(token(half, T2(m), t.source2, t.source1));
        return emit(token(t.opcode == kSeq ? kMin : kMax, t.destination, readT(), readT2()));
    }
    if (on(kRewriteTwoVaryings) && twoSources(t) && t.source1.type == kVarying && t.source2.type == kVarying)
        return source1ThroughT(t);
    if (on(kRewriteOutput) && !(info.flags & kNoDestination) && t.destination.type == kOutput &&
        !(t.opcode == kMov && t.source1.swizzle == kIdentitySwizzle && !t.source1.isIndirect()))
        return throughT(t, (info.flags & kDestinationXyz) ? kMaskXyz : kMaskXyzw);
    if (on(kRewriteScalarLanes) && scalarLanes(t)) return;

    const Destination& d = t.destination;
    switch (t.opcode) {
    case kTex:
        if (texture(t)) return;
        break;
    case kKil:
        if (on(kRewriteKil) && t.source1.type != kInternalTemporary) {
            emit(token(kMov, T(kMaskXyzw), t.source1));
            return emit(token(kKil, Destination(), readT(replicateSwizzleComponent(0))));
        }
        break;
    case kDiv:
        if (on(kRewriteDiv) ||
            (on(kRewriteScalarLanes) && !(singleLane(t.source1.swizzle) && singleLane(t.source2.swizzle)))) {
            emit(token(kRcp, T(d.mask), t.source2));
            return emit(token(kMul, d, t.source1, readT()));
        }
        break;
    case kSqt:
        if (on(kRewriteSqt)) {
            emit(token(kRcp, T(d.mask), t.source1));
            return emit(token(kRsq, d, readT()));
        }
        break;
    case kPow:
        if ((on(kRewritePowCrsTarget) && !writesTemporary(d)) ||
            (on(kRewritePowAlias) && sameRegister(d, t.source2)))
            return throughT(t, d.mask);
        break;
    case kNrm:
        if (on(kRewriteNrm)) {
            Source s = t.source1;
            s.swizzle = wFromZ(s.swizzle);
            emit(token(kDp3, T(1), s, s));
            emit(token(kRsq, T(1), readT(replicateSwizzleComponent(0))));
            return emit(token(kMul, d, readT(replicateSwizzleComponent(0)), t.source1));
        }
        if (on(kRewriteNrmAlias) && (sameRegister(d, t.source1) || !writesTemporary(d)))
            return throughT(t, kMaskXyz, kSwizzleXyzz);
        if (on(kRewriteNrmPartial) && d.mask <= 6) {
            Token r = t;
            r.source1.swizzle = wFromZ(r.source1.swizzle);
            return throughT(r, kMaskXyz, kSwizzleXyzz);
        }
        break;
    case kCrs:
        if (on(kRewritePowCrsTarget) && !writesTemporary(d)) return throughT(t, kMaskXyz, kSwizzleXyzz);
        if (on(kRewriteCrsSwizzle) &&
            (t.source1.swizzle != kIdentitySwizzle || t.source2.swizzle != kIdentitySwizzle)) {
            Token r = t;
            if (t.source1.swizzle != kIdentitySwizzle) {
                emit(token(kMov, T(kMaskXyzw), t.source1));
                r.source1 = readT();
            }
            if (t.source2.swizzle != kIdentitySwizzle) {
                emit(token(kMov, T2(kMaskXyzw), t.source2));
                r.source2 = readT2();
            }
            return emit(r);
        }
        if (on(kRewriteCrsAlias) && (sameRegister(d, t.source1) || sameRegister(d, t.source2)))
            return throughT(t, kMaskXyz, kSwizzleXyzz);
        break;
    case kNeg:
        if (on(kRewriteNeg)) return emit(token(kSub, d, K(0), t.source1));
        break;
    case kSat:
        if (on(kRewriteSat)) {
            emit(token(kMov, T(d.mask), K(1)));
            emit(token(kMin, T(d.mask), t.source1, readT()));
            return emit(token(kMax, d, readT(), K(0)));
        }
        break;
    case kM33:
    case kM44:
    case kM43:
        if (matrix(t)) return;
        break;
    default:
        break;
    }
    emit(t);
}

} // namespace

uint8_t fitSwizzleToMask(uint8_t mask, uint8_t swizzle) {
    for (uint8_t candidate : kAllowedSwizzles) {
        bool fits = true;
        for (int lane = 0; lane < 4 && fits; lane++)
            if ((mask & (1 << lane)) && swizzleLane(candidate, lane) != swizzleLane(swizzle, lane))
                fits = false;
        if (fits) return candidate;
    }
    return swizzle;
}

int rewriteShaderTokens(const uint8_t* bytes, uint32_t length, uint32_t flags, uint32_t samplerMode,
                        uint8_t** newBytes, uint32_t* newLength, uint32_t depth) {
    *newBytes = nullptr;
    *newLength = 0;
    if (depth > 7 || !bytes || length < kHeaderSize) return 0;
    Pass pass(flags, samplerMode, depth);
    pass.run(bytes, length);
    const std::vector<Token>& tokens = pass.output();
    const uint32_t outLength = kHeaderSize + uint32_t(tokens.size()) * kTokenSize;
    std::vector<uint8_t> out(outLength);
    std::memcpy(out.data(), bytes, kHeaderSize);
    for (size_t i = 0; i < tokens.size(); i++)
        writeToken(out.data() + kHeaderSize + i * kTokenSize, tokens[i]);
    const uint32_t inLength = kHeaderSize + tokenCount(length) * kTokenSize;
    if (outLength == inLength && std::memcmp(out.data(), bytes, outLength) == 0) return 1;

    ShaderErrorReporter silent;
    if (!validateShaderBytecode(out.data(), outLength, true, 2, silent, nullptr, nullptr)) return 0;
    uint8_t* deeper = nullptr;
    uint32_t deeperLength = 0;
    if (!rewriteShaderTokens(out.data(), outLength, flags, samplerMode, &deeper, &deeperLength, depth + 1))
        return 0;
    if (deeper) {
        *newBytes = deeper;
        *newLength = deeperLength;
        return 1;
    }
    *newBytes = static_cast<uint8_t*>(HXgc::systemMalloc(outLength));
    std::memcpy(*newBytes, out.data(), outLength);
    *newLength = outLength;
    return 1;
}

} // namespace player::vgsl
