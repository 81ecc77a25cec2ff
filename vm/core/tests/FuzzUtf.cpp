// Arbitrary bytes through the UTF converters, read both as UTF-8 and as
// UTF-16 units. Checks: no crash; counting and converting agree; lenient
// decoding never fails and strict decoding, when it succeeds, gives the same
// units; UTF-16 text encodes to UTF-8 that decodes strictly to the same units
// with every unpaired surrogate replaced by U+FFFD.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vm/core/UnicodeUtils.h"

using namespace qvmplus;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void asUtf8(const uint8_t* data, int32_t size) {
    int32_t n = utf8ToUtf16(data, size, nullptr, 0, false);
    check(n >= 0 && n <= 2 * size);
    std::vector<char16_t> lenient(size_t(n) + 1);
    check(utf8ToUtf16(data, size, lenient.data(), n, false) == n);
    int32_t s = utf8ToUtf16(data, size, nullptr, 0, true);
    if (s >= 0) {
        check(s == n);
        std::vector<char16_t> strict(size_t(s) + 1);
        check(utf8ToUtf16(data, size, strict.data(), s, true) == s);
        for (int32_t i = 0; i < s; ++i) check(strict[size_t(i)] == lenient[size_t(i)]);
    }
    for (int32_t i = 0; i < size;) {
        uint32_t v = 0;
        int32_t len = utf8DecodeOne(data + i, size - i, &v, true);
        if (len == 0) {
            ++i;
            continue;
        }
        // Leads FE and FF decode like FC and FD (their lowest bit is the
        // value's), so only lower leads come back byte for byte.
        uint8_t out[6];
        check(utf8EncodeOne(v, out) == len);
        for (int32_t k = data[i] >= 0xFE ? 1 : 0; k < len; ++k) check(out[k] == data[i + k]);
        i += len;
    }
}

void asUtf16(const uint8_t* data, int32_t size) {
    std::vector<char16_t> units(size_t(size / 2));
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    const int32_t count = int32_t(units.size());
    int32_t n = utf16ToUtf8(units.data(), count, nullptr, 0);
    // Only a high surrogate in the last unit makes the conversion fail.
    bool trailingHigh = count > 0 && units.back() >= 0xD800 && units.back() <= 0xDBFF;
    if (n < 0) {
        check(trailingHigh);
        return;
    }
    std::vector<uint8_t> bytes(size_t(n) + 1);
    check(utf16ToUtf8(units.data(), count, bytes.data(), n) == n);
    std::vector<char16_t> expect;
    for (int32_t i = 0; i < count; ++i) {
        char16_t u = units[size_t(i)];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[size_t(i + 1)] >= 0xDC00 &&
            units[size_t(i + 1)] <= 0xDFFF) {
            expect.push_back(u);
            expect.push_back(units[size_t(++i)]);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            expect.push_back(0xFFFD);
        } else {
            expect.push_back(u);
        }
    }
    int32_t m = utf8ToUtf16(bytes.data(), n, nullptr, 0, true);
    check(m == int32_t(expect.size()));
    std::vector<char16_t> back(size_t(m) + 1);
    check(utf8ToUtf16(bytes.data(), n, back.data(), m, true) == m);
    for (int32_t i = 0; i < m; ++i) check(back[size_t(i)] == expect[size_t(i)]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    asUtf8(data, int32_t(size));
    asUtf16(data, int32_t(size));
    return 0;
}
