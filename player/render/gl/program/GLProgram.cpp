#include "player/render/gl/program/GLProgram.h"

#include <cstdio>
#include <functional>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"

namespace player {

namespace {

// The source's length without the NUL bytes that end it.
int32_t glProgramSourceLength(const ShaderTokenBuffer& source) {
    uint32_t n = source.length();
    while (n > 0 && source.data()[n - 1] == 0) --n;
    return int32_t(n);
}

bool glProgramPointerBefore(const void* a, const void* b) {
    return std::less<const void*>()(a, b);
}

} // namespace

GLProgram::GLProgram(hostgl::GlContext& gl) : gl_(gl) {}

GLProgram::~GLProgram() {
    deleteObjects();
}

void GLProgram::deleteObjects() {
    if (program_) {
        if (vertexShader_) gl_.DetachShader(program_, vertexShader_);
        if (fragmentShader_) gl_.DetachShader(program_, fragmentShader_);
    }
    if (vertexShader_) gl_.DeleteShader(vertexShader_);
    if (fragmentShader_) gl_.DeleteShader(fragmentShader_);
    if (program_) gl_.DeleteProgram(program_);
    vertexShader_ = fragmentShader_ = program_ = 0;
    cacheCount_ = 0;
}

int32_t GLProgram::locationOf(const char* name) {
    if (!program_ || !name) return -1;
    uint32_t low = 0, high = cacheCount_;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (cache_[mid].name == name) return cache_[mid].location;
        if (glProgramPointerBefore(cache_[mid].name, name))
            low = mid + 1;
        else
            high = mid;
    }
    const int32_t location = gl_.GetUniformLocation(program_, name);
    if (location >= 0 && !cachingDisabled_ && cacheCount_ < kCacheCapacity) {
        // low is the first entry whose pointer is not smaller.
        for (uint32_t i = cacheCount_; i > low; --i) cache_[i] = cache_[i - 1];
        cache_[low] = {name, location};
        ++cacheCount_;
    }
    return location;
}

int32_t GLProgram::setUniform1fv(const char* name, const float* values, int32_t count) {
    const int32_t location = locationOf(name);
    if (location < 0) return 0;
    gl_.Uniform1fv(location, count, values);
    return 1;
}

int32_t GLProgram::setUniform2fv(const char* name, const float* values, int32_t count) {
    const int32_t location = locationOf(name);
    if (location < 0) return 0;
    gl_.Uniform2fv(location, count, values);
    return 1;
}

int32_t GLProgram::setUniform3fv(const char* name, const float* values, int32_t count) {
    const int32_t location = locationOf(name);
    if (location < 0) return 0;
    gl_.Uniform3fv(location, count, values);
    return 1;
}

int32_t GLProgram::setUniform4fv(const char* name, const float* values, int32_t count) {
    const int32_t location = locationOf(name);
    if (location < 0) return 0;
    gl_.Uniform4fv(location, count, values);
    return 1;
}

int32_t GLProgram::hasUniform(const char* name) {
    return program_ && name && gl_.GetUniformLocation(program_, name) >= 0 ? 1 : 0;
}

int32_t GLProgram::setUniformMatrix3(const char* name, const float* values, int32_t count) {
    const int32_t location = locationOf(name);
    if (location < 0) return 0;
    gl_.UniformMatrix3fv(location, count, 0, values);
    return 1;
}

int32_t GLProgram::setUniformMatrix4(const char* name, const float* values, int32_t count) {
    const int32_t location = locationOf(name);
    if (location < 0) return 0;
    gl_.UniformMatrix4fv(location, count, 0, values);
    return 1;
}

int32_t GLProgram::setUniform1f(const char* name, float x) {
    const int32_t location = locationOf(name);
    if (location < 0) return 0;
    gl_.Uniform1f(location, x);
    return 1;
}

int32_t GLProgram::setUniform2f(const char* name, float x, float y) {
    const int32_t location = locationOf(name);
    if (location < 0) return 0;
    gl_.Uniform2f(location, x, y);
    return 1;
}

int32_t GLProgram::setUniform3f(const char* name, float x, float y, float z) {
    const int32_t location = locationOf(name);
    if (location < 0) return 0;
    gl_.Uniform3f(location, x, y, z);
    return 1;
}

int32_t GLProgram::setUniform1i(const char* name, int32_t value) {
    const int32_t location = locationOf(name);
    if (location < 0) return 0;
    gl_.Uniform1i(location, value);
    return 1;
}

int32_t GLProgram::setTransientUniform1i(const char* name, int32_t value) {
    const int32_t location = program_ && name ? gl_.GetUniformLocation(program_, name) : -1;
    if (location < 0) return 0;
    gl_.Uniform1i(location, value);
    return 1;
}

void GLProgram::use() {
    gl_.UseProgram(program_);
}

void GLProgram::unuse() {
    gl_.UseProgram(0);
}

void GLProgram::setLocationCaching(bool on) {
    cachingDisabled_ = !on;
    if (!on) cacheCount_ = 0;
}

uint32_t GLProgram::compile(uint32_t kind, const ShaderTokenBuffer& source) {
    const uint32_t shader = gl_.CreateShader(kind);
    if (!shader) return 0;
    const char* text = source.text();
    const int32_t length = glProgramSourceLength(source);
    gl_.ShaderSource(shader, 1, &text, &length);
    gl_.CompileShader(shader);
    int32_t status = 0;
    gl_.GetShaderiv(shader, hostgl::kCompileStatus, &status);
    if (status) return shader;
    int32_t logLength = 0;
    gl_.GetShaderiv(shader, hostgl::kInfoLogLength, &logLength);
    if (logLength > 0) {
        linkLog_.assign(size_t(logLength), '\0');
        int32_t written = 0;
        gl_.GetShaderInfoLog(shader, logLength, &written, linkLog_.data());
        linkLog_.resize(size_t(written > 0 ? written : 0));
    }
    gl_.DeleteShader(shader);
    return 0;
}

bool GLProgram::link(const ShaderBindingList& attributes) {
    deleteObjects();
    linkFailure_ = LinkFailure::None;
    linkLog_.clear();
    const bool hasFragment = glProgramSourceLength(fragmentSource_) > 0;
    const bool hasVertex = glProgramSourceLength(vertexSource_) > 0;
    if (hasFragment) {
        fragmentShader_ = compile(hostgl::kFragmentShader, fragmentSource_);
        if (!fragmentShader_) linkFailure_ = LinkFailure::FragmentCompile;
    }
    if (hasVertex && linkFailure_ == LinkFailure::None) {
        vertexShader_ = compile(hostgl::kVertexShader, vertexSource_);
        if (!vertexShader_) linkFailure_ = LinkFailure::VertexCompile;
    }
    if (linkFailure_ != LinkFailure::None) {
        // A program with one of its stages missing must not be drawn with.
        deleteObjects();
        return false;
    }
    if (!vertexShader_ && !fragmentShader_) return true;
    program_ = gl_.CreateProgram();
    if (!program_) {
        linkFailure_ = LinkFailure::CreateProgram;
        deleteObjects();
        return false;
    }
    if (vertexShader_) gl_.AttachShader(program_, vertexShader_);
    if (fragmentShader_) gl_.AttachShader(program_, fragmentShader_);
    for (uint32_t i = 0; i < attributes.size(); ++i)
        gl_.BindAttribLocation(program_, attributes[i].value, attributes[i].name);
    gl_.LinkProgram(program_);
    int32_t status = 0;
    gl_.GetProgramiv(program_, hostgl::kLinkStatus, &status);
    if (status) return true;
    linkFailure_ = LinkFailure::Link;
    int32_t logLength = 0;
    gl_.GetProgramiv(program_, hostgl::kInfoLogLength, &logLength);
    if (logLength > 0) {
        linkLog_.assign(size_t(logLength), '\0');
        int32_t written = 0;
        gl_.GetProgramInfoLog(program_, logLength, &written, linkLog_.data());
        linkLog_.resize(size_t(written > 0 ? written : 0));
    }
    return false;
}

void GLProgram::cacheConstantLocations() {
    if (!constantTable_) constantTable_ = std::make_unique<int32_t[]>(kConstantTableSize);
    int32_t* table = constantTable_.get();
    // The names are built here, on the stack: looked up in GL directly, never
    // through the pointer-keyed cache.
    auto locate = [this](const char* name) { return program_ ? gl_.GetUniformLocation(program_, name) : -1; };
    char name[16];
    table[kConstantArrayEntry] = locate("vcarrr");
    table[kHighestFragmentEntry] = -1;
    for (int32_t i = 0; i < kFragmentConstants; ++i) {
        std::snprintf(name, sizeof name, "fc%d", int(i));
        table[kFragmentEntries + i] = locate(name);
        if (table[kFragmentEntries + i] != -1) table[kHighestFragmentEntry] = i;
    }
    table[kHighestVertexEntry] = -1;
    const bool array = table[kConstantArrayEntry] != -1;
    for (int32_t i = 0; i < kVertexConstants; ++i) {
        std::snprintf(name, sizeof name, array ? "vcarrr[%d]" : "vc%d", int(i));
        table[kVertexEntries + i] = locate(name);
        if (table[kVertexEntries + i] != -1) table[kHighestVertexEntry] = i;
    }
    table[kYflipEntry] = locate("yflip");
}

} // namespace player
