// The GL library's own decoding of compressed texture blocks, the
// reference the texture tests compare the block decoders and the encoder
// with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"

namespace player::testing {

// The GL library's decoding of w x h pixels of blocks in a compressed
// format: RGBA bytes, texture row 0 first.
inline std::vector<uint8_t> decodedByGL(hostgl::GlContext& g, uint32_t format, int32_t w, int32_t h,
                                        const uint8_t* blocks, size_t length) {
    using namespace hostgl;
    uint32_t texture = 0, target = 0, fb = 0;
    g.GenTextures(1, &texture);
    g.BindTexture(kTexture2D, texture);
    g.CompressedTexImage2D(kTexture2D, 0, format, w, h, 0, int32_t(length), blocks);
    g.TexParameteri(kTexture2D, kTextureMinFilter, int32_t(kNearest));
    g.TexParameteri(kTexture2D, kTextureMagFilter, int32_t(kNearest));
    g.GenTextures(1, &target);
    g.BindTexture(kTexture2D, target);
    g.TexImage2D(kTexture2D, 0, int32_t(kRGBA), w, h, 0, kRGBA, kUnsignedByte, nullptr);
    g.GenFramebuffers(1, &fb);
    g.BindFramebuffer(kFramebuffer, fb);
    g.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, target, 0);
    g.Viewport(0, 0, w, h);
    const char* vs = "attribute vec2 p; varying vec2 t; void main() { t = p * 0.5 + 0.5; gl_Position = "
                     "vec4(p, 0.0, 1.0); }";
    const char* fs = "precision highp float; varying vec2 t; uniform sampler2D s; void main() { "
                     "gl_FragColor = texture2D(s, t); }";
    const uint32_t program = g.CreateProgram();
    for (auto [kind, text] : {std::pair{kVertexShader, vs}, std::pair{kFragmentShader, fs}}) {
        const uint32_t shader = g.CreateShader(kind);
        g.ShaderSource(shader, 1, &text, nullptr);
        g.CompileShader(shader);
        g.AttachShader(program, shader);
        g.DeleteShader(shader);
    }
    g.BindAttribLocation(program, 0, "p");
    g.LinkProgram(program);
    g.UseProgram(program);
    g.BindTexture(kTexture2D, texture);
    const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    g.EnableVertexAttribArray(0);
    g.VertexAttribPointer(0, 2, kFloat, 0, 8, quad);
    g.DrawArrays(kTriangleStrip, 0, 4);
    std::vector<uint8_t> back(size_t(w) * h * 4);
    g.ReadPixels(0, 0, w, h, kRGBA, kUnsignedByte, back.data());
    g.DeleteProgram(program);
    g.DeleteFramebuffers(1, &fb);
    g.DeleteTextures(1, &target);
    g.DeleteTextures(1, &texture);
    return back;
}

} // namespace player::testing
