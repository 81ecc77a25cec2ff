#include "player/3d/shader/VgslShaderBuilder.h"

#include <charconv>
#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/3d/shader/ShaderRewriter.h"
#include "player/3d/shader/ShaderValidator.h"

namespace player {

using namespace vgsl;

std::string glslFixed6(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

namespace {

constexpr const char* kSamplerTypeNames[] = {"2D", "Cube", "3D", ""};
constexpr char kLaneLetters[] = "xyzw";

// The template entries that replace the table's per token.
struct TemplateEntry {
    uint16_t flags;
    uint8_t selector;
    const char* format;
};
constexpr TemplateEntry kCubeTexture = {0x0037, 0x6C, "%s(textureCube(%s,vec3(%s)%s)"};
constexpr TemplateEntry kScalarCompare[] = {
    {0x0007, 0x9C, "%s(%s>=%s)"}, // sge
    {0x0007, 0x9C, "%s(%s<%s)"},  // slt
    {0x0007, 0x9C, "%s(%s==%s)"}, // seq
    {0x0007, 0x9C, "%s(%s!=%s)"}, // sne
};

enum TemplateFlag : uint16_t {
    kAssigns = 0x0001,
    kOneComponent = 0x0008,
    kAllLanes = 0x0020,
    kNoTemplate = 0x4000,
};

std::string maskSuffix(uint8_t mask) {
    if (mask == 15) return "";
    std::string s = ".";
    for (int lane = 0; lane < 4; lane++)
        if (mask & (1 << lane)) s += kLaneLetters[lane];
    return s;
}

// Fills the %s places of format in order; the text is the system's own, so
// no place holds anything but %s.
std::string formatTemplate(const char* format, const std::string* args, int argc) {
    std::string out;
    int next = 0;
    for (const char* p = format; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            if (next < argc) out += args[next];
            next++;
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

class Emitter {
public:
    Emitter(uint8_t shaderType, bool constantsAsArray, bool discardWorkaround)
        : fragment_(shaderType == kFragmentShader), constantsAsArray_(constantsAsArray),
          discardWorkaround_(discardWorkaround) {}

    bool ok() const { return ok_; }

    // The GLSL name of a register; a register the declarations leave out
    // fails the translation.
    std::string registerName(uint8_t type, uint32_t number) {
        switch (type) {
        case kAttribute:
            if (number >= 8) break;
            return "a" + std::to_string(number);
        case kConstant:
            if (!fragment_ && constantsAsArray_) return "vcarrr[" + std::to_string(number) + "]";
            if (number >= (fragment_ ? 28u : 128u)) break;
            return std::string(fragment_ ? "fc" : "vc") + std::to_string(number);
        case kTemporary:
            if (number >= 8) break;
            return "t" + std::to_string(number);
        case kVarying:
            if (number >= 8) break;
            return "v" + std::to_string(number);
        case kInternalTemporary:
            if (number >= 4) break;
            return "intt" + std::to_string(number);
        case kInlineTemporary:
            return "inltmp" + std::to_string(number);
        case kOutput:
            if (!fragment_) return "outpos";
            return discardWorkaround_ ? "outColor" : "gl_FragColor";
        default:
            break;
        }
        ok_ = false;
        return "";
    }

    std::string source(const Source& s, uint16_t templateFlags, uint8_t destinationMask) {
        std::string name;
        if (s.isIndirect()) {
            Source index;
            index.type = s.indexType;
            index.number = s.number;
            index.swizzle = replicateSwizzleComponent(s.indexComponent);
            name = "vcarrr[int(" + source(index, kOneComponent, 1) + ")+" + std::to_string(s.offset) + "]";
            if (!constantsAsArray_) ok_ = false;
        } else {
            name = registerName(s.type, s.number);
        }
        if (templateFlags & kOneComponent) return name + "." + kLaneLetters[swizzleLane(s.swizzle, 0)];
        if (templateFlags & kAllLanes) {
            if (s.swizzle == kIdentitySwizzle) return name;
            std::string out = name + ".";
            for (int lane = 0; lane < 4; lane++) out += kLaneLetters[swizzleLane(s.swizzle, lane)];
            return out;
        }
        std::string out = name + ".";
        for (int lane = 0; lane < 4; lane++)
            if (destinationMask & (1 << lane)) out += kLaneLetters[swizzleLane(s.swizzle, lane)];
        return out;
    }

    std::string sampler(const Source& s, uint8_t destinationMask) {
        const bool companion = (s.format() == 2 || s.format() == 6) && (s.special() & kSamplerSpecialAlpha) &&
                               destinationMask == 15;
        if (s.number >= 8) ok_ = false;
        return (companion ? "w" : "s") + std::to_string(s.number);
    }

    // The statement of one token (n counts from 0); empty for a token that
    // writes nothing.
    std::string statement(const Token& t, uint32_t n) {
        const OpcodeInfo& info = opcodeInfo(t.opcode);
        TemplateEntry entry = {info.templateFlags, info.templateSelector, info.templateFormat};
        if (entry.flags & kNoTemplate || !entry.format) {
            ok_ = false;
            return "";
        }
        const Destination& d = t.destination;
        std::string adjustment;
        if (isTextureRead(t.opcode)) {
            if (t.source2.bias() != 0) adjustment = ",float(" + glslFixed6(t.source2.bias() * 0.125) + ")";
            adjustment += ")" + maskSuffix(d.mask);
            if (t.source2.dimension() == 1) entry = kCubeTexture;
        } else if ((entry.flags & 0x8000) &&
                   (t.opcode == kSge || t.opcode == kSlt || t.opcode == kSeq || t.opcode == kSne)) {
            if (__builtin_popcount(d.mask) == 1)
                entry = kScalarCompare[t.opcode == kSge   ? 0
                                       : t.opcode == kSlt ? 1
                                       : t.opcode == kSeq ? 2
                                                          : 3];
        }
        static constexpr const char* kTypes[] = {"float", "float", "vec2", "vec3", "vec4"};
        std::string strings[4];
        const bool assigns = entry.flags & kAssigns;
        if (assigns)
            strings[0] =
                registerName(d.type, d.number) + (d.type == kInlineTemporary ? "" : maskSuffix(d.mask));
        strings[1] = info.source1Kind ? source(t.source1, entry.flags, d.mask) : "";
        if (isTextureRead(t.opcode))
            strings[2] = sampler(t.source2, d.mask);
        else if (info.source2Kind)
            strings[2] = source(t.source2, entry.flags, d.mask);
        strings[3] = kTypes[__builtin_popcount(d.mask & 15)];
        std::string args[4];
        for (int k = 0; k < 3; k++) args[k] = strings[(entry.selector >> (2 + 2 * k)) & 3];
        args[3] = adjustment;
        const std::string body = formatTemplate(entry.format, args, 4);
        if (assigns && d.type == kInlineTemporary)
            return "#define inltmp" + std::to_string(n) + " " + body + "\n";
        if (!assigns) return body + ";\n";
        return strings[0] + "=" + body + ";\n";
    }

private:
    bool fragment_;
    bool constantsAsArray_;
    bool discardWorkaround_;
    bool ok_ = true;
};

} // namespace

int32_t VgslShaderBuilder::translateProgramForDevice(int32_t index, const uint8_t* bytes, uint32_t length,
                                                     const ShaderUsageInfo* usage, const char* vendor,
                                                     const char* renderer, int32_t flag) {
    if ((index != kVertex && index != kFragment) || !bytes || length < kHeaderSize || !usage) return 0;
    const bool vertex = index == kVertex;
    const bool nvidia = vendor && std::strcmp(vendor, "NVIDIA Corporation") == 0;
    const bool highpQuirk =
        nvidia && renderer &&
        (std::strcmp(renderer, "NVIDIA Tegra") == 0 || std::strcmp(renderer, "NVIDIA Tegra 3") == 0);

    const uint32_t flags = vertex      ? kVertexRewriteFlags
                           : flag == 1 ? kFragmentCompanionRewriteFlags
                                       : kFragmentRewriteFlags;
    uint8_t* rewritten = nullptr;
    uint32_t rewrittenLength = 0;
    if (!rewriteShaderTokens(bytes, length, flags, 0, &rewritten, &rewrittenLength, 0)) return 0;
    struct Owned {
        uint8_t* p;
        ~Owned() { HXgc::systemFreeIfSet(p); }
    } owned{rewritten};
    lastRewritten_ = rewritten != nullptr;
    if (rewritten) {
        analyseShaderUsage(rewritten, rewrittenLength, lastUsage_);
        bytes = rewritten;
        length = rewrittenLength;
    } else {
        lastUsage_ = *usage;
    }
    const ShaderUsageInfo& info = lastUsage_;
    const bool discardWorkaround =
        !vertex && nvidia && renderer && std::strcmp(renderer, "NVIDIA Tegra") == 0 && info.kills > 0;

    Part& part = mutablePart(index);
    part.declarations.clear();
    part.statements.clear();
    part.state = kTranslated;
    const std::string P = (vertex || highpQuirk) ? "highp " : "mediump ";
    auto declare = [&](const std::string& text) { part.declarations.appendText(text.c_str()); };
    auto say = [&](const std::string& text) { part.statements.appendText(text.c_str()); };

    if (vertex) declare("uniform " + P + "float yflip;\n");
    const bool asArray = vertex && info.indirectUsed;
    if (vertex) setConstantsAsArray(asArray);
    if (asArray) {
        declare("uniform " + P + "vec4 vcarrr[128];\n");
    } else {
        const uint32_t used = vertex ? 128 : 28;
        for (uint32_t i = 0; i < used; i++)
            if (info.constantMasks[i])
                declare(std::string("uniform highp vec4 ") + (vertex ? 'v' : 'f') + "c" + std::to_string(i) +
                        ";\n");
    }
    for (uint32_t i = 0; i < 4; i++)
        if (info.internalTemporaryMasks[i]) declare(P + "vec4 intt" + std::to_string(i) + ";\n");
    for (uint32_t i = 0; i < 8; i++)
        if (info.temporaryMasks[i]) declare(P + "vec4 t" + std::to_string(i) + ";\n");
    for (uint32_t i = 0; i < 8; i++)
        if (info.varyingMasks[i]) declare("varying highp vec4 v" + std::to_string(i) + ";\n");
    uint32_t rank = 0;
    for (uint32_t i = 0; i < 8; i++) {
        if (!info.attributeMasks[i]) continue;
        const std::string name = "a" + std::to_string(i);
        declare("attribute " + P + "vec4 " + name + ";\n");
        bindAttribute(rank++, name.c_str());
    }
    uint32_t unit = 0;
    for (uint32_t i = 0; i < 8; i++, unit++) {
        const Source& s = info.samplers[i];
        if (s.type != kSampler) continue;
        const char* typeName = kSamplerTypeNames[s.dimension() & 3];
        const std::string name = "s" + std::to_string(i);
        declare(std::string("uniform sampler") + typeName + " " + name + ";\n");
        bindSampler(unit, name.c_str());
        if ((s.format() == 2 || s.format() == 6) && (s.special() & kSamplerSpecialAlpha)) {
            const std::string companion = "w" + std::to_string(i);
            declare(std::string("uniform sampler") + typeName + " " + companion + ";\n");
            bindSampler(++unit, companion.c_str());
        }
    }
    if (vertex) declare(P + "vec4 outpos;\n");
    if (discardWorkaround) {
        declare(P + "vec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);\n");
        declare("bool dodiscard=false;\n");
        declare(P + "float dummy;\n");
    }

    Emitter emitter(vertex ? kVertexShader : kFragmentShader, asArray, discardWorkaround);
    const uint32_t count = tokenCount(length);
    uint32_t kills = 0;
    for (uint32_t n = 0; n < count; n++) {
        const Token t = readToken(bytes, n);
        if (t.opcode >= kOpcodeCount) return 0;
        say(emitter.statement(t, n));
        if (!emitter.ok()) return 0;
        kills += t.opcode == kKil;
    }
    if (vertex) {
        say("gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n");
    } else if (kills > 0) {
        if (discardWorkaround) {
            for (uint32_t k = 0; k < kills; k++) say("} else { dodiscard=true;}\n");
            say("dummy = outColor.r / 100.0 + outColor.b;\n");
            say("if (dodiscard && ((outColor.r + outColor.b * 100.0) / 100.0 - dummy) < 0.1) { discard; }\n");
            say("gl_FragColor=outColor;\n");
        } else {
            for (uint32_t k = 0; k < kills; k++) say("} else { discard;}\n");
        }
    }
    return 1;
}

} // namespace player
