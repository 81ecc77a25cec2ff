// GL program objects on Mesa, watched through the call recorder: the
// pointer-keyed location cache and its limits, every setter with caching on
// and off, the constant-location table of translated programs, linking and
// destruction; and the buffers and binding lists the builder fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/gl/GlConstants.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/gl/program/ShaderTokenBuffer.h"
#include "player/render/gl/tests/GlProgramTestSupport.h"

namespace player {
namespace {

using programtest::countCalls;
using programtest::linkProgram;
using programtest::makeContext;
using programtest::validGlslEs100;

const char kPlainFragment[] = "precision mediump float;\nvoid main() {\n  gl_FragColor = vec4(1.0);\n}\n";

// One uniform of every setter's type, all used; "removed" is declared and
// left unused, so the linker drops it. u[] is read at a varying index, so
// all of its 70 elements stay.
const char kSetterVertex[] =
    "attribute vec4 a_position;\n"
    "uniform float f1;\nuniform vec2 f2;\nuniform vec3 f3;\nuniform vec4 f4;\n"
    "uniform mat3 m3;\nuniform mat4 m4;\nuniform int i1;\nuniform vec4 removed;\nuniform vec4 u[70];\n"
    "void main() {\n"
    "  vec4 p = m4 * a_position + vec4(m3 * a_position.xyz, f1) + vec4(f2, f3.xy) + f4;\n"
    "  gl_Position = p + u[int(a_position.w) + i1];\n"
    "}\n";

class GLProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        gl = makeContext(&recorder);
        ASSERT_NE(gl, nullptr);
        bool linked = false;
        program = linkProgram(*gl, kSetterVertex, kPlainFragment, &linked);
        ASSERT_TRUE(linked) << program->linkLog();
        // Uniforms are set on the current program.
        program->use();
        recorder.clear();
    }
    hostgl::GlCallRecorder recorder;
    std::unique_ptr<hostgl::GlContext> gl;
    std::unique_ptr<GLProgram> program;
};

TEST_F(GLProgramTest, ARemovedUniformAnswersZeroWithNoCallAndNoEntry) {
    const float v[4] = {1, 2, 3, 4};
    EXPECT_EQ(program->setUniform4fv("removed", v, 1), 0);
    EXPECT_EQ(program->setUniform4fv("removed", v, 1), 0);
    // Asked of GL each time, never set, never kept.
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"glGetUniformLocation", "glGetUniformLocation"}));
    EXPECT_EQ(program->cachedLocations(), 0u);
    EXPECT_EQ(program->hasUniform("removed"), 0);
    EXPECT_EQ(program->hasUniform("f4"), 1);
    // hasUniform keeps nothing either.
    EXPECT_EQ(program->cachedLocations(), 0u);
    EXPECT_TRUE(validGlslEs100(kSetterVertex, "vert"));
    EXPECT_TRUE(validGlslEs100(kPlainFragment, "frag"));
}

// Each setter: its GL call with the location found, one lookup for two
// sets with caching on, a lookup every time with it off.
TEST_F(GLProgramTest, EverySetterCallsGlOnceLocatedAndLooksUpPerCachingMode) {
    const float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Setter {
        const char* name;
        const char* call;
        int32_t (*set)(GLProgram&, const char*, const float*);
    };
    const Setter setters[] = {
        {"f1", "glUniform1fv",
         [](GLProgram& p, const char* n, const float* v) { return p.setUniform1fv(n, v, 1); }},
        {"f2", "glUniform2fv",
         [](GLProgram& p, const char* n, const float* v) { return p.setUniform2fv(n, v, 1); }},
        {"f3", "glUniform3fv",
         [](GLProgram& p, const char* n, const float* v) { return p.setUniform3fv(n, v, 1); }},
        {"f4", "glUniform4fv",
         [](GLProgram& p, const char* n, const float* v) { return p.setUniform4fv(n, v, 1); }},
        {"m3", "glUniformMatrix3fv",
         [](GLProgram& p, const char* n, const float* v) { return p.setUniformMatrix3(n, v, 1); }},
        {"m4", "glUniformMatrix4fv",
         [](GLProgram& p, const char* n, const float* v) { return p.setUniformMatrix4(n, v, 1); }},
        {"f1", "glUniform1f",
         [](GLProgram& p, const char* n, const float* v) { return p.setUniform1f(n, v[0]); }},
        {"f2", "glUniform2f",
         [](GLProgram& p, const char* n, const float* v) { return p.setUniform2f(n, v[0], v[1]); }},
        {"f3", "glUniform3f",
         [](GLProgram& p, const char* n, const float* v) { return p.setUniform3f(n, v[0], v[1], v[2]); }},
        {"i1", "glUniform1i", [](GLProgram& p, const char* n, const float*) { return p.setUniform1i(n, 0); }},
        {"f4", "glUniform4fv",
         [](GLProgram& p, const char* n, const float*) { return p.setUniformColor(n, 255, 0, 128, 255); }},
    };
    for (bool caching : {true, false}) {
        program->setLocationCaching(caching);
        for (const Setter& s : setters) {
            SCOPED_TRACE(std::string(s.call) + (caching ? " cached" : " uncached"));
            program->setLocationCaching(false); // start each with an empty cache
            program->setLocationCaching(caching);
            recorder.clear();
            EXPECT_EQ(s.set(*program, s.name, values), 1);
            EXPECT_EQ(s.set(*program, s.name, values), 1);
            EXPECT_EQ(countCalls(recorder, s.call), 2);
            EXPECT_EQ(countCalls(recorder, "glGetUniformLocation"), caching ? 1 : 2);
            EXPECT_EQ(program->cachedLocations(), caching ? 1u : 0u);
            const int32_t location = gl->GetUniformLocation(program->program(), s.name);
            const int64_t at = recorder.find(s.call);
            ASSERT_GE(at, 0);
            EXPECT_EQ(recorder.calls()[size_t(at)].arguments.substr(0, std::to_string(location).size() + 1),
                      std::to_string(location) + ",");
            EXPECT_EQ(gl->GetError(), hostgl::kNoError);
        }
    }
}

TEST_F(GLProgramTest, TheCacheHoldsSixtyFourPointersAndLooksUpTheRestEveryTime) {
    // 70 names in an order unlike their addresses' (the cache sorts by address).
    std::vector<std::unique_ptr<char[]>> names;
    for (int i = 0; i < 70; ++i) {
        const std::string text = "u[" + std::to_string((i * 37) % 70) + "]";
        names.emplace_back(new char[text.size() + 1]);
        std::memcpy(names.back().get(), text.c_str(), text.size() + 1);
    }
    const float v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 64; ++i) ASSERT_EQ(program->setUniform4fv(names[size_t(i)].get(), v, 1), 1) << i;
    EXPECT_EQ(program->cachedLocations(), 64u);
    // Found again through the same pointers with no lookup, each at its own
    // location.
    recorder.clear();
    for (int i = 63; i >= 0; --i) EXPECT_EQ(program->setUniform4fv(names[size_t(i)].get(), v, 1), 1);
    EXPECT_EQ(countCalls(recorder, "glGetUniformLocation"), 0);
    for (int i = 0; i < 64; ++i) {
        const int32_t expected = gl->GetUniformLocation(program->program(), names[size_t(i)].get());
        EXPECT_EQ(program->locationOf(names[size_t(i)].get()), expected) << names[size_t(i)].get();
    }
    // The 65th works, looked up on every call.
    recorder.clear();
    EXPECT_EQ(program->setUniform4fv(names[64].get(), v, 1), 1);
    EXPECT_EQ(program->setUniform4fv(names[64].get(), v, 1), 1);
    EXPECT_EQ(countCalls(recorder, "glGetUniformLocation"), 2);
    EXPECT_EQ(countCalls(recorder, "glUniform4fv"), 2);
    EXPECT_EQ(program->cachedLocations(), 64u);
}

TEST_F(GLProgramTest, TwoPointersToEqualTextTakeTwoEntries) {
    char first[] = "f4";
    char second[] = "f4";
    const float v[4] = {0, 0, 0, 0};
    EXPECT_EQ(program->setUniform4fv(first, v, 1), 1);
    EXPECT_EQ(program->setUniform4fv(second, v, 1), 1);
    EXPECT_EQ(program->cachedLocations(), 2u);
    EXPECT_EQ(countCalls(recorder, "glGetUniformLocation"), 2);
    EXPECT_EQ(program->locationOf(first), program->locationOf(second));
}

// Translated programs: the table of constant locations.
TEST(GLProgramConstants, TheTableComesFromTheElementsOrFromTheNumberedUniforms) {
    hostgl::GlCallRecorder recorder;
    auto gl = makeContext(&recorder);
    ASSERT_NE(gl, nullptr);
    // vc0 … vc127 declared, vc0, vc3 and vc9 used; fc2 and fc5 used.
    std::string numbered = "uniform highp float yflip;\nattribute vec4 a0;\n";
    for (int i = 0; i < 128; ++i) numbered += "uniform highp vec4 vc" + std::to_string(i) + ";\n";
    numbered += "void main() {\n  gl_Position = a0 * vc0 + vc3 + vc9 * yflip;\n}\n";
    std::string fragment = "precision mediump float;\n";
    for (int i = 0; i < 28; ++i) fragment += "uniform highp vec4 fc" + std::to_string(i) + ";\n";
    fragment += "void main() {\n  gl_FragColor = fc2 + fc5;\n}\n";
    // The array form: elements read at a varying index stay, all 128 of them.
    const std::string array =
        "uniform highp float yflip;\nuniform highp vec4 vcarrr[128];\nattribute vec4 a0;\n"
        "void main() {\n  gl_Position = vcarrr[int(a0.x)] * yflip;\n}\n";

    struct Case {
        const std::string* vertex;
        bool arrayForm;
        std::vector<int> located; // vertex constants with a location
        int highestVertex;
    };
    std::vector<int> all;
    for (int i = 0; i < 128; ++i) all.push_back(i);
    for (const Case& c : {Case{&numbered, false, {0, 3, 9}, 9}, Case{&array, true, all, 127}}) {
        SCOPED_TRACE(c.arrayForm ? "vcarrr" : "vc0..vc127");
        EXPECT_TRUE(validGlslEs100(*c.vertex, "vert"));
        bool linked = false;
        auto program = linkProgram(*gl, c.vertex->c_str(), fragment.c_str(), &linked);
        ASSERT_TRUE(linked) << program->linkLog();
        EXPECT_EQ(program->constantLocations(), nullptr);
        program->cacheConstantLocations();
        const int32_t* table = program->constantLocations();
        ASSERT_NE(table, nullptr);
        const uint32_t p = program->program();
        EXPECT_EQ(table[GLProgram::kConstantArrayEntry], gl->GetUniformLocation(p, "vcarrr"));
        EXPECT_EQ(table[GLProgram::kConstantArrayEntry] != -1, c.arrayForm);
        EXPECT_EQ(table[GLProgram::kHighestFragmentEntry], 5);
        for (int i = 0; i < 28; ++i) {
            const std::string name = "fc" + std::to_string(i);
            EXPECT_EQ(table[GLProgram::kFragmentEntries + i], gl->GetUniformLocation(p, name.c_str()))
                << name;
            EXPECT_EQ(table[GLProgram::kFragmentEntries + i] != -1, i == 2 || i == 5) << name;
        }
        EXPECT_EQ(table[GLProgram::kHighestVertexEntry], c.highestVertex);
        for (int i = 0; i < 128; ++i) {
            const std::string name =
                (c.arrayForm ? "vcarrr[" + std::to_string(i) + "]" : "vc" + std::to_string(i));
            const bool expected = std::find(c.located.begin(), c.located.end(), i) != c.located.end();
            EXPECT_EQ(table[GLProgram::kVertexEntries + i], gl->GetUniformLocation(p, name.c_str())) << name;
            EXPECT_EQ(table[GLProgram::kVertexEntries + i] != -1, expected) << name;
        }
        EXPECT_EQ(table[GLProgram::kYflipEntry], gl->GetUniformLocation(p, "yflip"));
        EXPECT_NE(table[GLProgram::kYflipEntry], -1);
        // The names built for the table stay out of the pointer-keyed cache.
        EXPECT_EQ(program->cachedLocations(), 0u);
    }
    EXPECT_TRUE(validGlslEs100(fragment, "frag"));
}

TEST(GLProgramLink, AVertexSourceAloneAttachesOneShaderAndAnswersTheLinkStatus) {
    hostgl::GlCallRecorder recorder;
    auto gl = makeContext(&recorder);
    ASSERT_NE(gl, nullptr);
    auto program = std::make_unique<GLProgram>(*gl);
    program->vertexSource().appendText(
        "attribute vec4 a_position;\nvoid main() {\n  gl_Position = a_position;\n}\n");
    // Trailing NULs are not part of the source.
    program->vertexSource().appendByte(0);
    program->vertexSource().appendByte(0);
    ShaderBindingList bindings;
    bindings.add(3, "a_position");
    bindings.add(1, "a_other");
    const bool linked = program->link(bindings);
    EXPECT_EQ(countCalls(recorder, "glCreateShader"), 1);
    EXPECT_EQ(recorder.calls()[size_t(recorder.find("glCreateShader"))].arguments, "0x8B31");
    EXPECT_EQ(countCalls(recorder, "glAttachShader"), 1);
    EXPECT_EQ(program->fragmentShader(), 0u);
    ASSERT_NE(program->vertexShader(), 0u);
    const int64_t source = recorder.find("glShaderSource");
    ASSERT_GE(source, 0);
    // Attribute bindings in list order, before the link.
    const int64_t bind = recorder.find("glBindAttribLocation");
    ASSERT_GE(bind, 0);
    EXPECT_EQ(recorder.calls()[size_t(bind)].arguments,
              std::to_string(program->program()) + ", 3, \"a_position\"");
    EXPECT_EQ(recorder.calls()[size_t(bind) + 1].arguments,
              std::to_string(program->program()) + ", 1, \"a_other\"");
    EXPECT_GT(recorder.find("glLinkProgram"), bind);
    int32_t status = -1;
    gl->GetProgramiv(program->program(), hostgl::kLinkStatus, &status);
    EXPECT_EQ(linked, status != 0);

    // Destruction detaches and deletes what exists, and only that.
    const uint32_t name = program->program(), vertex = program->vertexShader();
    recorder.clear();
    program.reset();
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string>{"glDetachShader", "glDeleteShader", "glDeleteProgram"}));
    EXPECT_EQ(recorder.calls()[0].arguments, std::to_string(name) + ", " + std::to_string(vertex));
}

TEST(GLProgramLink, NoSourceIsNothingToLinkAndACompileFailureFailsIt) {
    hostgl::GlCallRecorder recorder;
    auto gl = makeContext(&recorder);
    ASSERT_NE(gl, nullptr);
    GLProgram empty(*gl);
    EXPECT_TRUE(empty.link(ShaderBindingList()));
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(empty.setUniform1f("x", 1), 0);
    EXPECT_EQ(empty.hasUniform("x"), 0);

    bool linked = true;
    auto broken = linkProgram(*gl, "void main() {\n  gl_Position = vec4(;\n}\n", kPlainFragment, &linked);
    EXPECT_FALSE(linked);
    EXPECT_EQ(broken->linkFailure(), GLProgram::LinkFailure::VertexCompile);
    EXPECT_FALSE(broken->linkLog().empty());
    // Nothing half-built is left: no program, no shader.
    EXPECT_EQ(broken->program(), 0u);
    EXPECT_EQ(broken->vertexShader(), 0u);
    EXPECT_EQ(broken->fragmentShader(), 0u);
    EXPECT_EQ(countCalls(recorder, "glCreateProgram"), 0);
    EXPECT_EQ(countCalls(recorder, "glDeleteShader"), countCalls(recorder, "glCreateShader"));
}

TEST(ShaderTokenBuffer, GrowsToSixteenThenDoublingPastLengthPlusN) {
    struct Case {
        uint32_t capacity, length, n, grown;
    };
    const Case cases[] = {
        {0, 0, 1, 16},    {0, 0, 40, 40},  {16, 10, 5, 16},    {16, 10, 6, 32},
        {16, 16, 40, 56}, {32, 31, 1, 64}, {100, 90, 20, 200}, {100, 0, 99, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shaderBufferGrowth(c.capacity, c.length, c.n), c.grown)
            << c.capacity << " " << c.length << " " << c.n;

    ShaderTokenBuffer buffer;
    std::string expected;
    std::vector<uint32_t> capacities;
    // 110 bytes in all.
    for (int i = 0; i < 30; ++i) {
        const std::string piece = "t" + std::to_string(i) + ";";
        buffer.appendText(piece.c_str());
        expected += piece;
        if (capacities.empty() || capacities.back() != buffer.capacity())
            capacities.push_back(buffer.capacity());
    }
    EXPECT_EQ(std::string(buffer.text(), buffer.length()), expected);
    EXPECT_EQ(capacities, (std::vector<uint32_t>{16, 32, 64, 128}));
    buffer.clear();
    EXPECT_EQ(buffer.length(), 0u);
    EXPECT_EQ(buffer.capacity(), 128u);
}

TEST(ShaderBindingList, NamesKeepSixtyThreeCharactersAndTheListGrowsByTheRule) {
    ShaderBindingList list;
    const std::string seventy(70, 'n');
    list.add(7, (seventy.substr(0, 69) + "z").c_str());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value, 7u);
    EXPECT_EQ(std::string(list[0].name), std::string(63, 'n'));
    EXPECT_EQ(list[0].name[63], '\0');
    list.add(1, "a_position");
    EXPECT_STREQ(list[1].name, "a_position");
    list.add(2, nullptr);
    EXPECT_STREQ(list[2].name, "");
    EXPECT_EQ(list.capacity(), 16u);
    for (int i = 3; i < 17; ++i) list.add(uint32_t(i), "s");
    EXPECT_EQ(list.capacity(), 32u);
    EXPECT_STREQ(list[1].name, "a_position");
    list.clear();
    EXPECT_EQ(list.size(), 0u);
}

} // namespace
} // namespace player
