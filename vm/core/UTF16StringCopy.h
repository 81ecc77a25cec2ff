// A temporary 0-terminated UTF-16 copy of a String, held by native code for
// the duration of a call; freed when the copy goes away.
#pragma once

#include <cstdint>

namespace qvmplus {

class String;

class UTF16StringCopy {
public:
    explicit UTF16StringCopy(String* s);
    ~UTF16StringCopy();
    UTF16StringCopy(const UTF16StringCopy&) = delete;
    UTF16StringCopy& operator=(const UTF16StringCopy&) = delete;

    char16_t* units;
    int32_t length;
};

} // namespace qvmplus
