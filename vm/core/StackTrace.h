// A snapshot of the running script stack, taken when an error object is made
// or an exception is thrown, rendered to text on demand (and then only once).
// A managed object of variable size: a header and depth frame records.
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"

namespace qvmplus {

class MethodInfo;
class PrintWriter;
class QvmCoreState;
class String;

class StackTrace : public HXgc::GCFinalizedObject {
public:
    // The 16-byte unit of a trace (and of a sampler's sample).
    struct Frame {
        // The method; kNativeMarker for a native entry; 0 for a pseudo frame.
        uintptr_t method;
        uintptr_t line;
        // The pseudo name, or the native identity word 1.
        uintptr_t nameOrIdentity1;
        // The source file name (String*), or the native identity word 2.
        uintptr_t fileOrIdentity2;

        bool isMethod() const { return method >= 2; }
    };
    static constexpr uintptr_t kNativeMarker = 1;
    // Records beyond this many are not rendered.
    static constexpr int32_t kMaxRenderedFrames = 64;

    // A zeroed trace with room for depth records (at least one).
    static StackTrace* create(HXgc::GC* gc, int32_t depth);
    ~StackTrace() override;

    int32_t depth() const { return depth_; }
    const Frame& frame(int32_t i) const { return frames_[i]; }
    // Stores record i; the pseudo name or file name it holds is counted.
    void setFrame(int32_t i, const Frame& f);
    // The "\tat name()[file:line]" lines of the method records, cached.
    String* renderText(QvmCoreState* core);
    String* cachedText() const { return text_; }
    // A source path with ';' read as the separator (see renderText).
    static void writeSourcePath(PrintWriter& out, const String* name);

private:
    explicit StackTrace(int32_t depth) : depth_(depth) {}
    // The String a record holds: a method's file name or a pseudo name.
    static const void* heldString(const Frame& f);

    int32_t depth_;
    String* text_ = nullptr; // counted
    Frame frames_[1];
};

} // namespace qvmplus
