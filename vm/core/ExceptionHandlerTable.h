// The exception handlers of one method body, in the order the body lists
// them (the verifier builds the table and the method keeps it). A handler
// covers the code offsets from <= offset < to and catches values of its
// exception type (null: everything).
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"

namespace HXgc {
class GC;
}

namespace qvmplus {

class Traits;

class ExceptionHandlerTable : public HXgc::GCFinalizedObject {
public:
    struct Handler {
        Traits* exceptionType;
        Traits* scopeType;
        int32_t target;
        int32_t from;
        int32_t to;
    };

    // A zeroed table of count handlers.
    static ExceptionHandlerTable* create(HXgc::GC* gc, int32_t count);

    int32_t count() const { return count_; }
    Handler& handler(int32_t i) { return handlers_[i]; }
    const Handler& handler(int32_t i) const { return handlers_[i]; }

private:
    explicit ExceptionHandlerTable(int32_t count) : count_(count) {}

    int32_t count_;
    Handler handlers_[1];
};

} // namespace qvmplus
