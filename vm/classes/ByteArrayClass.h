// The class object of the script class ByteArray: it makes ByteArrayObject
// instances and holds the default object encoding new instances start with.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ByteArrayClass : public ClassClosure {
public:
    explicit ByteArrayClass(VTable* cvtable);

    static ScriptObject* createInstance(ClassClosure* cls);

    // Stored as given; read by later constructions.
    uint32_t get_defaultObjectEncoding() const { return defaultObjectEncoding_; }
    void set_defaultObjectEncoding(uint32_t encoding) { defaultObjectEncoding_ = encoding; }

private:
    uint32_t defaultObjectEncoding_ = 3;
};

} // namespace qvmplus
