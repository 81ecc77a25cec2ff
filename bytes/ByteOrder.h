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

template <int N>
inline uint64_t loadBig(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < N; ++i) v = (v << 8) | p[i];
    return v;
}
template <int N>
inline uint64_t loadLittle(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = N - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
template <int N>
inline void storeBig(uint8_t* p, uint64_t v) {
    for (int i = N - 1; i >= 0; --i, v >>= 8) p[i] = uint8_t(v);
}
template <int N>
inline void storeLittle(uint8_t* p, uint64_t v) {
    for (int i = 0; i < N; ++i, v >>= 8) p[i] = uint8_t(v);
}
} // namespace detail

inline uint16_t loadBe16(const void* p) {
    return uint16_t(detail::loadBig<2>(detail::at(p)));
}
inline uint32_t loadBe24(const void* p) {
    return uint32_t(detail::loadBig<3>(detail::at(p)));
}
inline uint32_t loadBe32(const void* p) {
    return uint32_t(detail::loadBig<4>(detail::at(p)));
}
inline uint64_t loadBe64(const void* p) {
    return detail::loadBig<8>(detail::at(p));
}
inline uint16_t loadLe16(const void* p) {
    return uint16_t(detail::loadLittle<2>(detail::at(p)));
}
inline uint32_t loadLe24(const void* p) {
    return uint32_t(detail::loadLittle<3>(detail::at(p)));
}
inline uint32_t loadLe32(const void* p) {
    return uint32_t(detail::loadLittle<4>(detail::at(p)));
}
inline uint64_t loadLe64(const void* p) {
    return detail::loadLittle<8>(detail::at(p));
}

// n bytes (1 to 8) in either order, for formats whose field width is data.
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

// Only the low bits of v are stored (the low 24 for the 24-bit stores).
inline void storeBe16(void* p, uint32_t v) {
    detail::storeBig<2>(detail::at(p), v);
}
inline void storeBe24(void* p, uint32_t v) {
    detail::storeBig<3>(detail::at(p), v);
}
inline void storeBe32(void* p, uint32_t v) {
    detail::storeBig<4>(detail::at(p), v);
}
inline void storeBe64(void* p, uint64_t v) {
    detail::storeBig<8>(detail::at(p), v);
}
inline void storeLe16(void* p, uint32_t v) {
    detail::storeLittle<2>(detail::at(p), v);
}
inline void storeLe24(void* p, uint32_t v) {
    detail::storeLittle<3>(detail::at(p), v);
}
inline void storeLe32(void* p, uint32_t v) {
    detail::storeLittle<4>(detail::at(p), v);
}
inline void storeLe64(void* p, uint64_t v) {
    detail::storeLittle<8>(detail::at(p), v);
}

// Appends the stored form to a byte container (std::vector<uint8_t>,
// std::string, or any with push_back of a byte).
template <class Bytes>
void appendBe(Bytes& out, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<typename Bytes::value_type>(uint8_t(v >> (8 * i))));
}
template <class Bytes>
void appendLe(Bytes& out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<typename Bytes::value_type>(uint8_t(v >> (8 * i))));
}
template <class Bytes>
void appendBe16(Bytes& out, uint32_t v) {
    appendBe(out, v, 2);
}
template <class Bytes>
void appendBe24(Bytes& out, uint32_t v) {
    appendBe(out, v, 3);
}
template <class Bytes>
void appendBe32(Bytes& out, uint32_t v) {
    appendBe(out, v, 4);
}
template <class Bytes>
void appendBe64(Bytes& out, uint64_t v) {
    appendBe(out, v, 8);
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
