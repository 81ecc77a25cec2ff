// The line protocol between the differential drivers (Node.js scripts under
// differential/) and the oracle programs: doubles travel as the 16 hex
// digits of their bits (one NaN), texts as 4 hex digits per UTF-16 unit,
// with "~" for the empty text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vm/core/String.h"

namespace qvmplus::oracle {

inline double fromBits(const std::string& hex) {
    uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline std::string bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if (d != d) bits = 0x7ff8000000000000ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

inline std::u16string decodeUnits(const std::string& hex) {
    std::u16string units;
    if (hex == "~") return units;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4)
        units.push_back(static_cast<char16_t>(std::strtoul(hex.substr(i, 4).c_str(), nullptr, 16)));
    return units;
}

inline std::string unitsOf(const String* s) {
    if (s->length() == 0) return "~";
    std::string out;
    char unit[8];
    for (int32_t i = 0; i < s->length(); ++i) {
        std::snprintf(unit, sizeof unit, "%04x", unsigned(s->codeUnitAt(i)));
        out += unit;
    }
    return out;
}

}  // namespace qvmplus::oracle
