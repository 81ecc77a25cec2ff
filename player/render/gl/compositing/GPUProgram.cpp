#include "player/render/gl/compositing/GPUProgram.h"

#include <cstdio>

namespace player {

int32_t GPUProgram::setUniform1fv(const char* name, const float* values, int32_t count) {
    return values && count > 0 ? setUniform1f(name, values[0]) : 0;
}

int32_t GPUProgram::setUniform2fv(const char* name, const float* values, int32_t count) {
    return values && count > 0 ? setUniform2f(name, values[0], values[1]) : 0;
}

int32_t GPUProgram::setUniform3fv(const char* name, const float* values, int32_t count) {
    return values && count > 0 ? setUniform3f(name, values[0], values[1], values[2]) : 0;
}

int32_t GPUProgram::setUniformColor(const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    constexpr float kByte = 0.003921569f;
    const float v[4] = {float(r) * kByte, float(g) * kByte, float(b) * kByte, float(a) * kByte};
    return setUniform4fv(name, v, 1);
}

int32_t GPUProgram::setUniformMatrix3(const char* name, const float* values, int32_t count) {
    (void)count;
    return setUniform4fv(name, values, 3);
}

int32_t GPUProgram::setUniformMatrix4(const char* name, const float* values, int32_t count) {
    return setUniform4fv(name, values, count * 4);
}

int32_t GPUProgram::setUniform1f(const char* name, float x) {
    const float v[4] = {x, 0, 0, 0};
    return setUniform4fv(name, v, 1);
}

int32_t GPUProgram::setUniform2f(const char* name, float x, float y) {
    const float v[4] = {x, y, 0, 0};
    return setUniform4fv(name, v, 1);
}

int32_t GPUProgram::setUniform3f(const char* name, float x, float y, float z) {
    const float v[4] = {x, y, z, 0};
    return setUniform4fv(name, v, 1);
}

std::string GPUProgram::constantName(bool fragment, int32_t index) const {
    char name[9];
    std::snprintf(name, sizeof name, "%s%d", fragment ? "fc" : "vc", int(index));
    return name;
}

} // namespace player
