#include "player/render/gl/compositing/GPUProgram.h"

#include <cstdio>

namespace player {

void GPUProgram::setFloatArray(const char* name, const float* values, int32_t count) {
    if (values && count > 0) setFloat(name, values[0]);
}

void GPUProgram::setVec2Array(const char* name, const float* values, int32_t count) {
    if (values && count > 0) setVec2(name, values[0], values[1]);
}

void GPUProgram::setVec3Array(const char* name, const float* values, int32_t count) {
    if (values && count > 0) setVec3(name, values[0], values[1], values[2]);
}

void GPUProgram::setColor(const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    constexpr float kByte = 0.003921569f;
    const float v[4] = {float(r) * kByte, float(g) * kByte, float(b) * kByte, float(a) * kByte};
    setVec4Array(name, v, 1);
}

void GPUProgram::setMatrix3x4(const char* name, const float* values, int32_t count) {
    (void)count;
    setVec4Array(name, values, 3);
}

void GPUProgram::setMatrices4x4(const char* name, const float* values, int32_t count) {
    setVec4Array(name, values, count * 4);
}

void GPUProgram::setFloat(const char* name, float x) {
    const float v[4] = {x, 0, 0, 0};
    setVec4Array(name, v, 1);
}

void GPUProgram::setVec2(const char* name, float x, float y) {
    const float v[4] = {x, y, 0, 0};
    setVec4Array(name, v, 1);
}

void GPUProgram::setVec3(const char* name, float x, float y, float z) {
    const float v[4] = {x, y, z, 0};
    setVec4Array(name, v, 1);
}

std::string GPUProgram::constantName(bool fragment, int32_t index) const {
    char name[9];
    std::snprintf(name, sizeof name, "%s%d", fragment ? "fc" : "vc", int(index));
    return name;
}

} // namespace player
