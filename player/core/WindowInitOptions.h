// The creation options of a native window: its type, system chrome, render
// mode and four flags, with the conversions to and from the names script
// code uses. A counted managed object: each script NativeWindowInitOptions
// holds one, and every native window is one (Window derives from it).
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/RCObject.h"

namespace qvmplus {
class String;
class Toplevel;
} // namespace qvmplus

namespace player {

class WindowInitOptions : public HXgc::RCObject {
public:
    enum Type : int32_t { kNormal, kLightweight, kUtility, kModal };
    enum SystemChrome : int32_t { kStandard, kAlternate, kUtilityChrome, kNone };
    enum RenderMode : int32_t { kAuto, kCpu, kGpu, kDirect };

    // Options with their defaults, on the collector's counted heap.
    static WindowInitOptions* create(HXgc::GC* gc);
    WindowInitOptions() = default;
    ~WindowInitOptions() override;

    // The names are interned strings of the calling code's core. A value
    // outside its range gives null (the chrome: "standard").
    qvmplus::String* typeName(qvmplus::Toplevel* toplevel) const;
    qvmplus::String* systemChromeName(qvmplus::Toplevel* toplevel) const;
    qvmplus::String* renderModeName(qvmplus::Toplevel* toplevel) const;
    // A name not in the list raises ArgumentError 2004 and leaves the
    // option as it was.
    void setTypeName(qvmplus::Toplevel* toplevel, qvmplus::String* name);
    void setSystemChromeName(qvmplus::Toplevel* toplevel, qvmplus::String* name);
    void setRenderModeName(qvmplus::Toplevel* toplevel, qvmplus::String* name);

    int32_t type = kNormal;
    int32_t systemChrome = kStandard;
    int32_t renderMode = kAuto;
    bool transparent = false;
    bool minimizable = true;
    bool maximizable = true;
    bool resizable = true;

protected:
    // Every option field cleared (what a window leaves behind).
    void clearOptions();
};

} // namespace player
