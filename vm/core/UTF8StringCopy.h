// A temporary NUL-terminated UTF-8 copy of a String, held by native code for
// the duration of a call. Its buffer is plain data of the string's collector
// (or the shared empty buffer) and is freed when the copy goes away.
#pragma once

#include <cstdint>

namespace qvmplus {

class String;

class UTF8StringCopy {
public:
    // Null or empty: the empty copy. A 16-bit text that cannot be converted
    // (it ends in an unpaired high surrogate) also gives the empty copy.
    explicit UTF8StringCopy(String* s);
    ~UTF8StringCopy();
    UTF8StringCopy(const UTF8StringCopy&) = delete;
    UTF8StringCopy& operator=(const UTF8StringCopy&) = delete;

    const char* c_str() const { return reinterpret_cast<const char*>(bytes); }

    uint8_t* bytes;
    int32_t length;
};

} // namespace qvmplus
