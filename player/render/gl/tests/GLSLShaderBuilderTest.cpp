// The GLSL program builder on Mesa: a textured quad of the 2D renderer's
// kind written through the builder draws what numpy works out for it, the
// same program given as complete sources builds the same, a stage that does
// not compile gives no program and a log line, and the stages' states and
// the bindings behave as the build reads them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "gc/Platform.h"
#include "host/gl/GlConstants.h"
#include "player/render/gl/program/GLSLShaderBuilder.h"
#include "player/render/gl/tests/GlProgramTestSupport.h"

namespace player {
namespace {

using programtest::countCalls;
using programtest::makeContext;
using programtest::validGlslEs100;

// The textured quad with a full colour transform of a premultiplied source,
// in the pieces the 2D renderer writes it from.
const char kQuadVertexDeclarations[] =
    "precision mediump float;\nattribute vec2 a_position;\nuniform vec4 u_viewTransform;\n"
    "uniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\nuniform mat4 u_textureMatrix;\n"
    "varying vec2 v_texCoord;\nuniform float u_screenDepth;\n";
const char kQuadVertexBody[] =
    "vec4 object_pos = vec4(vec3(a_position,0.0),1.0);\nv_texCoord = (u_textureMatrix * object_pos).xy;\n"
    "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + object_pos.yx*u_modelTransform.zy, "
    "0)+u_modelOffset.xyz,1.0);\n"
    "gl_Position = vec4(vec3(u_viewTransform.xy*world_pos.xy+u_viewTransform.zw,u_screenDepth),1.0);\n";
const char kQuadFragmentDeclarations[] =
    "precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\n";
const char kColorTransformDeclarations[] = "uniform vec4 u_ct_scale;\nuniform vec4 u_ct_bias;\n";
const char kQuadFragmentSample[] = "vec4 cur_color = texture2D(u_texture, v_texCoord );\n";
const char kColorTransformBody[] =
    "if ( cur_color.a!=0.0 ) {\n  cur_color.rgb *= 1.0/cur_color.a;\n"
    "  cur_color = clamp( ((cur_color * u_ct_scale) + u_ct_bias), 0.0, 1.0 );\n}\n";
const char kPremultiply[] = "cur_color.rgb *= cur_color.a;\n";
const char kFragmentEnd[] = "gl_FragColor = cur_color;\n";

constexpr int kWidth = 32, kHeight = 32, kTexture = 4;
// The quad's lower left corner and size in pixels.
constexpr float kQuadX = 4, kQuadY = 8, kQuadW = 24, kQuadH = 16;
constexpr float kScale[4] = {0.5f, 1.0f, 0.75f, 1.0f};
constexpr float kBias[4] = {0.25f, 0.0f, 0.0f, 0.0f};
// The sampler's unit: not 0, so an unset sampler would read nothing.
constexpr uint32_t kUnit = 1;

void writeQuadProgram(GLSLShaderBuilder& builder) {
    builder.reset();
    builder.addDeclaration(0, kQuadVertexDeclarations);
    builder.addStatement(0, kQuadVertexBody);
    builder.bindAttribute(0, "a_position");
    builder.addDeclaration(1, kQuadFragmentDeclarations);
    builder.addDeclaration(1, kColorTransformDeclarations);
    builder.addStatement(1, kQuadFragmentSample);
    builder.addStatement(1, kColorTransformBody);
    builder.addStatement(1, kPremultiply);
    builder.addStatement(1, kFragmentEnd);
    builder.bindSampler(kUnit, "u_texture");
}

// A 32 × 32 framebuffer with a 4 × 4 texture on unit 1 and a unit quad in
// a vertex buffer; draws with a built program and reads the frame back.
class QuadFrame {
public:
    explicit QuadFrame(hostgl::GlContext& gl) : gl_(gl) {
        gl.GenRenderbuffers(1, &renderbuffer_);
        gl.BindRenderbuffer(hostgl::kRenderbuffer, renderbuffer_);
        gl.RenderbufferStorage(hostgl::kRenderbuffer, hostgl::kRGBA8, kWidth, kHeight);
        gl.GenFramebuffers(1, &framebuffer_);
        gl.BindFramebuffer(hostgl::kFramebuffer, framebuffer_);
        gl.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kRenderbuffer,
                                   renderbuffer_);
        // Premultiplied texels, some translucent, one transparent.
        for (int i = 0; i < kTexture * kTexture; ++i) {
            const uint8_t a = i == 5 ? 0 : i % 3 == 0 ? 128 : 255;
            const auto premultiply = [a](int c) { return uint8_t(c * a / 255); };
            texels.insert(texels.end(), {premultiply((i * 53) % 256), premultiply((i * 97 + 40) % 256),
                                         premultiply((i * 31 + 200) % 256), a});
        }
        gl.GenTextures(1, &texture_);
        gl.ActiveTexture(hostgl::kTexture0 + kUnit);
        gl.BindTexture(hostgl::kTexture2D, texture_);
        gl.TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), kTexture, kTexture, 0, hostgl::kRGBA,
                      hostgl::kUnsignedByte, texels.data());
        for (uint32_t p : {hostgl::kTextureMinFilter, hostgl::kTextureMagFilter})
            gl.TexParameteri(hostgl::kTexture2D, p, int32_t(hostgl::kNearest));
        for (uint32_t p : {hostgl::kTextureWrapS, hostgl::kTextureWrapT})
            gl.TexParameteri(hostgl::kTexture2D, p, int32_t(hostgl::kClampToEdge));
        gl.ActiveTexture(hostgl::kTexture0);
        const float square[] = {0, 0, 1, 0, 0, 1, 1, 1};
        gl.GenBuffers(1, &buffer_);
        gl.BindBuffer(hostgl::kArrayBuffer, buffer_);
        gl.BufferData(hostgl::kArrayBuffer, sizeof square, square, 0x88E4 /* static draw */);
    }
    ~QuadFrame() {
        gl_.DeleteBuffers(1, &buffer_);
        gl_.DeleteTextures(1, &texture_);
        gl_.DeleteFramebuffers(1, &framebuffer_);
        gl_.DeleteRenderbuffers(1, &renderbuffer_);
    }

    std::vector<uint8_t> draw(GLProgram& program) {
        gl_.BindFramebuffer(hostgl::kFramebuffer, framebuffer_);
        gl_.Viewport(0, 0, kWidth, kHeight);
        gl_.ClearColor(0, 0, 0, 0);
        gl_.Clear(hostgl::kColorBufferBit);
        program.use();
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EXPECT_EQ(program.setUniform4fv("u_viewTransform",
                                        std::vector<float>{2.0f / kWidth, 2.0f / kHeight, -1, -1}.data(), 1),
                  1);
        EXPECT_EQ(
            program.setUniform4fv("u_modelTransform", std::vector<float>{kQuadW, 0, 0, kQuadH}.data(), 1), 1);
        EXPECT_EQ(program.setUniform4fv("u_modelOffset", std::vector<float>{kQuadX, kQuadY, 0, 0}.data(), 1),
                  1);
        EXPECT_EQ(program.setUniformMatrix4("u_textureMatrix", identity, 1), 1);
        EXPECT_EQ(program.setUniform1f("u_screenDepth", 0), 1);
        EXPECT_EQ(program.setUniform4fv("u_ct_scale", kScale, 1), 1);
        EXPECT_EQ(program.setUniform4fv("u_ct_bias", kBias, 1), 1);
        gl_.BindBuffer(hostgl::kArrayBuffer, buffer_);
        gl_.EnableVertexAttribArray(0);
        gl_.VertexAttribPointer(0, 2, hostgl::kFloat, 0, 0, nullptr);
        gl_.DrawArrays(hostgl::kTriangleStrip, 0, 4);
        gl_.DisableVertexAttribArray(0);
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        gl_.ReadPixels(0, 0, kWidth, kHeight, hostgl::kRGBA, hostgl::kUnsignedByte, pixels.data());
        EXPECT_EQ(gl_.GetError(), hostgl::kNoError);
        return pixels;
    }

    std::vector<uint8_t> texels;

private:
    hostgl::GlContext& gl_;
    uint32_t renderbuffer_ = 0, framebuffer_ = 0, texture_ = 0, buffer_ = 0;
};

// numpy's picture of the quad, bottom row first.
std::vector<uint8_t> referenceQuad(const std::vector<uint8_t>& texels) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nimbra-quad-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string texture = (dir / "texture.rgba").string(), job = (dir / "job.json").string(),
                      out = (dir / "expected.rgba").string();
    std::ofstream(texture, std::ios::binary)
        .write(reinterpret_cast<const char*>(texels.data()), texels.size());
    auto list = [](const float* v) {
        return "[" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
               std::to_string(v[3]) + "]";
    };
    std::ofstream(job) << "{\"width\":" << kWidth << ",\"height\":" << kHeight << ",\"texture\":\"" << texture
                       << "\",\"textureWidth\":" << kTexture << ",\"textureHeight\":" << kTexture
                       << ",\"quad\":[" << kQuadX << "," << kQuadY << "," << kQuadW << "," << kQuadH
                       << "],\"scale\":" << list(kScale) << ",\"bias\":" << list(kBias)
                       << ",\"clear\":[0,0,0,0]}";
    const std::string command =
        "'" + nimbra::test::python3() + "' '" NIMBRA_QUAD_REFERENCE "' '" + job + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(dir);
    return expected;
}

// Log lines the runtime writes while a test watches.
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}
void recordLogLine(const char* text) {
    loggedLines().emplace_back(text);
}

class LogWatch {
public:
    LogWatch() : saved_(HXgc::getLogHook()) {
        loggedLines().clear();
        HXgc::setLogHook(recordLogLine);
    }
    ~LogWatch() { HXgc::setLogHook(saved_); }

private:
    HXgc::LogHook saved_;
};

TEST(GLSLShaderBuilder, ATexturedQuadWrittenInPiecesDrawsWhatNumpyWorksOut) {
    NIMBRA_REQUIRE_PEER(nimbra::test::pythonModulesPresent("numpy"), "numpy (python3-numpy)");
    hostgl::GlCallRecorder recorder;
    auto gl = makeContext(&recorder);
    ASSERT_NE(gl, nullptr);
    QuadFrame frame(*gl);
    GLSLShaderBuilder builder(*gl);
    writeQuadProgram(builder);
    EXPECT_EQ(builder.part(0).state, GLSLShaderBuilder::kWritten);
    EXPECT_EQ(builder.part(1).state, GLSLShaderBuilder::kWritten);
    recorder.clear();
    std::unique_ptr<GLProgram> program = builder.buildGLProgram();
    ASSERT_NE(program, nullptr);
    // Linked, made current, then the sampler set to its unit.
    const int64_t link = recorder.find("glLinkProgram"), use = recorder.find("glUseProgram"),
                  unit = recorder.find("glUniform1i");
    ASSERT_GE(link, 0);
    EXPECT_GT(use, link);
    EXPECT_GT(unit, use);
    EXPECT_EQ(recorder.calls()[size_t(unit)].arguments,
              std::to_string(gl->GetUniformLocation(program->program(), "u_texture")) + ", 1");
    EXPECT_EQ(recorder.calls()[size_t(recorder.find("glBindAttribLocation"))].arguments,
              std::to_string(program->program()) + ", 0, \"a_position\"");
    // The build took the bindings; the texts stay until reset.
    EXPECT_EQ(builder.attributeBindings().size(), 0u);
    EXPECT_EQ(builder.samplerBindings().size(), 0u);
    EXPECT_GT(builder.part(1).statements.length(), 0u);

    const std::string vertex(program->vertexSource().text()), fragment(program->fragmentSource().text());
    EXPECT_EQ(vertex, std::string(kQuadVertexDeclarations) + "void main() {\n" + kQuadVertexBody + "}");
    EXPECT_EQ(program->vertexSource().length(), vertex.size() + 1);
    EXPECT_TRUE(validGlslEs100(vertex, "vert"));
    EXPECT_TRUE(validGlslEs100(fragment, "frag"));

    const std::vector<uint8_t> drawn = frame.draw(*program);
    const std::vector<uint8_t> expected = referenceQuad(frame.texels);
    ASSERT_EQ(expected.size(), drawn.size());
    int differing = 0, covered = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (std::abs(int(drawn[i]) - int(expected[i])) > 1 && differing++ < 8)
            ADD_FAILURE() << "byte " << i << " (pixel " << i / 4 % kWidth << "," << i / 4 / kWidth
                          << ") drew " << int(drawn[i]) << ", numpy " << int(expected[i]);
        covered += i % 4 == 3 && expected[i] != 0;
    }
    EXPECT_EQ(differing, 0);
    // The quad covered its 24 × 16 pixels less the transparent texel's 6 × 4.
    EXPECT_EQ(covered, 24 * 16 - 6 * 4);

    // The same texts given as complete sources build the same program.
    builder.reset();
    EXPECT_TRUE(builder.setCompleteSource(0, vertex.c_str()));
    EXPECT_TRUE(builder.setCompleteSource(1, fragment.c_str()));
    EXPECT_FALSE(builder.setCompleteSource(2, fragment.c_str()));
    EXPECT_EQ(builder.part(0).state, GLSLShaderBuilder::kComplete);
    builder.bindAttribute(0, "a_position");
    builder.bindSampler(kUnit, "u_texture");
    std::unique_ptr<GLProgram> complete = builder.buildGLProgram();
    ASSERT_NE(complete, nullptr);
    EXPECT_STREQ(complete->vertexSource().text(), vertex.c_str());
    EXPECT_STREQ(complete->fragmentSource().text(), fragment.c_str());
    EXPECT_EQ(frame.draw(*complete), drawn);
}

TEST(GLSLShaderBuilder, AStageThatDoesNotCompileGivesNoProgramAndALogLineNamingIt) {
    hostgl::GlCallRecorder recorder;
    auto gl = makeContext(&recorder);
    ASSERT_NE(gl, nullptr);
    struct Case {
        int stage;
        const char* needle;
    };
    for (const Case& c :
         {Case{1, "fragment shader failed to compile"}, Case{0, "vertex shader failed to compile"}}) {
        SCOPED_TRACE(c.needle);
        GLSLShaderBuilder builder(*gl);
        writeQuadProgram(builder);
        builder.addStatement(c.stage, "vec4 broken = ;\n");
        recorder.clear();
        LogWatch watch;
        EXPECT_EQ(builder.buildProgram(), nullptr);
        ASSERT_EQ(loggedLines().size(), 1u);
        EXPECT_NE(loggedLines()[0].find(c.needle), std::string::npos) << loggedLines()[0];
        EXPECT_EQ(loggedLines()[0].back(), '\n');
        // Whatever GL objects were made are gone again, and nothing was
        // made current.
        EXPECT_EQ(countCalls(recorder, "glDeleteShader"), countCalls(recorder, "glCreateShader"));
        EXPECT_EQ(countCalls(recorder, "glCreateProgram"), 0);
        EXPECT_EQ(countCalls(recorder, "glUseProgram"), 0);
        EXPECT_EQ(builder.samplerBindings().size(), 0u);
    }
    // Stages that compile but do not link (no fragment shader) fail as well.
    GLSLShaderBuilder builder(*gl);
    builder.addDeclaration(0, "attribute vec4 a_position;\n");
    builder.addStatement(0, "gl_Position = a_position;\n");
    LogWatch watch;
    EXPECT_EQ(builder.buildProgram(), nullptr);
    ASSERT_EQ(loggedLines().size(), 1u);
    EXPECT_NE(loggedLines()[0].find("failed to link"), std::string::npos) << loggedLines()[0];
}

// What the 3D API's translating builder does with this one: writes both
// stages as text and marks them translated.
class TranslatedBuilder : public GLSLShaderBuilder {
public:
    using GLSLShaderBuilder::GLSLShaderBuilder;
    void writeTranslated() {
        addDeclaration(0, "uniform highp float yflip;\nuniform highp vec4 vc0;\nuniform highp vec4 vc4;\n"
                          "attribute highp vec4 a0;\nhighp vec4 outpos;\n");
        addStatement(0, "outpos=vec4(a0 * vc0 + vc4);\n");
        addStatement(0, "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n");
        bindAttribute(0, "a0");
        addDeclaration(1, "uniform highp vec4 fc0;\nuniform highp vec4 fc1;\n");
        addStatement(1, "gl_FragColor=vec4(fc1);\n");
        mutablePart(0).state = kTranslated;
        mutablePart(1).state = kTranslated;
    }
};

TEST(GLSLShaderBuilder, TranslatedStagesBuildWithoutTheNameCacheAndWithTheirConstantTable) {
    hostgl::GlCallRecorder recorder;
    auto gl = makeContext(&recorder);
    ASSERT_NE(gl, nullptr);
    TranslatedBuilder builder(*gl);
    builder.writeTranslated();
    std::unique_ptr<GLProgram> program = builder.buildGLProgram();
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(validGlslEs100(program->vertexSource().text(), "vert"));
    EXPECT_TRUE(validGlslEs100(program->fragmentSource().text(), "frag"));
    EXPECT_FALSE(program->locationCaching());
    const int32_t* table = program->constantLocations();
    ASSERT_NE(table, nullptr);
    const uint32_t p = program->program();
    EXPECT_EQ(table[GLProgram::kConstantArrayEntry], -1);
    EXPECT_EQ(table[GLProgram::kHighestVertexEntry], 4);
    EXPECT_EQ(table[GLProgram::kVertexEntries + 4], gl->GetUniformLocation(p, "vc4"));
    EXPECT_EQ(table[GLProgram::kVertexEntries + 1], -1);
    // fc0 is declared but unused: the linker keeps only fc1.
    EXPECT_EQ(table[GLProgram::kHighestFragmentEntry], 1);
    EXPECT_EQ(table[GLProgram::kFragmentEntries], -1);
    EXPECT_EQ(table[GLProgram::kYflipEntry], gl->GetUniformLocation(p, "yflip"));
    // With caching off every set asks GL.
    recorder.clear();
    EXPECT_EQ(program->setUniform1f("yflip", -1), 1);
    EXPECT_EQ(program->setUniform1f("yflip", -1), 1);
    EXPECT_EQ(countCalls(recorder, "glGetUniformLocation"), 2);
    EXPECT_EQ(program->cachedLocations(), 0u);
}

TEST(GLSLShaderBuilder, StatesBindingsAndTheEmptyBuild) {
    hostgl::GlCallRecorder recorder;
    auto gl = makeContext(&recorder);
    ASSERT_NE(gl, nullptr);
    GLSLShaderBuilder builder(*gl);
    // Unknown stages are refused and change nothing.
    EXPECT_EQ(builder.addDeclaration(2, "x"), 0);
    EXPECT_EQ(builder.addStatement(-1, "x"), 0);
    EXPECT_EQ(builder.part(0).state, GLSLShaderBuilder::kEmpty);
    EXPECT_EQ(builder.addStatement(1, "gl_FragColor = vec4(1.0);\n"), 1);
    EXPECT_EQ(builder.part(1).state, GLSLShaderBuilder::kWritten);
    EXPECT_EQ(builder.part(1).statements.length(), std::strlen("gl_FragColor = vec4(1.0);\n"));
    // A complete source stays complete when more text is added.
    builder.setCompleteSource(0, "void main() {}\n");
    builder.addStatement(0, "// more\n");
    EXPECT_EQ(builder.part(0).state, GLSLShaderBuilder::kComplete);

    builder.addUniformBinding(0, 4, "vertex");
    builder.addUniformBinding(1, 5, "fragment");
    builder.addUniformBinding(2, 6, "ignored");
    EXPECT_EQ(builder.uniformBindings(0).size(), 1u);
    EXPECT_STREQ(builder.uniformBindings(1)[0].name, "fragment");
    builder.bindSampler(3, std::string(70, 's').c_str());
    EXPECT_EQ(std::string(builder.samplerBindings()[0].name), std::string(63, 's'));

    // begin resets the texts and states, not the bindings; nothing written
    // builds an empty program with no GL work.
    builder.begin();
    for (int i : {0, 1}) {
        EXPECT_EQ(builder.part(i).state, GLSLShaderBuilder::kEmpty);
        EXPECT_EQ(builder.part(i).declarations.length() + builder.part(i).statements.length(), 0u);
    }
    EXPECT_EQ(builder.uniformBindings(0).size(), 1u);
    recorder.clear();
    std::unique_ptr<GLProgram> empty = builder.buildGLProgram();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->program(), 0u);
    EXPECT_TRUE(recorder.calls().empty());
    // This builder translates no bytecode.
    const uint8_t bytes[8] = {};
    EXPECT_EQ(builder.translateProgram(0, bytes, sizeof bytes, nullptr), 0);
}

} // namespace
} // namespace player
