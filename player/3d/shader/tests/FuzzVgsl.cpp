// Random shader program pairs from script: both validated (in the upload's
// order, under either profile), analysed and linked; every accepted program
// then rewritten under its translator's flag word and under a flag word
// from the input, translated into GLSL and measured against the native
// limits of both profiles. The validator must never read
// past the last whole token, and whatever a rewrite produces must pass the
// internal checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "gc/SystemAlloc.h"
#include "host/gl/GlContext.h"
#include "player/3d/shader/D3d9TokenShaderBuilder.h"
#include "player/3d/shader/ShaderRewriter.h"
#include "player/3d/shader/ShaderValidator.h"
#include "player/3d/shader/VgslShaderBuilder.h"

namespace {

using namespace player;
using namespace player::vgsl;

hostgl::GlContext* context() {
    static std::unique_ptr<hostgl::GlContext> gl = [] {
        std::string error;
        return hostgl::GlContext::createHeadless(&error);
    }();
    return gl.get();
}

// The program in a block of its own size, so that a read past its end is
// seen by the sanitizers.
std::unique_ptr<uint8_t[]> copyOf(const uint8_t* data, size_t size) {
    auto p = std::make_unique<uint8_t[]>(size ? size : 1);
    for (size_t i = 0; i < size; i++) p[i] = data[i];
    return p;
}

// Whether a matrix token (m33, m43, m44) reads a temporary row after its
// first that no earlier token wrote (for a vertex program: wrote every lane
// it reads). Upload checks the first row of such an operand only; the
// rewrite reads each row on its own, its internal check refuses the
// unwritten one, and the program fails to build (3614) instead.
bool readsUnwrittenMatrixRow(const uint8_t* bytes, uint32_t length) {
    const bool fragment = bytes[6] == kFragmentShader;
    uint8_t written[32] = {};
    for (uint32_t i = 0; i < tokenCount(length); i++) {
        const Token t = readToken(bytes, i);
        const uint32_t rows = t.opcode == kM44 ? 4 : t.opcode == kM33 || t.opcode == kM43 ? 3 : 0;
        const Source& m = t.source2;
        if (rows && m.type == kTemporary && !m.isIndirect()) {
            uint8_t lanes = 0;
            for (int k = 0; k < 4; k++) lanes |= uint8_t(1 << ((m.swizzle >> (2 * k)) & 3));
            for (uint32_t r = 1; r < rows; r++) {
                const uint32_t n = m.number + r;
                if (n >= 32 || !written[n] || (!fragment && (lanes & ~written[n]))) return true;
            }
        }
        if (t.destination.type == kTemporary && t.destination.number < 32)
            written[t.destination.number] |= t.destination.mask;
    }
    return false;
}

// A flag word the translators use must rewrite every accepted program.
void rewriteAndCheck(const uint8_t* bytes, uint32_t length, uint32_t flags, uint32_t samplerMode,
                     bool mustSettle) {
    uint8_t* out = nullptr;
    uint32_t outLength = 0;
    const int done = rewriteShaderTokens(bytes, length, flags, samplerMode, &out, &outLength);
    if (!done && mustSettle) std::abort();
    if (done && out) {
        ShaderErrorReporter silent;
        if (!validateShaderBytecode(out, outLength, true, 2, silent, nullptr, nullptr)) std::abort();
    }
    HXgc::systemFreeIfSet(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t mode = data[0];
    const size_t first = std::min<size_t>(size_t(data[1] | data[2] << 8), size - 3);
    const uint8_t* a = data + 3;
    const uint8_t* b = a + first;
    const size_t sizes[2] = {first, size - 3 - first};
    std::unique_ptr<uint8_t[]> programs[2] = {copyOf(a, sizes[0]), copyOf(b, sizes[1])};
    const uint32_t profile = (mode >> 1) & 1;

    ShaderUsageInfo infos[2];
    bool accepted[2] = {};
    for (int i = 0; i < 2; i++) {
        ShaderErrorReporter silent;
        accepted[i] = validateShaderBytecode(programs[i].get(), uint32_t(sizes[i]), false, profile, silent,
                                             nullptr, i == 0 ? "fragment" : "vertex") == 1;
        // The internal checks of the same bytes.
        ShaderErrorReporter internal;
        validateShaderBytecode(programs[i].get(), uint32_t(sizes[i]), true, 2, internal, nullptr, nullptr);
        if (accepted[i]) analyseShaderUsage(programs[i].get(), uint32_t(sizes[i]), infos[i]);
    }
    if (accepted[0] && accepted[1]) {
        ShaderErrorReporter silent;
        checkShaderLinkage(infos[0], infos[1], silent, nullptr);
    }
    hostgl::GlContext* gl = context();
    for (int i = 0; i < 2; i++) {
        if (!accepted[i]) continue;
        const uint8_t* bytes = programs[i].get();
        const uint32_t length = uint32_t(sizes[i]);
        const bool vertex = bytes[6] == kVertexShader;
        const bool settles = !readsUnwrittenMatrixRow(bytes, length);
        rewriteAndCheck(bytes, length, vertex ? kVertexRewriteFlags : kFragmentCompanionRewriteFlags, 0,
                        settles);
        rewriteAndCheck(bytes, length, vertex ? 0x07B34370u : 0x31DD321Bu, vertex ? 0 : 3, settles);
        rewriteAndCheck(bytes, length, vertex ? 0x87B34370u : 0x39DD321Bu, vertex ? 0 : 3, settles);
        // A flag word from the input's own first token.
        const uint32_t flags =
            length >= kHeaderSize + 4 ? bytes::loadLe32(bytes + kHeaderSize) ^ 0x5A5A5A5Au : 0;
        rewriteAndCheck(bytes, length, flags, mode >> 2, false);
        // The native-limit measurement under both profiles.
        for (bool constrained : {false, true}) {
            D3d9TokenShaderBuilder native(constrained, (mode & 4) != 0);
            if (native.translateProgram(vertex ? 0 : 1, bytes, length, &infos[i])) {
                ShaderErrorReporter silent;
                checkNativeShaderLimits(native.stats(), silent, vertex);
            }
        }
        if (gl) {
            VgslShaderBuilder builder(*gl);
            builder.begin();
            builder.translateProgramForDevice(vertex ? 0 : 1, bytes, length, &infos[i], "NVIDIA Corporation",
                                              (mode & 8) ? "NVIDIA Tegra" : "NVIDIA Tegra 3", mode & 1);
        }
    }
    return 0;
}
