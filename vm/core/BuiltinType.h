// The builtin-type codes a type carries (a byte of every Traits), read by the
// atom type tests and the fast paths.
#pragma once

#include <cstdint>

namespace qvmplus {

enum BuiltinType : uint32_t {
    BUILTIN_any = 0,
    BUILTIN_array = 1,
    BUILTIN_boolean = 2,
    BUILTIN_class = 3,
    BUILTIN_date = 4,
    BUILTIN_error = 5,
    BUILTIN_function = 6,
    BUILTIN_int = 7,
    BUILTIN_math = 8,
    BUILTIN_methodClosure = 9,
    BUILTIN_namespace = 10,
    BUILTIN_null = 11,
    BUILTIN_number = 12,
    BUILTIN_object = 13,
    BUILTIN_qName = 14,
    BUILTIN_regexp = 15,
    BUILTIN_string = 16,
    BUILTIN_uint = 17,
    BUILTIN_vector = 18,
    BUILTIN_vectordouble = 19,
    BUILTIN_vectorint = 20,
    BUILTIN_vectorobj = 21,
    BUILTIN_vectoruint = 22,
    BUILTIN_void = 23,
    BUILTIN_xmlList = 24,
    BUILTIN_xml = 25,
    BUILTIN_none = 26,
    BUILTIN_COUNT = 27,
};

} // namespace qvmplus
