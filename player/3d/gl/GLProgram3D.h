// The GL form of a 3D program: a checked pair measured against the native
// limits of the context's profile, translated to GLSL and linked.
#pragma once

#include <memory>

#include "player/3d/Resource3D.h"

namespace player {

class GLContext3D;
class GLProgram;

class GLProgram3D : public ProgramResource3D {
public:
    explicit GLProgram3D(GLContext3D* context);
    ~GLProgram3D() override;
    void detachContext() override;
    bool isValid() const override { return program_ != nullptr; }
    bool upload(const uint8_t* vertex, uint32_t vertexLength, const uint8_t* fragment,
                uint32_t fragmentLength, qvmplus::Toplevel* toplevel,
                vgsl::ShaderErrorReporter& reporter) override;
    GLProgram* program() const { return program_.get(); }

protected:
    bool build(const uint8_t* vertex, uint32_t vertexLength, const uint8_t* fragment, uint32_t fragmentLength,
               vgsl::ShaderErrorReporter& reporter) override;

private:
    void deleteProgram();
    GLContext3D* glContext() const;
    std::unique_ptr<GLProgram> program_;
};

} // namespace player
