#include "player/core/WindowInitOptions.h"

#include <cstring>
#include <new>

#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

using qvmplus::String;
using qvmplus::Toplevel;

const char* const kTypeNames[] = {"normal", "lightweight", "utility", "modal"};
const char* const kChromeNames[] = {"standard", "alternate", "utility", "none"};
const char* const kRenderModeNames[] = {"auto", "cpu", "gpu", "direct"};

String* constant(Toplevel* toplevel, const char* text) {
    return toplevel->core()->internStaticLatin1(text);
}

String* nameIn(Toplevel* toplevel, const char* const (&names)[4], int32_t value) {
    return value >= 0 && value < 4 ? constant(toplevel, names[value]) : nullptr;
}

// The index of the interned name in the list, else ArgumentError 2004.
int32_t valueOf(Toplevel* toplevel, const char* const (&names)[4], String* name) {
    if (name) {
        String* interned = toplevel->core()->internStringObject(name);
        for (int32_t i = 0; i < 4; ++i)
            if (interned == constant(toplevel, names[i])) return i;
    }
    toplevel->raiseArgumentError(qvmplus::kInvalidParameterError);
}

} // namespace

WindowInitOptions* WindowInitOptions::create(HXgc::GC* gc) {
    void* p = gc->allocate(sizeof(WindowInitOptions),
                           HXgc::GC::kZero | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted);
    return new (p) WindowInitOptions();
}

WindowInitOptions::~WindowInitOptions() = default;

void WindowInitOptions::clearOptions() {
    type = systemChrome = renderMode = 0;
    transparent = minimizable = maximizable = resizable = false;
}

String* WindowInitOptions::typeName(Toplevel* toplevel) const {
    return nameIn(toplevel, kTypeNames, type);
}

String* WindowInitOptions::systemChromeName(Toplevel* toplevel) const {
    return constant(toplevel,
                    systemChrome >= 1 && systemChrome <= 3 ? kChromeNames[systemChrome] : kChromeNames[0]);
}

String* WindowInitOptions::renderModeName(Toplevel* toplevel) const {
    return nameIn(toplevel, kRenderModeNames, renderMode);
}

void WindowInitOptions::setTypeName(Toplevel* toplevel, String* name) {
    type = valueOf(toplevel, kTypeNames, name);
}

void WindowInitOptions::setSystemChromeName(Toplevel* toplevel, String* name) {
    systemChrome = valueOf(toplevel, kChromeNames, name);
}

void WindowInitOptions::setRenderModeName(Toplevel* toplevel, String* name) {
    renderMode = valueOf(toplevel, kRenderModeNames, name);
}

} // namespace player
