#include "player/legacy/ScriptObjectHandle.h"

#include <cstring>
#include <new>
#include <string>

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace player {

ScriptObjectHandle* ScriptObjectHandle::create(LegacyPlayer* host, ScriptObject* object) {
    HXgc::GC* gc = host->collector();
    HXgc::GCWeakRef* ref = HXgc::GC::weakRefFor(object);
    char* path = nullptr;
    std::string text;
    if (host->targetPathOf(object, text)) {
        path = new char[text.size() + 1];
        std::memcpy(path, text.c_str(), text.size() + 1);
    }
    void* memory = gc->allocate(sizeof(ScriptObjectHandle),
                                HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kZero);
    return new (memory) ScriptObjectHandle(ref, path);
}

ScriptObjectHandle::~ScriptObjectHandle() {
    delete[] path_;
    path_ = nullptr;
    ref_ = nullptr;
}

ScriptObject* ScriptObjectHandle::resolve(LegacyPlayer* host, bool noAccessCheck) const {
    ScriptObject* object = ref_ ? ref_->get<ScriptObject>() : nullptr;
    if (!object && resolvable_ && path_) return host->findTargetObject(path_);
    if (object && !noAccessCheck && !host->mayScript(object)) return nullptr;
    return object;
}

} // namespace player
