// A compiled pattern of the regular-expression library, shared by the RegExp
// objects made from one pattern and by the core's pattern cache. A pattern
// that failed to compile holds no code and never matches.
#pragma once

#include "gc/GC.h"
#include "gc/RCObject.h"

struct pcre2_real_code_8;

namespace qvmplus {

class CompiledRegExp : public HXgc::RCObject {
public:
    // Takes ownership of code (null for a failed compile).
    static CompiledRegExp* create(HXgc::GC* gc, pcre2_real_code_8* code);
    explicit CompiledRegExp(pcre2_real_code_8* code) : code_(code) {}
    ~CompiledRegExp() override;
    CompiledRegExp(const CompiledRegExp&) = delete;
    CompiledRegExp& operator=(const CompiledRegExp&) = delete;

    pcre2_real_code_8* code() const { return code_; }

private:
    pcre2_real_code_8* code_;
};

} // namespace qvmplus
