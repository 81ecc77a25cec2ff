// The application framework's font: the device's font family names, as the
// framework lists them for applications (the families of the installed
// fonts through the graphics stand-in, each at most 256 UTF-8 bytes, the
// private families whose names begin with "." left out).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hostuikit {

class Font {
public:
    static constexpr size_t kMaxFamilyNameBytes = 256;
    // Sorted, each once.
    static std::vector<std::string> familyNames();
};

} // namespace hostuikit
