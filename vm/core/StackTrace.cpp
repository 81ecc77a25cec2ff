#include "vm/core/StackTrace.h"

#include <new>

#include "gc/GC.h"
#include "gc/RCObject-inline.h"
#include "vm/core/QvmCoreState.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"

namespace qvmplus {

StackTrace* StackTrace::create(HXgc::GC* gc, int32_t depth) {
    uint32_t records = uint32_t(depth > 1 ? depth : 1);
    // Conservatively scanned: the records hold method, name and file words.
    void* memory = gc->allocateExtra(uint32_t(sizeof(StackTrace)), (records - 1) * uint32_t(sizeof(Frame)),
                                     HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize);
    return new (memory) StackTrace(depth);
}

StackTrace::~StackTrace() {
    if (text_) HXgc::RCObject::decrementRef(text_);
    for (int32_t i = 0; i < depth_; ++i)
        if (const void* s = heldString(frames_[i])) HXgc::RCObject::decrementRef(s);
}

const void* StackTrace::heldString(const Frame& f) {
    if (f.method == kNativeMarker) return nullptr;
    return reinterpret_cast<const void*>(f.isMethod() ? f.fileOrIdentity2 : f.nameOrIdentity1);
}

void StackTrace::setFrame(int32_t i, const Frame& f) {
    if (const void* s = heldString(f)) HXgc::RCObject::incrementRef(s);
    if (const void* s = heldString(frames_[i])) HXgc::RCObject::decrementRef(s);
    frames_[i] = f;
}

void StackTrace::writeSourcePath(PrintWriter& out, const String* name) {
    int32_t n = name->length();
    char16_t separator = u'/';
    for (int32_t i = 0; i < n; ++i)
        if (name->codeUnitAt(i) == u'\\') separator = u'\\';
    bool afterSeparator = false;
    for (int32_t i = 0; i < n; ++i) {
        char16_t c = name->codeUnitAt(i);
        if (c == u';') {
            if (afterSeparator) continue;
            c = separator;
        }
        afterSeparator = c == separator;
        out.writeCodePoint(c);
    }
}

String* StackTrace::renderText(QvmCoreState* core) {
    if (text_) return text_;
    StringBuffer out(core->gc());
    int32_t count = depth_ < kMaxRenderedFrames ? depth_ : kMaxRenderedFrames;
    for (int32_t i = 0; i < count; ++i) {
        const Frame& f = frames_[i];
        if (!f.isMethod()) continue;
        if (i != 0) out.writeChar('\n');
        out.writeCString("\tat ");
        String* name = core->methodName(reinterpret_cast<const MethodInfo*>(f.method));
        if (name)
            out.writeString(name);
        else
            out.writeChar('?');
        out.writeCString("()");
        if (f.fileOrIdentity2) {
            out.writeChar('[');
            writeSourcePath(out, reinterpret_cast<const String*>(f.fileOrIdentity2));
            out.writeChar(':');
            out.writeInt(int32_t(f.line));
            out.writeChar(']');
        }
    }
    String* text = out.length() ? out.toString(core) : core->emptyString();
    HXgc::RCObject::incrementRef(text);
    text_ = text;
    return text_;
}

} // namespace qvmplus
