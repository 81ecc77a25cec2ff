#include "player/3d/gl/GLProgram3D.h"

#include "host/gl/GlContext.h"
#include "player/3d/gl/GLContext3D.h"
#include "player/3d/gl/GPUContextGuard.h"
#include "player/3d/shader/D3d9TokenShaderBuilder.h"
#include "player/3d/shader/D3d9TokenStats.h"
#include "player/3d/shader/VgslShaderBuilder.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/gl/view/Context3DSurface.h"

namespace player {

GLProgram3D::GLProgram3D(GLContext3D* context) : ProgramResource3D(context) {}

GLProgram3D::~GLProgram3D() {
    if (Context3DCore* c = context()) {
        c->unregisterResource(this);
        GLProgram3D::detachContext();
    }
}

GLContext3D* GLProgram3D::glContext() const {
    return static_cast<GLContext3D*>(context());
}

void GLProgram3D::deleteProgram() {
    if (!program_) return;
    GLContext3D* c = glContext();
    if (c) {
        GPUContextGuard guard(c->surface(), GPUContextGuard::kResources, c, GPUContextGuard::kCommands, c);
        if (guard.ok()) c->surface()->prepareForDelete();
        c->cache().programStamp = 0;
        if (guard.ok()) {
            program_.reset();
            return;
        }
    }
    // Without GL the names went with the context.
    (void)program_.release();
}

void GLProgram3D::detachContext() {
    if (GLContext3D* c = glContext()) {
        deleteProgram();
        c->releaseProgramAccounting(*this);
    }
    ProgramResource3D::detachContext();
}

bool GLProgram3D::upload(const uint8_t* vertex, uint32_t vertexLength, const uint8_t* fragment,
                         uint32_t fragmentLength, qvmplus::Toplevel* toplevel,
                         vgsl::ShaderErrorReporter& reporter) {
    deleteProgram();
    if (GLContext3D* c = glContext()) c->cache().programStamp = 0;
    return ProgramResource3D::upload(vertex, vertexLength, fragment, fragmentLength, toplevel, reporter);
}

bool GLProgram3D::build(const uint8_t* vertex, uint32_t vertexLength, const uint8_t* fragment,
                        uint32_t fragmentLength, vgsl::ShaderErrorReporter& reporter) {
    GLContext3D* c = glContext();
    if (!c) return false;
    if (c->profile() != Context3DProfile::BaselineExtended) {
        const bool constrained = c->profile() == Context3DProfile::BaselineConstrained;
        for (int index : {0, 1}) {
            D3d9TokenShaderBuilder counting(constrained, false);
            const bool isVertex = index == 0;
            const ShaderUsageInfo& usage = isVertex ? vertexUsage : fragmentUsage;
            if (counting.translateProgram(index, isVertex ? vertex : fragment,
                                          isVertex ? vertexLength : fragmentLength, &usage) != 1)
                continue; // no translation: built unmeasured
            if (checkNativeShaderLimits(counting.stats(), reporter, isVertex) != 1) return false;
        }
    }
    GPUContextGuard guard(c->surface(), GPUContextGuard::kResources, c, GPUContextGuard::kCommands, c);
    if (!guard.ok()) return false;
    c->cache().programStamp = 0;
    VgslShaderBuilder builder(*c->gl());
    builder.begin();
    const char* vendor = c->vendor().c_str();
    const char* renderer = c->renderer().c_str();
    const int32_t flag = (c->compressedFormats() & GLContext3D::kEtc1Alpha) ? 1 : 0;
    const bool translated =
        builder.translateProgramForDevice(0, vertex, vertexLength, &vertexUsage, vendor, renderer, 0) == 1 &&
        builder.translateProgramForDevice(1, fragment, fragmentLength, &fragmentUsage, vendor, renderer,
                                          flag) == 1;
    if (translated) program_ = builder.buildGLProgram();
    if (!program_) {
        reporter.reportWithText(3614, "");
        return false;
    }
    return true;
}

} // namespace player
