// The number conversions that produce or read VM Strings, over the buffer
// forms of NumberUtils.
#include <cmath>
#include <string_view>

#include "vm/core/NumberUtils.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

namespace qvmplus {

namespace {

String* fixedWord(StringCore* core, double value) {
    const char* word = std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    return String::fromLatin1(core, word, -1, 0, true);
}

String* latin1Copy(StringCore* core, const char* text, int32_t length) {
    return String::fromLatin1(core, text, length, String::kAuto, false);
}

} // namespace

String* NumberUtils::doubleToString(StringCore* core, double value, int32_t mode, int32_t precision,
                                    ConversionCompat compat) {
    if (!std::isfinite(value)) return fixedWord(core, value);
    char buffer[kDoubleToStringBufferSize];
    int32_t length = doubleToChars(value, mode, precision, buffer, compat);
    return length < 0 ? nullptr : latin1Copy(core, buffer, length);
}

String* NumberUtils::doubleToRadixString(StringCore* core, double value, int32_t radix) {
    if (radix < 2 || radix > 36) return nullptr;
    if (!std::isfinite(value)) return fixedWord(core, value);
    char buffer[kRadixBufferSize];
    int32_t length = doubleToRadixChars(value, radix, buffer);
    return length < 0 ? nullptr : latin1Copy(core, buffer, length);
}

String* NumberUtils::integerToDecimalString(StringCore* core, int32_t value, bool isUnsigned) {
    char buffer[12];
    int32_t length = int32_t(sizeof(buffer));
    const char* text = integerToChars(value, buffer, &length, 10, isUnsigned);
    return latin1Copy(core, text, length);
}

String* NumberUtils::formatInteger(StringCore* core, int32_t value, int32_t radix, bool isUnsigned) {
    char buffer[65];
    int32_t length = int32_t(sizeof(buffer));
    const char* text = integerToChars(value, buffer, &length, radix, isUnsigned);
    return text ? latin1Copy(core, text, length) : nullptr;
}

double String::toNumber(ConversionCompat compat) const {
    if (is8Bit())
        return NumberUtils::toNumber(
            std::string_view(reinterpret_cast<const char*>(text8()), size_t(length_)), compat);
    return NumberUtils::toNumber(std::u16string_view(text16(), size_t(length_)), compat);
}

} // namespace qvmplus
