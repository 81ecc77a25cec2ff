// An OpenGL ES 2 context over Mesa's EGL: the only way the system reaches
// GL. Headless, it is made on EGL's surfaceless platform (a 1×1 pbuffer
// where that is missing) and is current without a surface; contexts made
// with another share its objects. Every entry point of GlFunctions.def is a
// member of the same name that passes the call on, through a call recorder
// when one is set, under the faults a test injects (allocations out of
// memory, storage refused, the context lost), and with the strings and
// limits of the context's device profile.
//
// A drawable is a renderbuffer given storage from a DrawableLayer;
// presenting it reads it back into the layer's picture (or, in a window,
// shows it on the window).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "host/gl/GlCallRecorder.h"
#include "host/gl/GlDeviceProfile.h"

namespace hostuikit {
class SdlWindow;
}

namespace hostgl {

class DrawableLayer;

// What the procedure lookup answers; cast to the entry's Proc type.
using GlProc = void (*)();

#define HOSTGL_EXT(extension, ret, Name, params, args) using Name##Proc = ret(*) params;
#include "host/gl/GlFunctions.def"

// Faults a test arms on a context.
struct GlFaults {
    // The next n allocating calls (storage, texture images, buffer data)
    // do nothing and raise GL_OUT_OF_MEMORY.
    int32_t outOfMemory = 0;
    // Storage from a layer is refused.
    bool refuseStorage = false;
    // The next n links fail: the program's link status answers false.
    int32_t failLinks = 0;
};

class GlContext {
public:
    // Null with the reason in error when EGL or GLES cannot be had.
    static std::unique_ptr<GlContext> createHeadless(std::string* error, const GlContext* shareWith = nullptr,
                                                     GlDeviceProfile profile = GlDeviceProfile::mesa());
    // A window of width × height points at scale with a context on it,
    // which owns the window; null with the reason when there is no display
    // or no context. Presents show on the window as well as in the layer.
    static std::unique_ptr<GlContext> createWithWindow(const std::string& title, int width, int height,
                                                       double scale, std::string* error,
                                                       GlDeviceProfile profile = GlDeviceProfile::mesa());
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // False when the context is lost or EGL refuses.
    bool makeCurrent();
    // The window of a window context; null headless.
    hostuikit::SdlWindow* window() const;
    // The context made current last on this thread; null for none.
    static GlContext* current();

    // The fault of a lost context: from now on calls do nothing, strings
    // are null, errors answer GL_CONTEXT_LOST once and makeCurrent fails.
    void loseContext();
    bool isLost() const;
    GlFaults faults;

    // Not owned; null stops recording.
    void setRecorder(GlCallRecorder* recorder);
    GlCallRecorder* recorder() const;

    const GlDeviceProfile& profile() const;
    void setProfile(GlDeviceProfile profile);
    // The real context's major version (3 on Mesa for a version-2 request).
    int32_t apiMajorVersion() const;
    // Whether name is a whole token of the extension string the profile gives.
    bool hasExtension(const char* name) const;
    // An extension's entry point when its extension is offered, else null.
    GlProc lookupProcedure(const char* name) const;

    // The bound renderbuffer of target takes storage of the layer's size and
    // colour format (null: the storage is released and the renderbuffer
    // leaves its layer). False when the fault refuses it, the layer is empty
    // or larger than the renderbuffer limit, or GL fails.
    bool renderbufferStorageFromLayer(uint32_t target, DrawableLayer* layer);
    // Shows the bound renderbuffer of target on its layer. False without a
    // layer, on a lost context or when the read-back fails.
    bool presentRenderbuffer(uint32_t target);

#define HOSTGL_CORE(kind, ret, Name, params, args) ret Name params;
#define HOSTGL_CORE3(kind, ret, Name, params, args) ret Name params;
#define HOSTGL_EXT(extension, ret, Name, params, args) ret Name params;
#include "host/gl/GlFunctions.def"

    struct Impl;

private:
    GlContext();
    bool finishCreation(std::string* error, GlDeviceProfile profile);
    bool showOnWindow(uint32_t renderbuffer, int32_t width, int32_t height);
    bool enter(bool allocates);
    template <typename Tuple>
    void record(const char* name, const Tuple& arguments);
    void raise(uint32_t error);
    bool extensionOffered(const char* extension, const char* entry);
    std::unique_ptr<Impl> impl_;
};

} // namespace hostgl
