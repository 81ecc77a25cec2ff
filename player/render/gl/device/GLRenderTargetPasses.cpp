// Present: the passes a render target's rebuild recorded, run for the whole
// target or one rectangle, and the textured-quad program of its draw
// passes.
#include "host/gl/GlConstants.h"
#include "player/render/gl/device/GLRenderTarget.h"
#include "player/render/gl/device/GpuDevice.h"

namespace player {

const char* const GLRenderTarget::kCopyVertexShader = "attribute vec2 posAttr;\n"
                                                      "attribute vec2 texAttr;\n"
                                                      "varying vec2   texVary;\n"
                                                      "void main() {\n"
                                                      "  gl_Position.xy = 2.0*posAttr - 1.0;\n"
                                                      "  gl_Position.zw = vec2(0.0, 1.0);\n"
                                                      "  texVary = texAttr;\n"
                                                      "}\n";

const char* const GLRenderTarget::kCopyFragmentShader = "precision mediump float;\n"
                                                        "varying vec2      texVary;\n"
                                                        "uniform sampler2D img;\n"
                                                        "void main() {\n"
                                                        "  gl_FragColor = texture2D(img, texVary);\n"
                                                        "}\n";

namespace {

uint32_t compileShader(hostgl::GlContext& g, uint32_t kind, const char* text) {
    const uint32_t shader = g.CreateShader(kind);
    if (!shader) return 0;
    g.ShaderSource(shader, 1, &text, nullptr);
    g.CompileShader(shader);
    int32_t ok = 0;
    g.GetShaderiv(shader, hostgl::kCompileStatus, &ok);
    if (!ok) {
        g.DeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

bool GLRenderTarget::buildCopyProgram() {
    if (copy_.program) return true;
    hostgl::GlContext& g = *gl();
    ++copyBuilds_;
    copy_.vertexShader = compileShader(g, hostgl::kVertexShader, kCopyVertexShader);
    copy_.fragmentShader = compileShader(g, hostgl::kFragmentShader, kCopyFragmentShader);
    if (copy_.vertexShader && copy_.fragmentShader) copy_.program = g.CreateProgram();
    if (copy_.program) {
        g.AttachShader(copy_.program, copy_.vertexShader);
        g.AttachShader(copy_.program, copy_.fragmentShader);
        g.LinkProgram(copy_.program);
        int32_t linked = 0;
        g.GetProgramiv(copy_.program, hostgl::kLinkStatus, &linked);
        if (linked) {
            copy_.posAttr = g.GetAttribLocation(copy_.program, "posAttr");
            copy_.texAttr = g.GetAttribLocation(copy_.program, "texAttr");
            copy_.img = g.GetUniformLocation(copy_.program, "img");
            return true;
        }
    }
    if (copy_.program) g.DeleteProgram(copy_.program);
    if (copy_.vertexShader) g.DeleteShader(copy_.vertexShader);
    if (copy_.fragmentShader) g.DeleteShader(copy_.fragmentShader);
    copy_ = CopyProgram{};
    return false;
}

void GLRenderTarget::copyRegions(const SRECT& scaled) {
    hostgl::GlContext& g = *gl();
    const std::vector<SRECT>* dirty = owner_ ? owner_->dirtyRegions() : nullptr;
    if (dirty && !dirty->empty()) {
        for (const SRECT& r : *dirty)
            if (!r.isEmpty() && r.xmax > r.xmin && r.ymax > r.ymin)
                g.CopyTexSubImage2D(hostgl::kTexture2D, 0, r.xmin, r.ymin, r.xmin, r.ymin, r.xmax - r.xmin,
                                    r.ymax - r.ymin);
        return;
    }
    g.CopyTexSubImage2D(hostgl::kTexture2D, 0, scaled.xmin, scaled.ymin, scaled.xmin, scaled.ymin,
                        scaled.xmax - scaled.xmin, scaled.ymax - scaled.ymin);
}

int32_t GLRenderTarget::present(const SRECT* rect) {
    if (!gl() || !owner_) return 0;
    if (dirty_) return 1; // nothing was drawn into what is not built
    hostgl::GlContext& g = *gl();
    GpuDevice& d = *device_;
    const SRECT r = rect ? *rect : SRECT{0, width_, 0, height_};
    const SRECT s{int32_t(float(r.xmin) * scale_), int32_t(float(r.xmax) * scale_),
                  int32_t(float(r.ymin) * scale_), int32_t(float(r.ymax) * scale_)};

    if (targetTexture_ && !textureAttachable()) {
        g.ActiveTexture(hostgl::kTexture0);
        g.BindTexture(hostgl::kTexture2D, targetTexture_);
        copyRegions(s);
        g.BindTexture(hostgl::kTexture2D, 0);
    }
    if (passes_.empty()) return 1;

    for (const ResolvePass& pass : passes_) {
        uint32_t discardTarget = 0;
        if (pass.source < 0) {
            g.BindFramebuffer(hostgl::kFramebuffer, framebufferName(pass.destination));
        } else if (pass.destination < 0) {
            g.BindFramebuffer(hostgl::kFramebuffer, framebufferName(pass.source));
            discardTarget = hostgl::kFramebuffer;
        } else {
            g.BindFramebuffer(hostgl::kReadFramebuffer, framebufferName(pass.source));
            g.BindFramebuffer(hostgl::kDrawFramebuffer, framebufferName(pass.destination));
            discardTarget = hostgl::kReadFramebuffer;
        }
        if (pass.texture >= 0) {
            g.ActiveTexture(hostgl::kTexture0);
            g.BindTexture(hostgl::kTexture2D, textureName(pass.texture));
        }
        switch (pass.kind) {
        case ResolvePass::kBlit:
            if (d.entries.blitFramebuffer)
                d.entries.blitFramebuffer(s.xmin, s.ymin, s.xmax, s.ymax, r.xmin, r.ymin, r.xmax, r.ymax,
                                          hostgl::kColorBufferBit,
                                          scale_ == 1.0f ? hostgl::kNearest : hostgl::kLinear);
            break;
        case ResolvePass::kResolve:
            g.Scissor(s.xmin, s.ymin, s.xmax - s.xmin, s.ymax - s.ymin);
            if (d.entries.resolveMultisample) d.entries.resolveMultisample();
            break;
        case ResolvePass::kCopy:
            copyRegions(s);
            break;
        case ResolvePass::kDraw: {
            if (!buildCopyProgram()) break;
            const Size source = textureSize(pass.texture);
            if (source.width <= 0 || source.height <= 0) break;
            g.Viewport(0, 0, width_, height_);
            g.Scissor(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
            const float w = float(width_), h = float(height_);
            const float tw = float(source.width), th = float(source.height);
            const float positions[8] = {float(r.xmin) / w, float(r.ymin) / h, float(r.xmin) / w,
                                        float(r.ymax) / h, float(r.xmax) / w, float(r.ymin) / h,
                                        float(r.xmax) / w, float(r.ymax) / h};
            const float coordinates[8] = {float(s.xmin) / tw, float(s.ymin) / th, float(s.xmin) / tw,
                                          float(s.ymax) / th, float(s.xmax) / tw, float(s.ymin) / th,
                                          float(s.xmax) / tw, float(s.ymax) / th};
            g.UseProgram(copy_.program);
            g.BindBuffer(hostgl::kArrayBuffer, 0);
            g.Uniform1i(copy_.img, 0);
            g.Disable(hostgl::kBlend);
            g.Disable(hostgl::kDepthTest);
            g.Disable(hostgl::kStencilTest);
            const uint32_t pos = uint32_t(copy_.posAttr), tex = uint32_t(copy_.texAttr);
            g.EnableVertexAttribArray(pos);
            g.EnableVertexAttribArray(tex);
            g.VertexAttribPointer(pos, 2, hostgl::kFloat, 0, 0, positions);
            g.VertexAttribPointer(tex, 2, hostgl::kFloat, 0, 0, coordinates);
            g.DrawArrays(hostgl::kTriangleStrip, 0, 4);
            g.DisableVertexAttribArray(pos);
            g.DisableVertexAttribArray(tex);
            break;
        }
        }
        if (isWindow_ && discardTarget && d.entries.discardFramebuffer) {
            uint32_t attachments[3];
            int32_t count = 0;
            if (renderbuffers_[kPackedSlot]) {
                attachments[count++] = hostgl::kDepthAttachment;
                attachments[count++] = hostgl::kStencilAttachment;
            } else {
                if (renderbuffers_[kDepthSlot]) attachments[count++] = hostgl::kDepthAttachment;
                if (renderbuffers_[kStencilSlot]) attachments[count++] = hostgl::kStencilAttachment;
            }
            if (renderbuffers_[kColourSlot]) attachments[count++] = hostgl::kColorAttachment0;
            if (count) d.entries.discardFramebuffer(discardTarget, count, attachments);
        }
        owner_->invalidateStateCache();
    }
    return 1;
}

} // namespace player
