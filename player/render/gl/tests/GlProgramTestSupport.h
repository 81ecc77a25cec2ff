// What the program tests share: a headless context with a recorder, a
// program linked from two texts, and the outside check of GLSL ES 1.00 text.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/gl/GlContext.h"
#include "player/render/gl/program/GLProgram.h"
#include "tests/support/peer/Peer.h"

namespace player::programtest {

inline std::unique_ptr<hostgl::GlContext> makeContext(hostgl::GlCallRecorder* recorder) {
    std::string error;
    auto gl = hostgl::GlContext::createHeadless(&error);
    EXPECT_NE(gl, nullptr) << error;
    if (gl) {
        EXPECT_TRUE(gl->makeCurrent());
        gl->setRecorder(recorder);
    }
    return gl;
}

// Either text may be null for a stage left out.
inline std::unique_ptr<GLProgram> linkProgram(hostgl::GlContext& gl, const char* vertex, const char* fragment,
                                              bool* linked = nullptr) {
    auto program = std::make_unique<GLProgram>(gl);
    if (vertex) {
        program->vertexSource().appendText(vertex);
        program->vertexSource().appendByte(0);
    }
    if (fragment) {
        program->fragmentSource().appendText(fragment);
        program->fragmentSource().appendByte(0);
    }
    const bool ok = program->link(ShaderBindingList());
    if (linked) *linked = ok;
    return program;
}

// How many recorded calls have this name.
inline int countCalls(const hostgl::GlCallRecorder& recorder, const std::string& name) {
    int n = 0;
    for (const hostgl::GlCall& c : recorder.calls()) n += c.name == name;
    return n;
}

// glslangValidator's verdict on text as a GLSL ES 1.00 shader of stage
// ("vert" or "frag"); the log when it refuses.
inline ::testing::AssertionResult validGlslEs100(const std::string& text, const char* stage) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nimbra-glsl-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (std::string("shader.") + stage)).string();
    std::ofstream(path) << "#version 100\n" << text;
    const std::string log = path + ".log";
    const int status = std::system(("glslangValidator '" + path + "' > '" + log + "' 2>&1").c_str());
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(dir);
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << stage << " refused:\n" << output << "\n" << text;
}

} // namespace player::programtest
