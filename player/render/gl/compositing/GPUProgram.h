// A linked shader program whose uniforms are set by name (register names
// such as "vc0" and "fc12", or the renderer's own). The base answers every
// setter in terms of the vec4-array setter, which a program must provide; a
// program replaces what it can do natively. Setters answer 1 when the value
// was set, 0 when the program has no such uniform. The GL programs of both
// renderers derive from it.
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

    // The array defaults set only the first element.
    virtual int32_t setUniform1fv(const char* name, const float* values, int32_t count);
    virtual int32_t setUniform2fv(const char* name, const float* values, int32_t count);
    virtual int32_t setUniform3fv(const char* name, const float* values, int32_t count);
    virtual int32_t setUniform4fv(const char* name, const float* values, int32_t count) = 0;
    virtual int32_t hasUniform(const char* name) = 0;
    // Each byte over 255, as one vec4.
    virtual int32_t setUniformColor(const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    virtual int32_t setUniformMatrix3(const char* name, const float* values, int32_t count);
    virtual int32_t setUniformMatrix4(const char* name, const float* values, int32_t count);
    virtual int32_t setUniform1f(const char* name, float x);
    virtual int32_t setUniform2f(const char* name, float x, float y);
    virtual int32_t setUniform3f(const char* name, float x, float y, float z);
    virtual void use() = 0;
    virtual void unuse() = 0;
    // "fc" (fragment) or "vc" (vertex) and the index in decimal, at most
    // eight characters.
    virtual std::string constantName(bool fragment, int32_t index) const;
    // Whether uniform locations are kept between lookups; the base keeps
    // none.
    virtual void setLocationCaching(bool on) { (void)on; }

protected:
    uint32_t state_ = 0;
};

} // namespace player
