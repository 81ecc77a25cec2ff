// Stream bytes written the way the tests read them: B({0x0A, 0x23}) + T(".value"),
// and shown as hex when they differ.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace player::telemetry_test {

using Bytes = std::vector<uint8_t>;

inline Bytes B(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(uint8_t(b));
    return out;
}
inline Bytes T(const char* text) {
    return Bytes(text, text + std::strlen(text));
}
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline std::string hex(const Bytes& bytes) {
    std::string out;
    char cell[4];
    for (uint8_t b : bytes) {
        std::snprintf(cell, sizeof(cell), "%02X ", b);
        out += cell;
    }
    return out;
}

} // namespace player::telemetry_test
