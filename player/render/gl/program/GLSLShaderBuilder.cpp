#include "player/render/gl/program/GLSLShaderBuilder.h"

#include <cstdio>
#include <string>

#include "gc/Platform.h"
#include "host/gl/GlContext.h"

namespace player {

namespace {

const char* glslBuilderFailureText(GLProgram::LinkFailure failure) {
    switch (failure) {
    case GLProgram::LinkFailure::VertexCompile:
        return "the vertex shader failed to compile";
    case GLProgram::LinkFailure::FragmentCompile:
        return "the fragment shader failed to compile";
    case GLProgram::LinkFailure::CreateProgram:
        return "GL made no program object";
    case GLProgram::LinkFailure::Link:
        return "the shaders failed to link";
    case GLProgram::LinkFailure::None:
        break;
    }
    return "the program failed";
}

} // namespace

GLSLShaderBuilder::GLSLShaderBuilder(hostgl::GlContext& gl) : gl_(gl) {}

void GLSLShaderBuilder::begin() {
    reset();
}

int32_t GLSLShaderBuilder::translateProgram(int32_t index, const uint8_t* bytes, uint32_t length,
                                            const ShaderUsageInfo* usage) {
    return translateProgramForDevice(index, bytes, length, usage, nullptr, nullptr, 0);
}

int32_t GLSLShaderBuilder::translateProgramForDevice(int32_t, const uint8_t*, uint32_t,
                                                     const ShaderUsageInfo*, const char*, const char*,
                                                     int32_t) {
    return 0;
}

void GLSLShaderBuilder::addUniformBinding(int32_t index, uint32_t value, const char* name) {
    if (index == kVertex)
        vertexUniforms_.add(value, name);
    else if (index == kFragment)
        fragmentUniforms_.add(value, name);
}

void GLSLShaderBuilder::bindAttribute(uint32_t location, const char* name) {
    attributes_.add(location, name);
}

void GLSLShaderBuilder::bindSampler(uint32_t unit, const char* name) {
    samplers_.add(unit, name);
}

int32_t GLSLShaderBuilder::append(int32_t index, const char* text, bool declaration) {
    if (!validIndex(index)) return 0;
    Part& p = parts_[index];
    (declaration ? p.declarations : p.statements).appendText(text);
    if (p.state == kEmpty) p.state = kWritten;
    return 1;
}

int32_t GLSLShaderBuilder::addDeclaration(int32_t index, const char* text) {
    return append(index, text, true);
}

int32_t GLSLShaderBuilder::addStatement(int32_t index, const char* text) {
    return append(index, text, false);
}

bool GLSLShaderBuilder::setCompleteSource(int32_t index, const char* text) {
    if (!validIndex(index)) return false;
    Part& p = parts_[index];
    p.declarations.clear();
    p.statements.clear();
    p.statements.appendText(text);
    p.state = kComplete;
    return true;
}

void GLSLShaderBuilder::reset() {
    for (Part& p : parts_) {
        p.declarations.clear();
        p.statements.clear();
        p.state = kEmpty;
    }
}

std::unique_ptr<GPUProgram> GLSLShaderBuilder::buildProgram() {
    return buildGLProgram();
}

std::unique_ptr<GLProgram> GLSLShaderBuilder::buildGLProgram() {
    auto program = std::make_unique<GLProgram>(gl_);
    bool translated = false;
    for (int32_t index : {kVertex, kFragment}) {
        const Part& p = parts_[index];
        ShaderTokenBuffer& source = index == kVertex ? program->vertexSource() : program->fragmentSource();
        switch (p.state) {
        case kTranslated:
            // Translated programs reach their constants through the
            // constant-location table, not the name cache.
            program->setLocationCaching(false);
            translated = true;
            [[fallthrough]];
        case kWritten:
            source.append(p.declarations.data(), p.declarations.length());
            source.appendText("void main() {\n");
            source.append(p.statements.data(), p.statements.length());
            source.appendText("}");
            source.appendByte(0);
            break;
        case kComplete:
            source.append(p.statements.data(), p.statements.length());
            source.appendByte(0);
            break;
        default:
            break;
        }
    }
    if (program->vertexSource().empty() && program->fragmentSource().empty()) return program;

    const bool linked = program->link(attributes_);
    if (linked) {
        program->use();
        for (uint32_t i = 0; i < samplers_.size(); ++i)
            program->setTransientUniform1i(samplers_[i].name, int32_t(samplers_[i].value));
    }
    attributes_.clear();
    samplers_.clear();
    if (!linked) {
        std::string line =
            std::string("GLSL program build: ") + glslBuilderFailureText(program->linkFailure());
        if (!program->linkLog().empty()) line += ": " + program->linkLog();
        if (line.back() != '\n') line += '\n';
        HXgc::platformWriteLog(line.c_str());
        return nullptr;
    }
    if (translated) program->cacheConstantLocations();
    return program;
}

} // namespace player
