#include "player/render/gl/device/GLBlitter.h"

#include <cstring>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "host/gl/GlDeviceProfile.h"
#include "player/render/gl/device/GLSurfaceHost.h"
#include "player/render/gl/device/GpuDevice.h"

namespace player {

namespace {

// Two triangles of the quad: top-left, top-right, bottom-right and
// top-left, bottom-right, bottom-left.
constexpr uint8_t kByteIndices[6] = {0, 1, 3, 0, 3, 2};
constexpr uint16_t kShortIndices[6] = {0, 1, 3, 0, 3, 2};
constexpr int32_t kUnset = -2;

const char kCopySource[] = "precision mediump float;\n"
                           "varying highp vec2 _TexCoord0;\n"
                           "uniform sampler2D s0;\n"
                           "lowp vec4 r0;\n"
                           "void main(void) {\n"
                           "     gl_FragColor = texture2D(s0, _TexCoord0);\n"
                           "}\n";

const char kSwizzleSource[] = "precision mediump float;\n"
                              "varying highp vec2 _TexCoord0;\n"
                              "uniform sampler2D s0;\n"
                              "lowp vec4 r0;\n"
                              "void main(void) {\n"
                              "     r0 = texture2D(s0, _TexCoord0);\n"
                              "     r0 = r0.bgra;\n"
                              "     gl_FragColor = r0;\n"
                              "}\n";

const char kLumaChromaSource[] = "precision mediump float;\n"
                                 "varying highp vec2 _TexCoord0;\n"
                                 "uniform lowp mat4 mat;\n"
                                 "uniform sampler2D s0;\n"
                                 "uniform sampler2D s1;\n"
                                 "lowp vec4 r0;\n"
                                 "void main(void) {\n"
                                 "     r0    = texture2D(s1, _TexCoord0);\n"
                                 "\t  r0.gb = r0.ra;\n"
                                 "     r0.r  = texture2D(s0, _TexCoord0).r;\n"
                                 "     r0   += mat[3];\n"
                                 "     r0    = (r0.rrrr*mat[0])+\n"
                                 "             (r0.bbbb*mat[1])+\n"
                                 "             (r0.gggg*mat[2]);\n"
                                 "     gl_FragColor = r0;\n"
                                 "}\n";

const char kThreePlaneSource[] = "precision mediump float;\n"
                                 "varying highp vec2 _TexCoord0;\n"
                                 "uniform lowp mat4 mat;\n"
                                 "uniform sampler2D s0;\n"
                                 "uniform sampler2D s1;\n"
                                 "uniform sampler2D s2;\n"
                                 "lowp vec4 r0;\n"
                                 "void main(void) {\n"
                                 "     r0.r  = texture2D(s0, _TexCoord0).r;\n"
                                 "     r0.g  = texture2D(s1, _TexCoord0).r;\n"
                                 "     r0.b  = texture2D(s2, _TexCoord0).r;\n"
                                 "     r0   += mat[3];\n"
                                 "     r0    = (r0.rrrr*mat[0])+\n"
                                 "             (r0.bbbb*mat[1])+\n"
                                 "             (r0.gggg*mat[2]);\n"
                                 "     gl_FragColor = r0;\n"
                                 "}\n";

const char kMatrixSource[] = "precision mediump float;\n"
                             "varying highp vec2 _TexCoord0;\n"
                             "uniform lowp mat4 mat;\n"
                             "uniform sampler2D s0;\n"
                             "lowp vec4 r0;\n"
                             "void main(void) {\n"
                             "     r0  = texture2D(s0, _TexCoord0);\n"
                             "     r0 += mat[3];\n"
                             "     r0  = (r0.rrrr*mat[0])+\n"
                             "           (r0.bbbb*mat[1])+\n"
                             "           (r0.gggg*mat[2]);\n"
                             "     gl_FragColor = r0;\n"
                             "}\n";

const char kExternalSource[] = "#extension GL_OES_EGL_image_external : require\n"
                               "#extension GL_OES_EGL_image_external : enable\n"
                               "precision mediump float;\n"
                               "varying highp vec2 _TexCoord0;\n"
                               "uniform samplerExternalOES s0;\n"
                               "lowp vec4 r0;\n"
                               "void main(void) {\n"
                               "     gl_FragColor = texture2D(s0, _TexCoord0);\n"
                               "}\n";

const char* const kSamplerNames[4] = {"s0", "s1", "s2", "s3"};

uint32_t compiled(hostgl::GlContext& g, uint32_t kind, const char* source) {
    const uint32_t shader = g.CreateShader(kind);
    if (shader == 0) return 0;
    g.ShaderSource(shader, 1, &source, nullptr);
    g.CompileShader(shader);
    return shader;
}

} // namespace

const char* const GLBlitter::kVertexSource =
    "attribute highp vec2 pos;\n"
    "attribute highp vec2 tex0;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform highp vec4 proj;\n"
    "void main() {\n"
    "     gl_Position=vec4(pos.x*proj.x+proj.z,pos.y*proj.y+proj.w,0.0,1.0);\n"
    "     _TexCoord0=tex0;\n"
    "}\n";

const char* GLBlitter::fragmentSource(int32_t type, int32_t* samplers) {
    int32_t count = 1;
    const char* source = nullptr;
    switch (type) {
    case kCopy:
    case kCopyOpaque:
    case kCopyBlended:
        source = kCopySource;
        break;
    case kSwizzle:
        source = kSwizzleSource;
        break;
    case kLumaChroma:
        source = kLumaChromaSource;
        count = 2;
        break;
    case kThreePlanes:
        source = kThreePlaneSource;
        count = 3;
        break;
    case kMatrixRGBA:
        source = kMatrixSource;
        break;
    case kExternal:
        source = kExternalSource;
        break;
    default:
        count = 0;
        break;
    }
    if (samplers) *samplers = count;
    return source;
}

GLBlitter::GLBlitter(GLSurfaceHost* host, GPUResourceOwner* owner) : GPUResource(owner), host_(host) {
    resetCaches();
}

GLBlitter::~GLBlitter() = default;

void GLBlitter::resetCaches() {
    for (int32_t t = 0; t < kTypes; ++t) {
        posLocation_[t] = tex0Location_[t] = projLocation_[t] = matLocation_[t] = kUnset;
        for (int32_t i = 0; i < 4; ++i) {
            projCache_[t][i] = 0;
            samplerLocation_[t][i] = kUnset;
        }
        std::memset(matCache_[t], 0, sizeof matCache_[t]);
        matCached_[t] = 0;
        lastSampler_[t] = kUnset;
    }
}

uint32_t GLBlitter::program(int32_t type) {
    if (type < 0 || type >= kTypes) return 0;
    if (program_[type]) return program_[type];
    int32_t samplers = 0;
    const char* fragment = fragmentSource(type, &samplers);
    if (!fragment) return 0;
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    if (!g) return 0;
    // External images exist only where the driver offers them.
    if (type == kExternal) {
        GpuDevice* device = host_->surfaceDevice();
        if (!device || !hostgl::hasExtensionToken(device->extensions().c_str(), "GL_OES_EGL_image_external"))
            return 0;
    }
    samplerCount_[type] = samplers;
    const uint32_t vertex = compiled(*g, hostgl::kVertexShader, kVertexSource);
    if (!vertex) return 0;
    const uint32_t pixel = compiled(*g, hostgl::kFragmentShader, fragment);
    if (!pixel) {
        g->DeleteShader(vertex);
        return 0;
    }
    const uint32_t name = g->CreateProgram();
    if (!name) {
        g->DeleteShader(vertex);
        g->DeleteShader(pixel);
        return 0;
    }
    g->AttachShader(name, vertex);
    g->AttachShader(name, pixel);
    g->LinkProgram(name);
    int32_t linked = 0;
    g->GetProgramiv(name, hostgl::kLinkStatus, &linked);
    g->DeleteShader(vertex);
    g->DeleteShader(pixel);
    if (linked != 1) {
        g->DeleteProgram(name);
        return 0;
    }
    program_[type] = name;
    return name;
}

void GLBlitter::draw(const float proj[4], const float vertices[16], const float* mat, float lumaOffset,
                     bool blend, int32_t type, bool under) {
    const uint32_t name = program(type);
    if (!name) return;
    hostgl::GlContext& g = *host_->surfaceGL();
    if (posLocation_[type] == kUnset) {
        posLocation_[type] = g.GetAttribLocation(name, "pos");
        tex0Location_[type] = g.GetAttribLocation(name, "tex0");
        projLocation_[type] = g.GetUniformLocation(name, "proj");
        matLocation_[type] = g.GetUniformLocation(name, "mat");
    }
    g.UseProgram(name);
    const int32_t pos = posLocation_[type], tex0 = tex0Location_[type];
    if (!useBuffers_) {
        if (pos >= 0) {
            g.VertexAttribPointer(uint32_t(pos), 2, hostgl::kFloat, 0, 16, vertices);
            g.EnableVertexAttribArray(uint32_t(pos));
        }
        if (tex0 >= 0) {
            g.VertexAttribPointer(uint32_t(tex0), 2, hostgl::kFloat, 0, 16, vertices + 2);
            g.EnableVertexAttribArray(uint32_t(tex0));
        }
    }
    if (std::memcmp(proj, projCache_[type], sizeof projCache_[type]) != 0) {
        std::memcpy(projCache_[type], proj, sizeof projCache_[type]);
        g.Uniform4f(projLocation_[type], proj[0], proj[1], proj[2], proj[3]);
    }
    if (mat && matLocation_[type] >= 0) {
        // Column-major: the three colour columns, then the offsets added to
        // luma and the two chroma channels before the matrix.
        const float m[16] = {mat[0],
                             mat[3],
                             mat[6],
                             0,
                             mat[1],
                             mat[4],
                             mat[7],
                             0,
                             mat[2],
                             mat[5],
                             mat[8],
                             0,
                             lumaOffset * (-1.0f / 256.0f),
                             -0.5f,
                             -0.5f,
                             0};
        if (!matCached_[type] || std::memcmp(m, matCache_[type], sizeof m) != 0) {
            std::memcpy(matCache_[type], m, sizeof m);
            matCached_[type] = 1;
            g.UniformMatrix4fv(matLocation_[type], 1, 0, m);
        }
    }
    // Sampler i reads unit i: written once per program.
    for (int32_t i = 0; i < samplerCount_[type]; ++i) {
        if (samplerLocation_[type][i] == kUnset)
            samplerLocation_[type][i] = g.GetUniformLocation(name, kSamplerNames[i]);
        if (i > lastSampler_[type]) {
            g.Uniform1i(samplerLocation_[type][i], i);
            lastSampler_[type] = i;
        }
    }
    if (under) {
        g.BlendFunc(hostgl::kOneMinusDstAlpha, hostgl::kOne);
        g.Enable(hostgl::kBlend);
    } else if (blend) {
        g.BlendFunc(hostgl::kOne, hostgl::kOneMinusSrcAlpha);
        g.Enable(hostgl::kBlend);
    } else {
        g.Disable(hostgl::kBlend);
    }
    if (useBuffers_) {
        if (vertexBuffer_) {
            g.BindBuffer(hostgl::kArrayBuffer, vertexBuffer_);
            g.BufferSubData(hostgl::kArrayBuffer, 0, 64, vertices);
        } else {
            g.GenBuffers(1, &vertexBuffer_);
            g.BindBuffer(hostgl::kArrayBuffer, vertexBuffer_);
            g.BufferData(hostgl::kArrayBuffer, 64, vertices, hostgl::kDynamicDraw);
        }
        if (!indexBuffer_) {
            g.GenBuffers(1, &indexBuffer_);
            g.BindBuffer(hostgl::kElementArrayBuffer, indexBuffer_);
            g.BufferData(hostgl::kElementArrayBuffer, sizeof kByteIndices, kByteIndices, hostgl::kStaticDraw);
        } else {
            g.BindBuffer(hostgl::kElementArrayBuffer, indexBuffer_);
        }
        if (pos >= 0) {
            g.VertexAttribPointer(uint32_t(pos), 2, hostgl::kFloat, 0, 16, nullptr);
            g.EnableVertexAttribArray(uint32_t(pos));
        }
        if (tex0 >= 0) {
            g.VertexAttribPointer(uint32_t(tex0), 2, hostgl::kFloat, 0, 16, reinterpret_cast<const void*>(8));
            g.EnableVertexAttribArray(uint32_t(tex0));
        }
        g.DrawElements(hostgl::kTriangles, 6, hostgl::kUnsignedByte, nullptr);
        g.BindBuffer(hostgl::kArrayBuffer, 0);
        g.BindBuffer(hostgl::kElementArrayBuffer, 0);
    } else {
        g.DrawElements(hostgl::kTriangles, 6, hostgl::kUnsignedShort, kShortIndices);
    }
}

void GLBlitter::forget() {
    for (uint32_t& name : program_) name = 0;
    vertexBuffer_ = indexBuffer_ = 0;
    useBuffers_ = 0;
    resetCaches();
}

int32_t GLBlitter::release() {
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    if (g && !g->isLost()) {
        if (vertexBuffer_) g->DeleteBuffers(1, &vertexBuffer_);
        if (indexBuffer_) g->DeleteBuffers(1, &indexBuffer_);
        for (uint32_t name : program_)
            if (name) g->DeleteProgram(name);
    }
    forget();
    return 1;
}

} // namespace player
