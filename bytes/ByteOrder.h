// Integers stored in bytes: loads and stores of 16, 24, 32 and 64 bits in
// either byte order, at any address (no alignment is assumed: every access
// goes byte by byte through unsigned values, so no pointer is reinterpreted
// and no signed value is shifted).
#pragma once

#include <cstdint>

namespace bytes {

namespace detail {
inline const uint8_t* at(const void* p) {
    return static_cast<const uint8_t*>(p);
}
inline uint8_t* at(void* p) {
    return static_cast<uint8_t*>(p);
}
} // namespace detail

// n bytes (1 to 8) in either order; the fixed widths below are these with
// n known.
inline uint64_t loadBe(const void* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | detail::at(p)[i];
    return v;
}
inline uint64_t loadLe(const void* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | detail::at(p)[i];
    return v;
}
// The low n bytes (1 to 8) of v in either order.
inline void storeBe(void* p, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i, v >>= 8) detail::at(p)[i] = uint8_t(v);
}
inline void storeLe(void* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i, v >>= 8) detail::at(p)[i] = uint8_t(v);
}

inline uint16_t loadBe16(const void* p) {
    return uint16_t(loadBe(p, 2));
}
inline uint32_t loadBe24(const void* p) {
    return uint32_t(loadBe(p, 3));
}
inline uint32_t loadBe32(const void* p) {
    return uint32_t(loadBe(p, 4));
}
inline uint64_t loadBe64(const void* p) {
    return loadBe(p, 8);
}
inline uint16_t loadLe16(const void* p) {
    return uint16_t(loadLe(p, 2));
}
inline uint32_t loadLe24(const void* p) {
    return uint32_t(loadLe(p, 3));
}
inline uint32_t loadLe32(const void* p) {
    return uint32_t(loadLe(p, 4));
}
inline uint64_t loadLe64(const void* p) {
    return loadLe(p, 8);
}

// Only the low bits of v are stored (the low 24 for the 24-bit stores).
inline void storeBe16(void* p, uint32_t v) {
    storeBe(p, v, 2);
}
inline void storeBe24(void* p, uint32_t v) {
    storeBe(p, v, 3);
}
inline void storeBe32(void* p, uint32_t v) {
    storeBe(p, v, 4);
}
inline void storeBe64(void* p, uint64_t v) {
    storeBe(p, v, 8);
}
inline void storeLe16(void* p, uint32_t v) {
    storeLe(p, v, 2);
}
inline void storeLe24(void* p, uint32_t v) {
    storeLe(p, v, 3);
}
inline void storeLe32(void* p, uint32_t v) {
    storeLe(p, v, 4);
}
inline void storeLe64(void* p, uint64_t v) {
    storeLe(p, v, 8);
}

// Appends the stored form to a byte container (std::vector<uint8_t>,
// std::string, or any with push_back of a byte).
template <class Bytes>
void appendBe(Bytes& out, uint64_t v, int n) {
    uint8_t stored[8];
    storeBe(stored, v, n);
    for (int i = 0; i < n; ++i) out.push_back(static_cast<typename Bytes::value_type>(stored[i]));
}
template <class Bytes>
void appendLe(Bytes& out, uint64_t v, int n) {
    uint8_t stored[8];
    storeLe(stored, v, n);
    for (int i = 0; i < n; ++i) out.push_back(static_cast<typename Bytes::value_type>(stored[i]));
}
template <class Bytes>
void appendBe16(Bytes& out, uint32_t v) {
    appendBe(out, v, 2);
}
template <class Bytes>
void appendBe32(Bytes& out, uint32_t v) {
    appendBe(out, v, 4);
}
template <class Bytes>
void appendLe16(Bytes& out, uint32_t v) {
    appendLe(out, v, 2);
}
template <class Bytes>
void appendLe32(Bytes& out, uint32_t v) {
    appendLe(out, v, 4);
}

// A 24-bit value read as signed (two's complement in its own width).
inline int32_t signExtend24(uint32_t v) {
    v &= 0xFFFFFFu;
    return v & 0x800000u ? int32_t(v) - 0x1000000 : int32_t(v);
}

} // namespace bytes
