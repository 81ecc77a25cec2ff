// Writes a vertex and a fragment shader as GLSL text and builds them into
// one GLProgram. The 2D renderer gives each stage its declarations and
// statements (or a complete source), the attribute locations and the
// sampler units; the 3D API's translating builder derives from this one and
// fills the stages from shader bytecode. The program a build returns is
// linked, current in GL and has its samplers set; a stage that fails to
// compile or link gives no program and a log line naming the stage.
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/gl/compositing/ProgramBuilder.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/gl/program/ShaderTokenBuffer.h"

namespace hostgl {
class GlContext;
}

namespace player {

class GLSLShaderBuilder : public ProgramBuilder {
public:
    // What a stage holds.
    enum State : uint32_t {
        kEmpty = 0,      // nothing
        kComplete = 1,   // the statements buffer holds a complete source
        kWritten = 2,    // declarations and statements, wrapped in main()
        kTranslated = 3, // written from shader bytecode
    };
    struct Part {
        ShaderTokenBuffer declarations;
        ShaderTokenBuffer statements;
        uint32_t state = kEmpty;
    };

    explicit GLSLShaderBuilder(hostgl::GlContext& gl);
    ~GLSLShaderBuilder() override = default;

    // Starts a new pair of shaders: reset.
    void begin() override;
    // Translation without device strings; this builder translates nothing.
    int32_t translateProgram(int32_t index, const uint8_t* bytes, uint32_t length,
                             const ShaderUsageInfo* usage) override;
    // Index 0 appends to the vertex list, 1 to the fragment list; others
    // are ignored. Kept for the translating builder; no build reads them.
    void addUniformBinding(int32_t index, uint32_t value, const char* name) override;
    void bindAttribute(uint32_t location, const char* name) override;
    void bindSampler(uint32_t unit, const char* name) override;
    int32_t addDeclaration(int32_t index, const char* text) override;
    int32_t addStatement(int32_t index, const char* text) override;
    // The linked program, null when a stage failed (see the class comment).
    std::unique_ptr<GPUProgram> buildProgram() override;
    std::unique_ptr<GLProgram> buildGLProgram();
    // Empties both stages' texts and states (the binding lists stay).
    void reset() override;
    int32_t translateProgramForDevice(int32_t index, const uint8_t* bytes, uint32_t length,
                                      const ShaderUsageInfo* usage, const char* vendor, const char* renderer,
                                      int32_t flag) override;

    // Makes text the complete source of stage index (state 1); false for
    // another index.
    bool setCompleteSource(int32_t index, const char* text);

    const Part& part(int32_t index) const { return parts_[index]; }
    const ShaderBindingList& attributeBindings() const { return attributes_; }
    const ShaderBindingList& samplerBindings() const { return samplers_; }
    const ShaderBindingList& uniformBindings(int32_t index) const {
        return index == kVertex ? vertexUniforms_ : fragmentUniforms_;
    }
    bool constantsAsArray() const { return constantsAsArray_; }

protected:
    hostgl::GlContext& gl() { return gl_; }
    Part& mutablePart(int32_t index) { return parts_[index]; }
    void setConstantsAsArray(bool on) { constantsAsArray_ = on; }

private:
    static bool validIndex(int32_t index) { return index == kVertex || index == kFragment; }
    int32_t append(int32_t index, const char* text, bool declaration);

    hostgl::GlContext& gl_;
    Part parts_[2];
    ShaderBindingList fragmentUniforms_;
    ShaderBindingList vertexUniforms_;
    ShaderBindingList attributes_;
    ShaderBindingList samplers_;
    bool constantsAsArray_ = false;
};

} // namespace player
