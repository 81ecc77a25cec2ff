#include "vm/core/StringCore.h"

#include "vm/core/String.h"

namespace qvmplus {

StringCore::StringCore(HXgc::GC* gc) : gc_(gc), root_(gc, &shared_, sizeof(shared_)) {
    gc->core = this;
}

StringCore::~StringCore() {
    if (ownsShared_ && shared_.empty) {
        HXgc::RCObject::decrementRef(shared_.empty);
        for (String* s : shared_.chars) HXgc::RCObject::decrementRef(s);
    }
    if (gc_->core == this) gc_->core = nullptr;
}

void StringCore::initSharedStrings() {
    if (shared_.empty) return;
    String* empty = String::createStaticView(gc_, "", 0, String::k8, true);
    HXgc::RCObject::incrementRef(empty);
    for (int i = 0; i < 128; ++i) {
        shared_.chars[i] = String::createStaticView(gc_, &kAsciiText[i], 1, String::k8, true);
        HXgc::RCObject::incrementRef(shared_.chars[i]);
    }
    shared_.empty = empty;
    ownsShared_ = true;
}

void StringCore::adoptSharedStrings(String* empty, String* const* chars) {
    for (int i = 0; i < 128; ++i) shared_.chars[i] = chars[i];
    shared_.empty = empty;
    ownsShared_ = false;
}

void StringCore::dropSharedStrings() {
    shared_ = Shared();
    ownsShared_ = false;
}

} // namespace qvmplus
