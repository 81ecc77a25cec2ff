// The GLSL text of the compositing programs, assembled from fixed pieces by
// a program key: the textured quad, the offset triangles, the coloured
// glyphs and the fill programs (solid, bitmap and gradient fills with
// scale-9 mapping, stroke extrusion, colour transform and blend emulation),
// with their attribute and sampler bindings. Text only: building it into a
// program is the compositing context's.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "player/render/gl/compositing/ProgramKey.h"

namespace player {

// The ramps a batch of gradient fills samples, one a texture unit (all that
// every device's fragment stage offers).
constexpr int32_t kBatchRampUnits = 8;

// What the device offers that changes the text.
struct ProgramFeatures {
    // The fragment stage reads the destination (gl_LastFragColor).
    bool framebufferFetch = false;
    // Projective lookups (texture2DProj) may be used.
    bool projectiveLookups = true;
    // The fragment stage may take derivatives (dFdx, dFdy).
    bool standardDerivatives = false;
};

struct ProgramText {
    static constexpr int32_t kVertex = 0;
    static constexpr int32_t kFragment = 1;
    static constexpr const char* kFetchExtension = "#extension GL_NV_shader_framebuffer_fetch : enable\n";
    static constexpr const char* kDerivativesExtension = "#extension GL_OES_standard_derivatives : enable\n";

    struct Stage {
        std::string declarations;
        std::string body;
    };
    Stage stages[2];
    std::vector<std::pair<uint32_t, std::string>> attributes;
    std::vector<std::pair<uint32_t, std::string>> samplers;
    // The fragment stage reads the destination: its extension line comes
    // before every other line of the stage, as GLSL ES requires.
    bool fetchExtension = false;
    // The fragment stage takes derivatives: its extension line too.
    bool derivativesExtension = false;

    void declare(int32_t stage, const char* text) { stages[stage].declarations += text; }
    void add(int32_t stage, const char* text) { stages[stage].body += text; }
    void attribute(uint32_t index, const char* name) { attributes.emplace_back(index, name); }
    void sampler(uint32_t unit, const char* name) { samplers.emplace_back(unit, name); }
    // The stage's declarations as built, the extension line first.
    std::string declarationsOf(int32_t stage) const;
    // The stage's whole source: declarations, "void main() {\n", the body, "}".
    std::string source(int32_t stage) const;
};

// The colour transform's lines: alpha scaled alone, or scaled and biased
// (on the unpremultiplied colour of a premultiplied source), then the
// premultiply line where the source was not premultiplied.
void appendColorTransformSnippet(ProgramText& text, bool transform, bool alphaOnly, bool premultiplied);
// The blend mode's lines: with framebuffer fetch each mode 1..14 blends in
// the program; without it only invert (10) changes the colour, the rest is
// the GL blend function's.
void appendBlendSnippet(ProgramText& text, bool framebufferFetch, int32_t mode);
// Whether the mode composes a textured quad over a copy of the target
// (ProgramKey::kDestinationCopy): the kinds GL blending cannot give.
bool destinationCopyBlend(int32_t mode);
// The text of key's program; false for a family that has none.
bool writeProgramText(const ProgramKey& key, const ProgramFeatures& features, ProgramText& out);

} // namespace player
