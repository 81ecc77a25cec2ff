// Property lists in their XML form, read and written. The reader loads no
// DTD, refuses every external entity (nothing is fetched), bounds the
// expansion of internal entities and the nesting depth, and refuses binary
// lists with a clear error. The writer writes what the reader reads back
// equal; a string that XML cannot carry (control characters, text that is
// not UTF-8) is refused rather than altered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/foundation/PropertyValue.h"

namespace hostfoundation {

class PropertyList {
public:
    // Deepest nesting of arrays and dictionaries read.
    static constexpr int kMaxDepth = 512;

    // Null with a message in *error when the bytes are no property list.
    static std::optional<PropertyValue> read(std::string_view bytes, std::string* error);
    static std::optional<PropertyValue> readFile(const std::string& path, std::string* error);

    static bool write(const PropertyValue& value, std::string* out, std::string* error);
    // Writes a new file and renames it over the old one, so that a reader
    // sees the old list or the new one, never half of either.
    static bool writeFile(const std::string& path, const PropertyValue& value, std::string* error);
};

} // namespace hostfoundation
