// The program builder of the 3D API: it translates a validated shader
// program pair into GLSL ES 1.00 through the builder's text path. Each
// program is first rewritten into tokens GLSL can express, then its used
// registers are declared (attributes bound by rank, samplers on units with
// their alpha companions) and each token becomes one statement from the
// opcode table's template. The vertex shader ends by flipping y through the
// "yflip" uniform and mapping depth; kills become nested blocks.
#pragma once

#include <cstdint>
#include <string>

#include "player/3d/shader/VgslFormat.h"
#include "player/render/gl/program/GLSLShaderBuilder.h"

namespace player {

class VgslShaderBuilder : public GLSLShaderBuilder {
public:
    explicit VgslShaderBuilder(hostgl::GlContext& gl) : GLSLShaderBuilder(gl) {}

    // Index 0 the vertex program, 1 the fragment program; usage is the
    // analysis of bytes. Vendor and renderer name the device (null for
    // none); flag 1 asks for alpha-companion sampling. 1 on success, 0 when
    // the rewrite fails or the program names a register GLSL has no
    // declaration for.
    int32_t translateProgramForDevice(int32_t index, const uint8_t* bytes, uint32_t length,
                                      const ShaderUsageInfo* usage, const char* vendor, const char* renderer,
                                      int32_t flag) override;

    // The analysis the last translation wrote from (the caller's, or that
    // of the rewritten program).
    const ShaderUsageInfo& lastUsage() const { return lastUsage_; }
    // Whether the last translation's program needed a rewrite.
    bool lastRewritten() const { return lastRewritten_; }

private:
    ShaderUsageInfo lastUsage_;
    bool lastRewritten_ = false;
};

// A number as GLSL reads it: six decimals, a point whatever the locale.
std::string glslFixed6(double value);

} // namespace player
