#include "vm/classes/CompiledRegExp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <new>

namespace qvmplus {

CompiledRegExp* CompiledRegExp::create(HXgc::GC* gc, pcre2_real_code_8* code) {
    void* p = gc->allocate(sizeof(CompiledRegExp),
                           HXgc::GC::kZero | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted);
    return new (p) CompiledRegExp(code);
}

CompiledRegExp::~CompiledRegExp() {
    pcre2_code_free(code_);
    code_ = nullptr;
}

} // namespace qvmplus
