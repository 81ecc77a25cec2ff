// The base of the builders that produce GPUPrograms: the 2D renderer writes
// its programs' text through it, the 3D API translates its shader bytecode
// through it. It fixes the order of the operations and the answers of those
// a builder need not replace.
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/gl/compositing/GPUProgram.h"

namespace player {

// The register-usage summary of one validated shader program (the 3D API's).
struct ShaderUsageInfo;

class ProgramBuilder {
public:
    ProgramBuilder() = default;
    virtual ~ProgramBuilder() = default;
    ProgramBuilder(const ProgramBuilder&) = delete;
    ProgramBuilder& operator=(const ProgramBuilder&) = delete;

    // Stage indexes: 0 the vertex shader, 1 the fragment shader.
    static constexpr int32_t kVertex = 0;
    static constexpr int32_t kFragment = 1;

    virtual void begin() {}
    // Translates shader bytecode into stage index; 1 on success.
    virtual int32_t translateProgram(int32_t index, const uint8_t* bytes, uint32_t length,
                                     const ShaderUsageInfo* usage) {
        (void)index, (void)bytes, (void)length, (void)usage;
        return 0;
    }
    virtual void addUniformBinding(int32_t index, uint32_t value, const char* name) = 0;
    virtual void bindAttribute(uint32_t location, const char* name) = 0;
    virtual void bindSampler(uint32_t unit, const char* name) = 0;
    // Append text to a stage; 1 when it was taken.
    virtual int32_t addDeclaration(int32_t index, const char* text) {
        (void)index, (void)text;
        return 0;
    }
    virtual int32_t addStatement(int32_t index, const char* text) {
        (void)index, (void)text;
        return 0;
    }
    // The linked program, or null when it could not be built.
    virtual std::unique_ptr<GPUProgram> buildProgram() = 0;
    virtual void reset() = 0;
    // translateProgram for a device named by its vendor and renderer strings
    // (null for none); flag 1 asks for alpha-companion sampling.
    virtual int32_t translateProgramForDevice(int32_t index, const uint8_t* bytes, uint32_t length,
                                              const ShaderUsageInfo* usage, const char* vendor,
                                              const char* renderer, int32_t flag) = 0;
};

} // namespace player
