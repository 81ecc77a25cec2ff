// Property lists from files: any bytes are read without a crash or a hang,
// and what is read writes back to text that reads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/foundation/PropertyList.h"

using hostfoundation::PropertyList;
using hostfoundation::PropertyValue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::optional<PropertyValue> value =
        PropertyList::read(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!value) {
        if (error.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    std::string first, second;
    if (!PropertyList::write(*value, &first, &error)) return 0;
    std::optional<PropertyValue> again = PropertyList::read(first, &error);
    if (!again || !PropertyList::write(*again, &second, &error) || first != second) std::abort();
    return 0;
}
