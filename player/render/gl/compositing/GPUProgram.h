// A linked shader program whose constants are set by name (register names
// such as "vc0" and "fc12"). The base answers every setter in terms of the
// vec4-array setter, which a program must provide; a program replaces what
// it can do natively. The 3D API's programs derive from it.
#pragma once

#include <cstdint>
#include <string>

namespace player {

class GPUProgram {
public:
    GPUProgram() = default;
    virtual ~GPUProgram() = default;
    GPUProgram(const GPUProgram&) = delete;
    GPUProgram& operator=(const GPUProgram&) = delete;

    virtual void setFloatArray(const char* name, const float* values, int32_t count);
    virtual void setVec2Array(const char* name, const float* values, int32_t count);
    virtual void setVec3Array(const char* name, const float* values, int32_t count);
    virtual void setVec4Array(const char* name, const float* values, int32_t count) = 0;
    virtual bool hasConstant(const char* name) = 0;
    // Each byte over 255.
    virtual void setColor(const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    virtual void setMatrix3x4(const char* name, const float* values, int32_t count);
    virtual void setMatrices4x4(const char* name, const float* values, int32_t count);
    virtual void setFloat(const char* name, float x);
    virtual void setVec2(const char* name, float x, float y);
    virtual void setVec3(const char* name, float x, float y, float z);
    virtual void use() = 0;
    virtual void stopUsing() = 0;
    virtual int32_t reservedQuery() { return 0; }
    // "fc" (fragment) or "vc" (vertex) and the index in decimal, at most
    // eight characters.
    virtual std::string constantName(bool fragment, int32_t index) const;
    virtual void reservedHook() {}

protected:
    uint32_t state_ = 0;
};

} // namespace player
