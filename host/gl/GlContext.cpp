#include "host/gl/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/gl/DrawableLayerState.h"
#include "host/gl/GlConstants.h"
#include "host/uikit/PresentationSurface.h"
#include "host/uikit/SdlWindow.h"

namespace hostgl {

namespace {

// The entry points, loaded once for the process: EGL answers the same
// addresses for every context of a display.
struct EntryTable {
#define HOSTGL_EGL(ret, Name, params, args) ret(*egl##Name) params = nullptr;
#define HOSTGL_CORE(kind, ret, Name, params, args) ret(*Name) params = nullptr;
#define HOSTGL_CORE3(kind, ret, Name, params, args) ret(*Name) params = nullptr;
#define HOSTGL_EXT(extension, ret, Name, params, args) ret(*Name) params = nullptr;
#include "host/gl/GlFunctions.def"
};

EntryTable gEntries;
std::once_flag gEntriesLoaded;
std::string gLoadError;

template <typename F>
void loadEntry(F& slot, const char* name) {
    slot = reinterpret_cast<F>(eglGetProcAddress(name));
}

void loadEntries() {
#define HOSTGL_EGL(ret, Name, params, args) loadEntry(gEntries.egl##Name, "egl" #Name);
#define HOSTGL_CORE(kind, ret, Name, params, args) loadEntry(gEntries.Name, "gl" #Name);
#define HOSTGL_CORE3(kind, ret, Name, params, args) loadEntry(gEntries.Name, "gl" #Name);
#define HOSTGL_EXT(extension, ret, Name, params, args) loadEntry(gEntries.Name, "gl" #Name);
#include "host/gl/GlFunctions.def"
    // The platform display function is optional (the default display and a
    // pbuffer stand in); the rest must be there.
    const char* missing = nullptr;
#define HOSTGL_EGL(ret, Name, params, args)                                                                  \
    if (!gEntries.egl##Name && std::strcmp(#Name, "GetPlatformDisplayEXT") != 0) missing = "egl" #Name;
#define HOSTGL_CORE(kind, ret, Name, params, args)                                                           \
    if (!gEntries.Name) missing = "gl" #Name;
#include "host/gl/GlFunctions.def"
    if (missing) gLoadError = std::string("EGL has no entry point ") + missing;
}

// One EGL display for the process, initialised on first use and kept: other
// contexts may still be using it.
struct DisplayState {
    EGLDisplay display = EGL_NO_DISPLAY;
    bool surfaceless = false;
    std::string error;
};

DisplayState& headlessDisplay() {
    static DisplayState state;
    static std::once_flag once;
    std::call_once(once, [] {
        const EntryTable& e = gEntries;
        const char* clientExtensions = e.eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (e.eglGetPlatformDisplayEXT &&
            hasExtensionToken(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            EGLDisplay d =
                e.eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            int32_t major = 0, minor = 0;
            if (d != EGL_NO_DISPLAY && e.eglInitialize(d, &major, &minor)) {
                state.display = d;
                state.surfaceless = true;
                return;
            }
        }
        EGLDisplay d = e.eglGetDisplay(EGL_DEFAULT_DISPLAY);
        int32_t major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !e.eglInitialize(d, &major, &minor)) {
            char text[64];
            std::snprintf(text, sizeof text, "no EGL display (error 0x%X)", unsigned(e.eglGetError()));
            state.error = text;
            return;
        }
        state.display = d;
    });
    return state;
}

thread_local GlContext* tCurrent = nullptr;

// What a call that does not run answers.
template <typename T>
T defaultAnswer() {
    if constexpr (std::is_void_v<T>)
        return;
    else
        return T{};
}

} // namespace

// A renderbuffer's layer, kept by the share group.
struct LayerBinding {
    std::weak_ptr<DrawableLayer::State> layer;
    int32_t width = 0, height = 0;
    // The storage's format and, above 1, its sample count.
    uint32_t format = 0;
    int32_t samples = 0;
};

struct ShareGroup {
    std::map<uint32_t, LayerBinding> layers;
};

struct GlContext::Impl {
    // The rows a present reads back, kept from one present to the next.
    std::vector<uint8_t> readback;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    std::shared_ptr<ShareGroup> share;
    GlDeviceProfile profile;
    std::string driverExtensions, extensions, version, vendor, renderer;
    int32_t apiMajor = 0;
    GlCallRecorder* recorder = nullptr;
    bool lost = false;
    bool lostReported = false;
    std::deque<uint32_t> pending;
    // Programs whose link a fault failed.
    std::set<uint32_t> failedLinks;
    // A window context: SDL's context on the window it owns.
    std::unique_ptr<hostuikit::SdlWindow> window;
    SDL_GLContext windowContext = nullptr;

    const EntryTable& fn() const { return gEntries; }
};

GlContext::GlContext() : impl_(std::make_unique<Impl>()) {}

GlContext::~GlContext() {
    if (impl_->window) {
        if (tCurrent == this) {
            SDL_GL_MakeCurrent(static_cast<SDL_Window*>(impl_->window->nativeWindow()), nullptr);
            tCurrent = nullptr;
        }
        if (impl_->windowContext) SDL_GL_DeleteContext(impl_->windowContext);
        impl_->window.reset();
        return;
    }
    if (tCurrent == this) {
        impl_->fn().eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        tCurrent = nullptr;
    }
    if (impl_->surface != EGL_NO_SURFACE) impl_->fn().eglDestroySurface(impl_->display, impl_->surface);
    if (impl_->context != EGL_NO_CONTEXT) impl_->fn().eglDestroyContext(impl_->display, impl_->context);
}

std::unique_ptr<GlContext> GlContext::createHeadless(std::string* error, const GlContext* shareWith,
                                                     GlDeviceProfile profile) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GlContext> {
        if (error) *error = why;
        return nullptr;
    };
    std::call_once(gEntriesLoaded, loadEntries);
    if (!gLoadError.empty()) return fail(gLoadError);
    DisplayState& ds = headlessDisplay();
    if (ds.display == EGL_NO_DISPLAY) return fail(ds.error);
    const EntryTable& e = gEntries;
    if (!e.eglBindAPI(EGL_OPENGL_ES_API)) return fail("EGL refuses the OpenGL ES API");

    std::unique_ptr<GlContext> c(new GlContext());
    Impl& im = *c->impl_;
    im.display = ds.display;
    const char* displayExtensions = e.eglQueryString(ds.display, EGL_EXTENSIONS);
    bool configless = hasExtensionToken(displayExtensions, "EGL_KHR_no_config_context") ||
                      hasExtensionToken(displayExtensions, "EGL_MESA_configless_context");
    bool surfaceless = ds.surfaceless && hasExtensionToken(displayExtensions, "EGL_KHR_surfaceless_context");
    EGLConfig config = nullptr;
    if (!configless || !surfaceless) {
        const int32_t attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT, EGL_NONE};
        int32_t count = 0;
        if (!e.eglChooseConfig(ds.display, attributes, &config, 1, &count) || count < 1)
            return fail("EGL offers no OpenGL ES 2 configuration");
    }
    const int32_t contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext shared = shareWith ? shareWith->impl_->context : EGL_NO_CONTEXT;
    im.context = e.eglCreateContext(ds.display, config, shared, contextAttributes);
    if (im.context == EGL_NO_CONTEXT) {
        char text[64];
        std::snprintf(text, sizeof text, "EGL refuses the context (error 0x%X)", unsigned(e.eglGetError()));
        return fail(text);
    }
    if (!surfaceless) {
        const int32_t pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        im.surface = e.eglCreatePbufferSurface(ds.display, config, pbuffer);
        if (im.surface == EGL_NO_SURFACE) return fail("EGL refuses a 1x1 pbuffer");
    }
    im.share = shareWith ? shareWith->impl_->share : std::make_shared<ShareGroup>();
    GlContext* previous = tCurrent;
    if (!c->finishCreation(error, std::move(profile))) return nullptr;
    if (previous && previous != c.get()) previous->makeCurrent();
    return c;
}

// Reads the driver's strings with the new context current.
bool GlContext::finishCreation(std::string* error, GlDeviceProfile profile) {
    Impl& im = *impl_;
    if (!makeCurrent()) {
        if (error) *error = "the GL context cannot be made current";
        return false;
    }
    auto text = [&](uint32_t name) {
        const uint8_t* s = im.fn().GetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    im.driverExtensions = text(kExtensions);
    im.version = text(kVersion);
    im.vendor = text(kVendor);
    im.renderer = text(kRenderer);
    // "OpenGL ES 3.2 Mesa ..."
    if (const char* p = std::strstr(im.version.c_str(), "OpenGL ES ")) im.apiMajor = std::atoi(p + 10);
    setProfile(std::move(profile));
    return true;
}

std::unique_ptr<GlContext> GlContext::createWithWindow(const std::string& title, int width, int height,
                                                       double scale, std::string* error,
                                                       GlDeviceProfile profile) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GlContext> {
        if (error) *error = why;
        return nullptr;
    };
    std::call_once(gEntriesLoaded, loadEntries);
    if (!gLoadError.empty()) return fail(gLoadError);
    // The window's GL attributes are read when it is made: an OpenGL ES 2
    // context with 8-bit colour, taken through EGL.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    std::unique_ptr<hostuikit::SdlWindow> window =
        hostuikit::SdlWindow::openForGL(title, width, height, scale, error);
    SDL_QuitSubSystem(SDL_INIT_VIDEO); // the window holds the subsystem itself
    if (!window) return nullptr;
    std::unique_ptr<GlContext> c(new GlContext());
    Impl& im = *c->impl_;
    SDL_Window* native = static_cast<SDL_Window*>(window->nativeWindow());
    im.window = std::move(window);
    im.windowContext = SDL_GL_CreateContext(native);
    if (!im.windowContext) return fail(std::string("SDL: ") + SDL_GetError());
    im.share = std::make_shared<ShareGroup>();
    GlContext* previous = tCurrent;
    if (!c->finishCreation(error, std::move(profile))) return nullptr;
    if (previous && previous != c.get()) previous->makeCurrent();
    return c;
}

hostuikit::SdlWindow* GlContext::window() const {
    return impl_->window.get();
}

bool GlContext::makeCurrent() {
    if (impl_->lost) return false;
    // Every context is made current here, so the thread's current one is
    // known: asking again costs nothing (EGL's own call costs a system call).
    if (tCurrent == this) return true;
    if (impl_->window) {
        if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(impl_->window->nativeWindow()),
                               impl_->windowContext) != 0)
            return false;
        tCurrent = this;
        return true;
    }
    if (!impl_->fn().eglMakeCurrent(impl_->display, impl_->surface, impl_->surface, impl_->context))
        return false;
    tCurrent = this;
    return true;
}

GlContext* GlContext::current() {
    return tCurrent;
}

void GlContext::loseContext() {
    impl_->lost = true;
}
bool GlContext::isLost() const {
    return impl_->lost;
}

void GlContext::setRecorder(GlCallRecorder* recorder) {
    impl_->recorder = recorder;
}
GlCallRecorder* GlContext::recorder() const {
    return impl_->recorder;
}

const GlDeviceProfile& GlContext::profile() const {
    return impl_->profile;
}

void GlContext::setProfile(GlDeviceProfile profile) {
    impl_->profile = std::move(profile);
    impl_->extensions = impl_->profile.extensionString(impl_->driverExtensions);
}

int32_t GlContext::apiMajorVersion() const {
    return impl_->apiMajor;
}

bool GlContext::hasExtension(const char* name) const {
    return hasExtensionToken(impl_->extensions.c_str(), name);
}

bool GlContext::enter(bool allocates) {
    if (impl_->lost) return false;
    if (allocates && faults.outOfMemory > 0) {
        --faults.outOfMemory;
        raise(kOutOfMemory);
        return false;
    }
    return true;
}

template <typename Tuple>
void GlContext::record(const char* name, const Tuple& arguments) {
    if (impl_->recorder) impl_->recorder->record(name, arguments);
}

void GlContext::raise(uint32_t error) {
    impl_->pending.push_back(error);
}

// ---- The entry points

#define HOSTGL_ENTRY_BODY(kind, ret, Name, params, args)                                                     \
    ret GlContext::Name params {                                                                             \
        record("gl" #Name, std::make_tuple args);                                                            \
        if (!enter(std::string_view(#kind) == "Alloc")) return defaultAnswer<ret>();                         \
        return impl_->fn().Name args;                                                                        \
    }
#define HOSTGL_CORE(kind, ret, Name, params, args) HOSTGL_CORE_##kind(kind, ret, Name, params, args)
#define HOSTGL_CORE3(kind, ret, Name, params, args) HOSTGL_CORE_##kind(kind, ret, Name, params, args)
#define HOSTGL_CORE_Plain HOSTGL_ENTRY_BODY
#define HOSTGL_CORE_Alloc HOSTGL_ENTRY_BODY
#define HOSTGL_CORE_Custom(kind, ret, Name, params, args)
#include "host/gl/GlFunctions.def"
#undef HOSTGL_CORE_Plain
#undef HOSTGL_CORE_Alloc
#undef HOSTGL_CORE_Custom
#undef HOSTGL_ENTRY_BODY

void GlContext::LinkProgram(uint32_t program) {
    record("glLinkProgram", std::make_tuple(program));
    if (!enter(false)) return;
    impl_->fn().LinkProgram(program);
    if (faults.failLinks > 0) {
        --faults.failLinks;
        impl_->failedLinks.insert(program);
    } else {
        impl_->failedLinks.erase(program);
    }
}

void GlContext::GetProgramiv(uint32_t program, uint32_t name, int32_t* value) {
    record("glGetProgramiv", std::make_tuple(program, name, value));
    if (!enter(false)) return;
    impl_->fn().GetProgramiv(program, name, value);
    if (name == kLinkStatus && value && impl_->failedLinks.count(program)) *value = 0;
}

uint32_t GlContext::GetError() {
    record("glGetError", std::make_tuple());
    if (impl_->lost) {
        if (impl_->lostReported) return kNoError;
        impl_->lostReported = true;
        return kContextLost;
    }
    if (!impl_->pending.empty()) {
        uint32_t e = impl_->pending.front();
        impl_->pending.pop_front();
        return e;
    }
    return impl_->fn().GetError();
}

const uint8_t* GlContext::GetString(uint32_t name) {
    record("glGetString", std::make_tuple(name));
    if (impl_->lost) return nullptr;
    const GlDeviceProfile& p = impl_->profile;
    const std::string* s = nullptr;
    switch (name) {
    case kExtensions:
        if (p.withoutExtensions) return nullptr;
        s = &impl_->extensions;
        break;
    case kVersion:
        s = p.version ? &*p.version : &impl_->version;
        break;
    case kVendor:
        s = p.vendor ? &*p.vendor : &impl_->vendor;
        break;
    case kRenderer:
        s = p.renderer ? &*p.renderer : &impl_->renderer;
        break;
    default:
        return impl_->fn().GetString(name);
    }
    return reinterpret_cast<const uint8_t*>(s->c_str());
}

void GlContext::GetIntegerv(uint32_t name, int32_t* values) {
    record("glGetIntegerv", std::make_tuple(name, values));
    if (impl_->lost || !values) return;
    const GlDeviceProfile& p = impl_->profile;
    if (auto it = p.limits.find(name); it != p.limits.end()) {
        *values = it->second;
        // The viewport limit is a pair: a profile sets both.
        if (name == kMaxViewportDims) values[1] = it->second;
        return;
    }
    if (name == kMaxMultisampleCoverageModes) {
        *values = int32_t(p.coverageModes.size());
        return;
    }
    if (name == kMultisampleCoverageModes) {
        for (const auto& [colour, coverage] : p.coverageModes) {
            *values++ = colour;
            *values++ = coverage;
        }
        return;
    }
    impl_->fn().GetIntegerv(name, values);
}

void GlContext::RenderbufferStorageMultisample(uint32_t target, int32_t samples, uint32_t format,
                                               int32_t width, int32_t height) {
    record("glRenderbufferStorageMultisample", std::make_tuple(target, samples, format, width, height));
    if (!enter(true)) return;
    if (!impl_->fn().RenderbufferStorageMultisample) return raise(kInvalidOperation);
    if (!impl_->profile.acceptsSamples(samples)) return raise(kInvalidValue);
    impl_->fn().RenderbufferStorageMultisample(target, samples, format, width, height);
}

// ---- Extensions, backed by the real driver's entry or by ES 3 core

bool GlContext::extensionOffered(const char* extension, const char* entry) {
    if (impl_->lost) return false;
    if (hasExtension(extension)) return true;
    (void)entry;
    raise(kInvalidOperation);
    return false;
}

void GlContext::DiscardFramebufferEXT(uint32_t target, int32_t count, const uint32_t* attachments) {
    record("glDiscardFramebufferEXT", std::make_tuple(target, count, attachments));
    if (!extensionOffered("GL_EXT_discard_framebuffer", "glDiscardFramebufferEXT")) return;
    if (impl_->fn().DiscardFramebufferEXT)
        impl_->fn().DiscardFramebufferEXT(target, count, attachments);
    else if (impl_->fn().InvalidateFramebuffer)
        impl_->fn().InvalidateFramebuffer(target, count, attachments);
}

void GlContext::RenderbufferStorageMultisampleAPPLE(uint32_t target, int32_t samples, uint32_t format,
                                                    int32_t width, int32_t height) {
    record("glRenderbufferStorageMultisampleAPPLE", std::make_tuple(target, samples, format, width, height));
    if (!extensionOffered("GL_APPLE_framebuffer_multisample", "glRenderbufferStorageMultisampleAPPLE"))
        return;
    GlCallRecorder* saved = impl_->recorder;
    impl_->recorder = nullptr;
    RenderbufferStorageMultisample(target, samples, format, width, height);
    impl_->recorder = saved;
}

void GlContext::RenderbufferStorageMultisampleEXT(uint32_t target, int32_t samples, uint32_t format,
                                                  int32_t width, int32_t height) {
    record("glRenderbufferStorageMultisampleEXT", std::make_tuple(target, samples, format, width, height));
    if (!extensionOffered("GL_EXT_framebuffer_multisample", "glRenderbufferStorageMultisampleEXT")) return;
    GlCallRecorder* saved = impl_->recorder;
    impl_->recorder = nullptr;
    RenderbufferStorageMultisample(target, samples, format, width, height);
    impl_->recorder = saved;
}

void GlContext::RenderbufferStorageMultisampleCoverageNV(uint32_t target, int32_t coverageSamples,
                                                         int32_t colorSamples, uint32_t format, int32_t width,
                                                         int32_t height) {
    record("glRenderbufferStorageMultisampleCoverageNV",
           std::make_tuple(target, coverageSamples, colorSamples, format, width, height));
    if (!extensionOffered("GL_NV_framebuffer_multisample_coverage",
                          "glRenderbufferStorageMultisampleCoverageNV"))
        return;
    // Coverage samples have no counterpart here: the colour samples stand.
    GlCallRecorder* saved = impl_->recorder;
    impl_->recorder = nullptr;
    RenderbufferStorageMultisample(target, colorSamples, format, width, height);
    impl_->recorder = saved;
}

void GlContext::BlitFramebufferEXT(int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0,
                                   int32_t dstY0, int32_t dstX1, int32_t dstY1, uint32_t mask,
                                   uint32_t filter) {
    record("glBlitFramebufferEXT",
           std::make_tuple(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter));
    if (!extensionOffered("GL_EXT_framebuffer_blit", "glBlitFramebufferEXT")) return;
    if (!impl_->fn().BlitFramebuffer) return raise(kInvalidOperation);
    impl_->fn().BlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

void GlContext::ResolveMultisampleFramebufferAPPLE() {
    record("glResolveMultisampleFramebufferAPPLE", std::make_tuple());
    if (!extensionOffered("GL_APPLE_framebuffer_multisample", "glResolveMultisampleFramebufferAPPLE")) return;
    const EntryTable& e = impl_->fn();
    if (!e.BlitFramebuffer) return raise(kInvalidOperation);
    // The whole read framebuffer onto the draw framebuffer: the size of the
    // read framebuffer's colour renderbuffer.
    int32_t readFramebuffer = 0, savedRenderbuffer = 0, width = 0, height = 0;
    e.GetIntegerv(kReadFramebufferBinding, &readFramebuffer);
    e.GetIntegerv(kRenderbufferBinding, &savedRenderbuffer);
    int32_t type = 0, name = 0;
    e.GetFramebufferAttachmentParameteriv(kReadFramebuffer, kColorAttachment0, 0x8CD0, &type);
    e.GetFramebufferAttachmentParameteriv(kReadFramebuffer, kColorAttachment0, 0x8CD1, &name);
    if (type == int32_t(kRenderbuffer)) {
        e.BindRenderbuffer(kRenderbuffer, uint32_t(name));
        e.GetRenderbufferParameteriv(kRenderbuffer, kRenderbufferWidth, &width);
        e.GetRenderbufferParameteriv(kRenderbuffer, kRenderbufferHeight, &height);
        e.BindRenderbuffer(kRenderbuffer, uint32_t(savedRenderbuffer));
    }
    if (width <= 0 || height <= 0) return raise(kInvalidOperation);
    e.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, kColorBufferBit, kNearest);
}

namespace {
#define HOSTGL_EXT(extension, ret, Name, params, args)                                                       \
    ret forward##Name params {                                                                               \
        if (GlContext* c = GlContext::current()) return c->Name args;                                        \
        return defaultAnswer<ret>();                                                                         \
    }
#include "host/gl/GlFunctions.def"

struct ProcEntry {
    const char* extension;
    const char* name;
    GlProc proc;
};
const ProcEntry kProcs[] = {
#define HOSTGL_EXT(extension, ret, Name, params, args)                                                       \
    {extension, "gl" #Name, reinterpret_cast<GlProc>(forward##Name)},
#include "host/gl/GlFunctions.def"
};
} // namespace

GlProc GlContext::lookupProcedure(const char* name) const {
    if (!name) return nullptr;
    for (const ProcEntry& p : kProcs)
        if (std::strcmp(p.name, name) == 0) return hasExtension(p.extension) ? p.proc : nullptr;
    return nullptr;
}

// ---- Drawables

bool GlContext::renderbufferStorageFromLayer(uint32_t target, DrawableLayer* layer) {
    record("renderbufferStorageFromLayer", std::make_tuple(target, layer));
    if (impl_->lost) return false;
    const EntryTable& e = impl_->fn();
    int32_t bound = 0;
    e.GetIntegerv(kRenderbufferBinding, &bound);
    if (target != kRenderbuffer || bound == 0) {
        raise(kInvalidOperation);
        return false;
    }
    auto& layers = impl_->share->layers;
    if (!layer) {
        // Releases the storage: a 0×0 image.
        e.RenderbufferStorage(target, kRGBA8, 0, 0);
        layers.erase(uint32_t(bound));
        return true;
    }
    if (faults.refuseStorage) return false;
    int32_t limit = 0;
    e.GetIntegerv(kMaxRenderbufferSize, &limit);
    if (layer->width() <= 0 || layer->height() <= 0 || layer->width() > limit || layer->height() > limit)
        return false;
    if (faults.outOfMemory > 0) {
        --faults.outOfMemory;
        raise(kOutOfMemory);
        return false;
    }
    // Errors the renderer has not read yet stay pending for it.
    for (uint32_t pending; (pending = e.GetError()) != kNoError;) raise(pending);
    uint32_t format = layer->colorFormat() == DrawableLayer::ColorFormat::RGB565 ? kRGB565 : kRGBA8;
    // A multisampled drawable takes as many samples as it asks for, up to
    // what the driver has; a driver without multisampled storage gives one.
    int32_t samples = 0;
    if (layer->samples() > 1 && e.RenderbufferStorageMultisample) {
        int32_t most = 0;
        e.GetIntegerv(kMaxSamples, &most);
        samples = std::min(layer->samples(), most);
        if (samples < 2) samples = 0;
    }
    if (samples > 0)
        e.RenderbufferStorageMultisample(target, samples, format, layer->width(), layer->height());
    else
        e.RenderbufferStorage(target, format, layer->width(), layer->height());
    if (uint32_t error = e.GetError(); error != kNoError) {
        raise(error);
        return false;
    }
    layers[uint32_t(bound)] = LayerBinding{layer->state(), layer->width(), layer->height(), format, samples};
    return true;
}

bool GlContext::presentRenderbuffer(uint32_t target) {
    record("presentRenderbuffer", std::make_tuple(target));
    if (impl_->lost || target != kRenderbuffer) return false;
    const EntryTable& e = impl_->fn();
    int32_t bound = 0;
    e.GetIntegerv(kRenderbufferBinding, &bound);
    auto it = impl_->share->layers.find(uint32_t(bound));
    if (it == impl_->share->layers.end()) return false;
    std::shared_ptr<DrawableLayer::State> layer = it->second.layer.lock();
    if (!layer) return false;
    const int32_t w = it->second.width, h = it->second.height;

    // Reads the renderbuffer through a framebuffer of its own, leaving the
    // renderer's bindings and state as they were.
    int32_t savedFramebuffer = 0, savedAlignment = 0;
    e.GetIntegerv(kFramebufferBinding, &savedFramebuffer);
    e.GetIntegerv(kPackAlignment, &savedAlignment);
    uint32_t framebuffer = 0;
    e.GenFramebuffers(1, &framebuffer);
    e.BindFramebuffer(kFramebuffer, framebuffer);
    e.FramebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, uint32_t(bound));
    bool complete = e.CheckFramebufferStatus(kFramebuffer) == kFramebufferComplete;
    // A multisampled drawable is resolved into a renderbuffer of one sample
    // a pixel first: that is what is read and shown.
    uint32_t resolved = 0, resolveFramebuffer = 0;
    if (complete && it->second.samples > 1) {
        e.GenRenderbuffers(1, &resolved);
        e.BindRenderbuffer(kRenderbuffer, resolved);
        e.RenderbufferStorage(kRenderbuffer, it->second.format, w, h);
        e.BindRenderbuffer(kRenderbuffer, uint32_t(bound));
        e.GenFramebuffers(1, &resolveFramebuffer);
        e.BindFramebuffer(kDrawFramebuffer, resolveFramebuffer);
        e.FramebufferRenderbuffer(kDrawFramebuffer, kColorAttachment0, kRenderbuffer, resolved);
        complete = e.CheckFramebufferStatus(kDrawFramebuffer) == kFramebufferComplete;
        if (complete) {
            // The scissor is the only state a blit obeys.
            // Errors the renderer has not read yet stay pending for it.
            for (uint32_t pending; (pending = e.GetError()) != kNoError;) raise(pending);
            const bool scissor = e.IsEnabled(kScissorTest);
            e.Disable(kScissorTest);
            e.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, kColorBufferBit, kNearest);
            if (scissor) e.Enable(kScissorTest);
            complete = e.GetError() == kNoError;
        }
        e.BindFramebuffer(kReadFramebuffer, resolveFramebuffer);
    }
    std::vector<uint8_t>& rgba = impl_->readback;
    if (complete) {
        rgba.resize(size_t(w) * size_t(h) * 4);
        e.PixelStorei(kPackAlignment, 1);
        e.ReadPixels(0, 0, w, h, kRGBA, kUnsignedByte, rgba.data());
        e.PixelStorei(kPackAlignment, savedAlignment);
        if (resolved) e.BindFramebuffer(kFramebuffer, framebuffer);
        if (!layer->retained) {
            // The next frame must not find this one: poison the pixels.
            float clear[4];
            int32_t mask[4];
            e.GetFloatv(0x0C22 /* colour clear value */, clear);
            e.GetIntegerv(0x0C23 /* colour write mask */, mask);
            bool scissor = e.IsEnabled(kScissorTest);
            e.Disable(kScissorTest);
            e.ColorMask(1, 1, 1, 1);
            e.ClearColor(float((kPoisonArgb >> 16) & 0xFF) / 255.0f,
                         float((kPoisonArgb >> 8) & 0xFF) / 255.0f, float(kPoisonArgb & 0xFF) / 255.0f,
                         float(kPoisonArgb >> 24) / 255.0f);
            e.Clear(kColorBufferBit);
            e.ClearColor(clear[0], clear[1], clear[2], clear[3]);
            e.ColorMask(uint8_t(mask[0]), uint8_t(mask[1]), uint8_t(mask[2]), uint8_t(mask[3]));
            if (scissor) e.Enable(kScissorTest);
        }
    }
    e.BindFramebuffer(kFramebuffer, uint32_t(savedFramebuffer));
    e.DeleteFramebuffers(1, &framebuffer);
    if (resolveFramebuffer) e.DeleteFramebuffers(1, &resolveFramebuffer);
    // The resolved pixels stay until the window has shown them.
    struct ResolvedRenderbuffer {
        const EntryTable& e;
        uint32_t name;
        ~ResolvedRenderbuffer() {
            if (name) e.DeleteRenderbuffers(1, &name);
        }
    } resolvedGuard{e, resolved};
    if (!complete) return false;

    // GL rows run bottom up; the picture's top down. A picture of the same
    // size is written over in place.
    if (layer->picture.width() != w || layer->picture.height() != h)
        layer->picture = hostcg::BitmapContext(w, h);
    hostcg::BitmapContext& picture = layer->picture;
    const uint32_t opaque = layer->opaque ? 0xFF000000u : 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = rgba.data() + size_t(h - 1 - y) * size_t(w) * 4;
        uint32_t* out = picture.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x, row += 4) {
            uint32_t word;
            std::memcpy(&word, row, 4); // R, G, B, A in memory
            out[x] =
                ((word & 0x00FF0000u) >> 16 | (word & 0x000000FFu) << 16 | (word & 0xFF00FF00u)) | opaque;
        }
    }
    ++layer->presents;
    if (impl_->window && !showOnWindow(resolved ? resolved : uint32_t(bound), w, h)) return false;
    if (layer->surface)
        layer->surface->present(layer->picture.data(), layer->picture.width(), layer->picture.height(),
                                layer->picture.stride());
    return true;
}

// Copies the renderbuffer onto the window's framebuffer and swaps.
bool GlContext::showOnWindow(uint32_t renderbuffer, int32_t width, int32_t height) {
    const EntryTable& e = impl_->fn();
    if (!e.BlitFramebuffer) return false;
    int32_t savedFramebuffer = 0;
    e.GetIntegerv(kFramebufferBinding, &savedFramebuffer);
    uint32_t framebuffer = 0;
    e.GenFramebuffers(1, &framebuffer);
    e.BindFramebuffer(kReadFramebuffer, framebuffer);
    e.FramebufferRenderbuffer(kReadFramebuffer, kColorAttachment0, kRenderbuffer, renderbuffer);
    e.BindFramebuffer(kDrawFramebuffer, 0);
    // The layer's top row at the window's top; a window the window system
    // resized shows it stretched by as much.
    int shownWidth = 0, shownHeight = 0;
    impl_->window->shownPixelSize(shownWidth, shownHeight);
    const int32_t openedWidth = impl_->window->pixelWidth(), openedHeight = impl_->window->pixelHeight();
    const int32_t toWidth = openedWidth > 0 ? int32_t(int64_t(width) * shownWidth / openedWidth) : width;
    const int32_t toHeight =
        openedHeight > 0 ? int32_t(int64_t(height) * shownHeight / openedHeight) : height;
    e.BlitFramebuffer(0, 0, width, height, 0, shownHeight - toHeight, toWidth, shownHeight, kColorBufferBit,
                      kNearest);
    e.BindFramebuffer(kFramebuffer, uint32_t(savedFramebuffer));
    e.DeleteFramebuffers(1, &framebuffer);
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(impl_->window->nativeWindow()));
    return true;
}

} // namespace hostgl
