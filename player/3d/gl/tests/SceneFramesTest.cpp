// The frames qlplay writes for 3D content in a direct view against the same
// pictures made without the player, by plain GLES2 calls on a context of
// their own: a scene (tests/content/context3d_scene/Scene.ql) whose
// triangles are drawn into a framebuffer of the back buffer's size, placed
// on the stage's background where the Zeziz3A stands, with the two 2D
// rectangles composed over it; four textured quadrants (Textures.ql); and a
// compressed texture uploaded from a container asynchronously
// (AsyncCompressed.ql).
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/3d/gl/tests/DecodedByGL.h"

namespace player::scene3dtest {
namespace {

using hostgl::GlContext;

constexpr int32_t kStageWidth = 80, kStageHeight = 60;
constexpr int32_t kBackWidth = 64, kBackHeight = 48, kLayerX = 8, kLayerY = 6;
constexpr uint32_t kStageColour = 0x40C040;

// RGB triples of a picture, top row first.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<std::array<int32_t, 3>> rgb;
    std::array<int32_t, 3>& at(int32_t x, int32_t y) { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

bool readPng(const std::string& path, Picture& out) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) return false;
    out.width = int32_t(png.width);
    out.height = int32_t(png.height);
    out.rgb.clear();
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) out.rgb.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
    return true;
}

// How far a played frame is from its reference: the pixels off by more than
// 2 in some channel, and the largest difference of any channel.
struct FrameDifference {
    int32_t off = 0, worst = 0;
};
FrameDifference differenceOf(const Picture& shown, const Picture& expected) {
    FrameDifference out;
    for (size_t i = 0; i < shown.rgb.size(); ++i) {
        int32_t d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(shown.rgb[i][c] - expected.rgb[i][c]));
        out.worst = std::max(out.worst, d);
        out.off += d > 2;
    }
    return out;
}

// The scene's vertices as the content uploads them: x, y, z, r, g, b, a.
constexpr float kSceneQuad[28] = {-1, -1, 0.5f, 1,    0.5f, 0,    1, 0.2f, -1, 0.5f, 1,    0.9f, 0.2f, 1,
                                  -1, 1,  0.5f, 0.6f, 0.2f, 0.1f, 1, 0.2f, 1,  0.5f, 0.9f, 0.8f, 0,    1};
constexpr float kSceneTriangles[63] = {
    -0.6f, -0.9f, 0.8f,  0,     0.8f,  0.7f,  1,    0.95f, -0.2f, 0.8f,  0.1f,  0.3f,  1,
    1,     -0.1f, 0.95f, 0.8f,  0.9f,  0.9f,  0.2f, 1,     0.3f,  -0.6f, 0.3f,  1,     1,
    1,     1,     0.6f,  0.9f,  0.3f,  1,     1,    1,     1,     0.95f, -0.6f, 0.3f,  1,
    1,     1,     1,     -0.9f, -0.8f, 0.25f, 1,    0.2f,  0.1f,  0.6f,  0.9f,  -0.5f, 0.1f,
    0.1f,  1,     0.3f,  0.6f,  -0.5f, 0.9f,  0.1f, 0.3f,  0.2f,  1,     0.6f};
constexpr uint16_t kSceneQuadIndices[6] = {0, 2, 1, 2, 3, 1};
constexpr uint16_t kBehind[3] = {0, 2, 1}, kCulled[3] = {3, 5, 4}, kBlended[3] = {6, 8, 7};

// The back buffer in plain GLES2, top row first. The vertex constants are
// the Matrix3D the content builds (scale, then translation), given as rows.
Picture referenceBackBuffer() {
    Picture out;
    std::string error;
    auto gl = GlContext::createHeadless(&error);
    EXPECT_NE(gl, nullptr) << error;
    if (!gl || !gl->makeCurrent()) return out;
    GlContext& g = *gl;
    using namespace hostgl;
    const char* vs = "attribute vec4 position; attribute vec4 value; uniform vec4 rows[4]; varying vec4 v;\n"
                     "void main() { v = value; vec4 p = vec4(position.xyz, 1.0);\n"
                     "vec4 q = vec4(dot(p, rows[0]), dot(p, rows[1]), dot(p, rows[2]), dot(p, rows[3]));\n"
                     "gl_Position = vec4(q.x, q.y, q.z * 2.0 - q.w, q.w); }";
    const char* fs = "precision highp float; varying vec4 v; void main() { gl_FragColor = v; }";
    auto compile = [&](uint32_t kind, const char* text) {
        const uint32_t shader = g.CreateShader(kind);
        g.ShaderSource(shader, 1, &text, nullptr);
        g.CompileShader(shader);
        return shader;
    };
    const uint32_t program = g.CreateProgram();
    const uint32_t a = compile(kVertexShader, vs), b = compile(kFragmentShader, fs);
    g.AttachShader(program, a);
    g.AttachShader(program, b);
    g.BindAttribLocation(program, 0, "position");
    g.BindAttribLocation(program, 1, "value");
    g.LinkProgram(program);
    g.DeleteShader(a);
    g.DeleteShader(b);
    g.UseProgram(program);
    const float rows[16] = {0.9f, 0, 0, 0.04f, 0, 0.95f, 0, -0.03f, 0, 0, 1, 0, 0, 0, 0, 1};
    g.Uniform4fv(g.GetUniformLocation(program, "rows"), 4, rows);

    uint32_t fb = 0, colour = 0, depth = 0;
    g.GenFramebuffers(1, &fb);
    g.BindFramebuffer(kFramebuffer, fb);
    g.GenTextures(1, &colour);
    g.BindTexture(kTexture2D, colour);
    g.TexImage2D(kTexture2D, 0, int32_t(kRGBA), kBackWidth, kBackHeight, 0, kRGBA, kUnsignedByte, nullptr);
    g.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, colour, 0);
    g.GenRenderbuffers(1, &depth);
    g.BindRenderbuffer(kRenderbuffer, depth);
    g.RenderbufferStorage(kRenderbuffer, kDepth24Stencil8, kBackWidth, kBackHeight);
    g.FramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, depth);
    g.FramebufferRenderbuffer(kFramebuffer, kStencilAttachment, kRenderbuffer, depth);
    g.Viewport(0, 0, kBackWidth, kBackHeight);

    g.ClearColor(0.1f, 0.2f, 0.3f, 1);
    g.ClearDepthf(1);
    g.ClearStencil(0);
    g.Clear(kColorBufferBit | kDepthBufferBit | kStencilBufferBit);
    g.EnableVertexAttribArray(0);
    g.EnableVertexAttribArray(1);
    g.Enable(kDepthTest);
    g.DepthFunc(kLess);
    // Clockwise triangles face the viewer: the counter-clockwise ones (GL's
    // front faces) are culled.
    g.Enable(kCullFace);
    g.CullFace(kFront);
    g.Enable(kStencilTest);
    g.StencilFunc(kAlways, 1, 255);
    g.StencilOp(kKeep, kKeep, kReplace);
    g.VertexAttribPointer(0, 3, kFloat, 0, 28, kSceneQuad);
    g.VertexAttribPointer(1, 4, kFloat, 0, 28, kSceneQuad + 3);
    g.DrawElements(kTriangles, 6, kUnsignedShort, kSceneQuadIndices);
    g.StencilOp(kKeep, kKeep, kKeep);
    g.VertexAttribPointer(0, 3, kFloat, 0, 28, kSceneTriangles);
    g.VertexAttribPointer(1, 4, kFloat, 0, 28, kSceneTriangles + 3);
    g.DrawElements(kTriangles, 3, kUnsignedShort, kBehind);
    g.DrawElements(kTriangles, 3, kUnsignedShort, kCulled);
    // Blended where the quad marked the stencil, inside the scissor (8, 4,
    // 40, 30 from the top left).
    g.StencilFunc(kEqual, 1, 255);
    g.Enable(kBlend);
    g.BlendFunc(kSrcAlpha, kOneMinusSrcAlpha);
    g.Enable(kScissorTest);
    g.Scissor(8, kBackHeight - 4 - 30, 40, 30);
    g.DrawElements(kTriangles, 3, kUnsignedShort, kBlended);

    std::vector<uint8_t> pixels(size_t(kBackWidth) * kBackHeight * 4);
    g.ReadPixels(0, 0, kBackWidth, kBackHeight, kRGBA, kUnsignedByte, pixels.data());
    out.width = kBackWidth;
    out.height = kBackHeight;
    out.rgb.resize(size_t(kBackWidth) * kBackHeight);
    // GL's rows come bottom first.
    for (int32_t y = 0; y < kBackHeight; ++y)
        for (int32_t x = 0; x < kBackWidth; ++x) {
            const uint8_t* p = &pixels[(size_t(kBackHeight - 1 - y) * kBackWidth + size_t(x)) * 4];
            out.at(x, y) = {p[0], p[1], p[2]};
        }
    g.DeleteTextures(1, &colour);
    g.DeleteRenderbuffers(1, &depth);
    g.DeleteFramebuffers(1, &fb);
    g.DeleteProgram(program);
    return out;
}

// The stage: its background, the back buffer at the layer's place, a
// yellow square and a blue bar at half alpha over both.
Picture referenceStage(const Picture& back) {
    Picture stage;
    stage.width = kStageWidth;
    stage.height = kStageHeight;
    stage.rgb.assign(
        size_t(kStageWidth) * kStageHeight,
        {int32_t(kStageColour >> 16), int32_t(kStageColour >> 8 & 0xFF), int32_t(kStageColour & 0xFF)});
    for (int32_t y = 0; y < back.height; ++y)
        for (int32_t x = 0; x < back.width; ++x)
            stage.at(kLayerX + x, kLayerY + y) = back.rgb[size_t(y) * back.width + x];
    for (int32_t y = 40; y < 56; ++y)
        for (int32_t x = 60; x < 76; ++x) stage.at(x, y) = {255, 255, 0};
    for (int32_t y = 20; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            auto& p = stage.at(x, y);
            p = {int32_t(std::lround(p[0] * 0.5)), int32_t(std::lround(p[1] * 0.5)),
                 int32_t(std::lround(p[2] * 0.5 + 127.5))};
        }
    return stage;
}

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
    return output;
}

// Plays the scene for frames in the render mode with the extra qlplay
// options and checks the frames from first to last against the reference
// stage; answers qlplay's output.
std::string playSceneAndCompare(const std::string& options, int32_t frames, int32_t first,
                                const std::string& mode = "direct") {
    char name[] = "/tmp/nimbra-scene3d-XXXXXX";
    EXPECT_NE(::mkdtemp(name), nullptr);
    const std::filesystem::path work = name;
    const std::string folder = (work / "frames").string();
    const std::string output =
        run(std::string(NIMBRA_QLPLAY) + " --cache " + NIMBRA_QLPLAY_CACHE + " --unoptimized --frames " +
            std::to_string(frames) + " --size 80x60 --render-mode " + mode + " " + options + " --png " +
            folder + " " + NIMBRA_SCENE3D_CONTENT + " 2>&1");
    EXPECT_NE(output.find("context3DCreate: OpenGL"), std::string::npos) << output;
    EXPECT_NE(output.find("frame 3 drawn"), std::string::npos) << output;
    const Picture back = referenceBackBuffer();
    EXPECT_EQ(back.width, kBackWidth);
    if (back.width != kBackWidth) return output;
    Picture expected = referenceStage(back);
    // The scene has its layers: quad, the triangle behind, the blended one
    // and the clear colour all show; the culled triangle does not.
    auto isClear = [](const std::array<int32_t, 3>& p) { return p == std::array<int32_t, 3>{26, 51, 76}; };
    EXPECT_TRUE(isClear(back.rgb[size_t(kBackWidth) * 2 + 62]));
    int32_t cleared = 0;
    for (const auto& p : back.rgb) cleared += isClear(p);
    EXPECT_GT(cleared, 300);
    for (int32_t frame = first; frame <= frames; ++frame) {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%04d.png", frame);
        Picture shown;
        EXPECT_TRUE(readPng((std::filesystem::path(folder) / file).string(), shown)) << file;
        EXPECT_EQ(shown.width, kStageWidth);
        EXPECT_EQ(shown.height, kStageHeight);
        if (shown.width != kStageWidth || shown.height != kStageHeight) continue;
        const auto [off, worst] = differenceOf(shown, expected);
        // At most 0.5 % of the pixels differ by more than 2 in a channel.
        EXPECT_LE(off, kStageWidth * kStageHeight * 5 / 1000) << file << ": largest difference " << worst;
        std::printf("%s: %d of %d pixels off by more than 2, largest difference %d\n", file, off,
                    kStageWidth * kStageHeight, worst);
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return output;
}

TEST(Context3DSceneFrames, QlplayFramesEqualTheSceneInPlainGLES2UnderThe2DContent) {
    // Three frames after the first drawn one.
    playSceneAndCompare("", 7, 5);
}

// In the "gpu" mode the list is drawn into the window by the GPU and the
// back buffer goes under it in the display's present; the 2D content is
// drawn whole although the 3D context left its culling and depth state.
TEST(Context3DSceneFrames, TheGpuModeShowsTheSceneUnderTheListItDraws) {
    playSceneAndCompare("", 7, 3, "gpu");
}

// While the plane's presents fail, each frame shows the back buffer's copy
// drawn in software under the list, the same picture; once they succeed
// the GPU path shows it again.
TEST(Context3DSceneFrames, FailingGPUPresentsShowTheSoftwareCopyUntilTheySucceed) {
    const std::string output = playSceneAndCompare("--fail-3d-presents 6", 10, 4);
    EXPECT_NE(output.find("3D frames copied in software: 6"), std::string::npos) << output;
}

// In the "gpu" mode a frame whose present fails is drawn into the window
// from its copy before the list, the same picture; the copy is made for the
// failed presents alone (four of them in eight frames).
TEST(Context3DSceneFrames, TheGpuModeShowsTheCopyOfEachFrameWhosePresentFailed) {
    const std::string output = playSceneAndCompare("--fail-3d-presents 4", 8, 3, "gpu");
    EXPECT_NE(output.find("3D frames copied in software: 4\n"), std::string::npos) << output;
}

// ---- Textures

constexpr int32_t kTexturesSide = 64;

// The four textured quadrants of Textures.ql in plain GLES2, top row first.
Picture referenceTextures() {
    Picture out;
    std::string error;
    auto gl = GlContext::createHeadless(&error);
    EXPECT_NE(gl, nullptr) << error;
    if (!gl || !gl->makeCurrent()) return out;
    GlContext& g = *gl;
    using namespace hostgl;
    auto compile = [&](uint32_t kind, const char* text) {
        const uint32_t shader = g.CreateShader(kind);
        g.ShaderSource(shader, 1, &text, nullptr);
        g.CompileShader(shader);
        return shader;
    };
    // flip: the clip space's top goes to the framebuffer's first row, as
    // the 3D API draws into a texture.
    const char* vs =
        "attribute vec4 position; attribute vec4 value; uniform float flip; varying vec4 v;\n"
        "void main() { v = value; gl_Position = vec4(position.x, flip * position.y, -1.0, 1.0); }";
    auto link = [&](const char* fs) {
        const uint32_t program = g.CreateProgram();
        const uint32_t a = compile(kVertexShader, vs), b = compile(kFragmentShader, fs);
        g.AttachShader(program, a);
        g.AttachShader(program, b);
        g.BindAttribLocation(program, 0, "position");
        g.BindAttribLocation(program, 1, "value");
        g.LinkProgram(program);
        g.DeleteShader(a);
        g.DeleteShader(b);
        return program;
    };
    const uint32_t colourProgram =
        link("precision highp float; varying vec4 v; void main() { gl_FragColor = vec4(v.xyz, 1.0); }");
    const uint32_t flatProgram = link("precision highp float; varying vec4 v; uniform sampler2D s;\n"
                                      "void main() { gl_FragColor = texture2D(s, v.xy); }");
    const uint32_t cubeProgram = link("precision highp float; varying vec4 v; uniform samplerCube s;\n"
                                      "void main() { gl_FragColor = textureCube(s, v.xyz); }");
    auto rgba = [](uint8_t b, uint8_t gr, uint8_t r) { return std::array<uint8_t, 4>{r, gr, b, 255}; };
    auto solid = [&](int32_t side, uint8_t b, uint8_t gr, uint8_t r) {
        std::vector<uint8_t> texels;
        for (int32_t i = 0; i < side * side; i++) {
            const auto p = rgba(b, gr, r);
            texels.insert(texels.end(), p.begin(), p.end());
        }
        return texels;
    };
    auto parameters = [&](uint32_t target, int32_t minFilter, int32_t magFilter, int32_t wrap) {
        g.TexParameteri(target, kTextureMinFilter, minFilter);
        g.TexParameteri(target, kTextureMagFilter, magFilter);
        g.TexParameteri(target, kTextureWrapS, wrap);
        g.TexParameteri(target, kTextureWrapT, wrap);
    };
    uint32_t textures[5] = {};
    g.GenTextures(5, textures);
    // The mip-mapped checker.
    g.BindTexture(kTexture2D, textures[0]);
    std::vector<uint8_t> checker;
    for (int32_t i = 0; i < 64; i++) {
        const bool yellow = ((i % 8) + i / 8) % 2 == 1;
        const auto p = rgba(0, yellow ? 255 : 0, 255);
        checker.insert(checker.end(), p.begin(), p.end());
    }
    const std::vector<uint8_t> levels[4] = {checker, solid(4, 0, 255, 0), solid(2, 255, 0, 0),
                                            solid(1, 255, 255, 255)};
    for (int32_t level = 0; level < 4; level++)
        g.TexImage2D(kTexture2D, level, int32_t(kRGBA), 8 >> level, 8 >> level, 0, kRGBA, kUnsignedByte,
                     levels[level].data());
    parameters(kTexture2D, int32_t(kLinearMipmapLinear), int32_t(kLinear), int32_t(kRepeat));
    // The cube: side s is GL's face s from the positive x.
    g.BindTexture(kTextureCubeMap, textures[1]);
    const uint8_t sides[6][3] = {{0, 0, 255},   {0, 255, 0},   {255, 0, 0},
                                 {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    for (uint32_t side = 0; side < 6; side++)
        for (int32_t level = 0; level < 3; level++) {
            const auto texels = solid(4 >> level, sides[side][0], sides[side][1], sides[side][2]);
            g.TexImage2D(kTextureCubeMapPositiveX + side, level, int32_t(kRGBA), 4 >> level, 4 >> level, 0,
                         kRGBA, kUnsignedByte, texels.data());
        }
    parameters(kTextureCubeMap, int32_t(kLinear), int32_t(kLinear), int32_t(kClampToEdge));
    // The rectangle.
    g.BindTexture(kTexture2D, textures[2]);
    std::vector<uint8_t> rect;
    for (int32_t y = 0; y < 5; y++)
        for (int32_t x = 0; x < 3; x++) {
            const auto p = rgba(200, uint8_t(y * 50), uint8_t(x * 80));
            rect.insert(rect.end(), p.begin(), p.end());
        }
    g.TexImage2D(kTexture2D, 0, int32_t(kRGBA), 3, 5, 0, kRGBA, kUnsignedByte, rect.data());
    parameters(kTexture2D, int32_t(kNearest), int32_t(kNearest), int32_t(kClampToEdge));
    // The target, drawn into: cleared, then the triangle.
    g.BindTexture(kTexture2D, textures[3]);
    g.TexImage2D(kTexture2D, 0, int32_t(kRGBA), 8, 8, 0, kRGBA, kUnsignedByte, nullptr);
    parameters(kTexture2D, int32_t(kLinear), int32_t(kLinear), int32_t(kClampToEdge));
    uint32_t framebuffers[2] = {};
    g.GenFramebuffers(2, framebuffers);
    g.BindFramebuffer(kFramebuffer, framebuffers[0]);
    g.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, textures[3], 0);
    g.Viewport(0, 0, 8, 8);
    g.ClearColor(0.2f, 0.6f, 0.4f, 1);
    g.Clear(kColorBufferBit);
    g.EnableVertexAttribArray(0);
    g.EnableVertexAttribArray(1);
    const float triangle[15] = {-1, -1, 1, 0, 0, 1, -1, 1, 1, 0, 0, 1, 0, 0, 1};
    g.UseProgram(colourProgram);
    g.Uniform1f(g.GetUniformLocation(colourProgram, "flip"), -1.0f);
    g.VertexAttribPointer(0, 2, kFloat, 0, 20, triangle);
    g.VertexAttribPointer(1, 3, kFloat, 0, 20, triangle + 2);
    g.DrawArrays(kTriangles, 0, 3);
    // The frame.
    g.BindTexture(kTexture2D, textures[4]);
    g.TexImage2D(kTexture2D, 0, int32_t(kRGBA), kTexturesSide, kTexturesSide, 0, kRGBA, kUnsignedByte,
                 nullptr);
    g.BindFramebuffer(kFramebuffer, framebuffers[1]);
    g.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, textures[4], 0);
    g.Viewport(0, 0, kTexturesSide, kTexturesSide);
    g.ClearColor(0, 0, 0, 1);
    g.Clear(kColorBufferBit);
    struct Quad {
        float x0, y0, x1, y1;
        float coords[12];
        uint32_t program, target, texture;
    };
    const Quad quads[4] = {
        {-1, 0, 0, 1, {0, 0, 0, 16, 0, 0, 0, 16, 0, 16, 16, 0}, flatProgram, kTexture2D, textures[0]},
        {0,
         0,
         1,
         1,
         {-1.5f, 1.5f, 1, 1.5f, 1.5f, 1, -1.5f, -1.5f, 1, 1.5f, -1.5f, 1},
         cubeProgram,
         kTextureCubeMap,
         textures[1]},
        {-1, -1, 0, 0, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, flatProgram, kTexture2D, textures[2]},
        {0, -1, 1, 0, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, flatProgram, kTexture2D, textures[3]},
    };
    const uint16_t quadIndices[6] = {0, 1, 2, 2, 1, 3};
    for (const Quad& q : quads) {
        // Top left, top right, bottom left, bottom right.
        const float corners[8] = {q.x0, q.y1, q.x1, q.y1, q.x0, q.y0, q.x1, q.y0};
        float vertices[20];
        for (int32_t i = 0; i < 4; i++) {
            vertices[i * 5] = corners[i * 2];
            vertices[i * 5 + 1] = corners[i * 2 + 1];
            for (int32_t k = 0; k < 3; k++) vertices[i * 5 + 2 + k] = q.coords[i * 3 + k];
        }
        g.UseProgram(q.program);
        g.Uniform1f(g.GetUniformLocation(q.program, "flip"), 1.0f);
        g.Uniform1i(g.GetUniformLocation(q.program, "s"), 0);
        g.BindTexture(q.target, q.texture);
        g.VertexAttribPointer(0, 2, kFloat, 0, 20, vertices);
        g.VertexAttribPointer(1, 3, kFloat, 0, 20, vertices + 2);
        g.DrawElements(kTriangles, 6, kUnsignedShort, quadIndices);
    }
    std::vector<uint8_t> pixels(size_t(kTexturesSide) * kTexturesSide * 4);
    g.ReadPixels(0, 0, kTexturesSide, kTexturesSide, kRGBA, kUnsignedByte, pixels.data());
    out.width = out.height = kTexturesSide;
    out.rgb.resize(size_t(kTexturesSide) * kTexturesSide);
    for (int32_t y = 0; y < kTexturesSide; ++y)
        for (int32_t x = 0; x < kTexturesSide; ++x) {
            const uint8_t* p = &pixels[(size_t(kTexturesSide - 1 - y) * kTexturesSide + size_t(x)) * 4];
            out.at(x, y) = {p[0], p[1], p[2]};
        }
    g.DeleteTextures(5, textures);
    g.DeleteFramebuffers(2, framebuffers);
    for (uint32_t program : {colourProgram, flatProgram, cubeProgram}) g.DeleteProgram(program);
    return out;
}

TEST(Context3DSceneFrames, TexturedQuadrantsEqualThePlainGLES2Drawing) {
    char name[] = "/tmp/nimbra-textures3d-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::filesystem::path work = name;
    const std::string folder = (work / "frames").string();
    const std::string output = run(std::string(NIMBRA_QLPLAY) + " --cache " + NIMBRA_QLPLAY_CACHE +
                                   " --unoptimized --frames 6 --size 64x64 --render-mode direct --png " +
                                   folder + " " + NIMBRA_TEXTURES3D_CONTENT + " 2>&1");
    ASSERT_NE(output.find("frame 3 drawn"), std::string::npos) << output;
    Picture expected = referenceTextures();
    ASSERT_EQ(expected.width, kTexturesSide);
    // The quadrants show what they sample: the checker's third level is
    // blue, the cube's positive z side magenta, the rectangle's first texel
    // (0, 0, 200), the target's corner its clear colour.
    EXPECT_EQ(expected.at(16, 16), (std::array<int32_t, 3>{0, 0, 255}));
    EXPECT_EQ(expected.at(48, 16), (std::array<int32_t, 3>{255, 0, 255}));
    EXPECT_EQ(expected.at(2, 34), (std::array<int32_t, 3>{0, 0, 200}));
    EXPECT_EQ(expected.at(33, 33), (std::array<int32_t, 3>{51, 153, 102}));
    for (int32_t frame = 4; frame <= 6; ++frame) {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%04d.png", frame);
        Picture shown;
        ASSERT_TRUE(readPng((std::filesystem::path(folder) / file).string(), shown)) << file;
        ASSERT_EQ(shown.width, kTexturesSide);
        const auto [off, worst] = differenceOf(shown, expected);
        std::printf("%s: %d of %d pixels off by more than 2, largest difference %d\n", file, off,
                    kTexturesSide * kTexturesSide, worst);
        EXPECT_LE(off, kTexturesSide * kTexturesSide * 5 / 1000) << file;
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
}

// ---- A compressed texture from a container, uploaded on its own thread

TEST(Context3DSceneFrames, AsynchronousCompressedUploadEqualsThePlainGLES2Drawing) {
    // The container's first level: its DXT1 section follows the 10-byte
    // short header and its 3-byte length.
    const std::string container = std::string(NIMBRA_CONTENT_DIR) + "/qtf_coded2_twin.qtf";
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(container.c_str(), "rb")) {
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    ASSERT_GT(bytes.size(), 13u);
    ASSERT_EQ(bytes[6], 3); // raw block families
    const size_t dxtLength = size_t(bytes[10]) << 16 | size_t(bytes[11]) << 8 | bytes[12];
    ASSERT_EQ(dxtLength, 8u * 8 * 8); // 32 x 32: 8 x 8 blocks
    ASSERT_GE(bytes.size(), 13 + dxtLength);
    std::string error;
    auto gl = GlContext::createHeadless(&error);
    ASSERT_NE(gl, nullptr) << error;
    ASSERT_TRUE(gl->makeCurrent());
    const std::vector<uint8_t> expected =
        player::testing::decodedByGL(*gl, 0x83F0, 32, 32, bytes.data() + 13, dxtLength);

    char name[] = "/tmp/nimbra-async3d-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::filesystem::path work = name;
    const std::string folder = (work / "frames").string();
    const std::string output =
        run(std::string(NIMBRA_QLPLAY) + " --cache " + NIMBRA_QLPLAY_CACHE +
            " --unoptimized --real-clock --frames 30 --size 32x32 --render-mode direct --png " + folder +
            " --data Container=" + container + " " + NIMBRA_CONTENT_DIR +
            "/context3d_scene/AsyncCompressed.ql 2>&1");
    // "textureReady" comes on a frame after the call; the last frame shows
    // the texture.
    const size_t at = output.find("ready at frame ");
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_GE(std::atoi(output.c_str() + at + 15), 1) << output;
    Picture shown;
    ASSERT_TRUE(readPng((std::filesystem::path(folder) / "frame-0030.png").string(), shown)) << output;
    ASSERT_EQ(shown.width, 32);
    int32_t off = 0, distinct = 0;
    std::vector<uint32_t> seen;
    for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 32; x++) {
            const uint8_t* e = &expected[(size_t(y) * 32 + x) * 4];
            const auto& p = shown.at(x, y);
            off += p[0] != e[0] || p[1] != e[1] || p[2] != e[2];
            const uint32_t v = uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
            if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v), distinct++;
        }
    std::printf("frame 30: %d of 1024 pixels off the plain GLES2 drawing of the blocks (%d colours)\n", off,
                distinct);
    EXPECT_EQ(off, 0);
    // Random blocks: the comparison is over many colours.
    EXPECT_GT(distinct, 100);
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
}

} // namespace
} // namespace player::scene3dtest
