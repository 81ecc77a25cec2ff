// An unmanaged byte sink that a PrintWriter writes through.
#pragma once

#include <cstddef>

namespace qvmplus {

class NonGCOutputStream {
public:
    virtual ~NonGCOutputStream() = default;
    // Writes a NUL-terminated text.
    virtual void write(const char* text) = 0;
    // Writes count bytes.
    virtual void writeN(const char* bytes, size_t count) = 0;
};

} // namespace qvmplus
