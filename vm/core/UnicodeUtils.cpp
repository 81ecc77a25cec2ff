#include "vm/core/UnicodeUtils.h"

#include <cstring>

#include "gc/GCHeap.h"

namespace qvmplus {

namespace {

inline bool isContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

struct CasePair {
    char16_t unit;
    char16_t mapped;
};

constexpr CasePair kUpperPairs[] = {
#define CASE_UPPER_PAIR(u, m) {u, m},
#include "vm/core/CaseMapping.def"
#undef CASE_UPPER_PAIR
};

constexpr CasePair kLowerPairs[] = {
#define CASE_LOWER_PAIR(u, m) {u, m},
#include "vm/core/CaseMapping.def"
#undef CASE_LOWER_PAIR
};

template <size_t N>
char16_t searchPairs(const CasePair (&pairs)[N], char16_t c) {
    size_t lo = 0, hi = N;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (pairs[mid].unit == c) return pairs[mid].mapped;
        if (pairs[mid].unit < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return c;
}

inline bool in(uint32_t c, uint32_t lo, uint32_t hi) {
    return c >= lo && c <= hi;
}

} // namespace

int32_t utf16ToUtf8(const char16_t* units, int32_t count, uint8_t* out, int32_t capacity) {
    int32_t written = 0;
    uint8_t seq[4];
    for (int32_t i = 0; i < count;) {
        uint32_t u = units[i++];
        int32_t n;
        if (u < 0x80) {
            seq[0] = uint8_t(u);
            n = 1;
        } else if (u < 0x800) {
            seq[0] = uint8_t(0xC0 | (u >> 6));
            seq[1] = uint8_t(0x80 | (u & 0x3F));
            n = 2;
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            if (i == count) return -1;
            uint32_t low = units[i];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ++i;
                uint32_t v = (((u - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
                seq[0] = uint8_t(0xF0 | (v >> 18));
                seq[1] = uint8_t(0x80 | ((v >> 12) & 0x3F));
                seq[2] = uint8_t(0x80 | ((v >> 6) & 0x3F));
                seq[3] = uint8_t(0x80 | (v & 0x3F));
                n = 4;
            } else {
                seq[0] = 0xEF, seq[1] = 0xBF, seq[2] = 0xBD;
                n = 3;
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            seq[0] = 0xEF, seq[1] = 0xBF, seq[2] = 0xBD;
            n = 3;
        } else {
            seq[0] = uint8_t(0xE0 | (u >> 12));
            seq[1] = uint8_t(0x80 | ((u >> 6) & 0x3F));
            seq[2] = uint8_t(0x80 | (u & 0x3F));
            n = 3;
        }
        if (out) {
            if (capacity - written < n) return -1;
            std::memcpy(out + written, seq, size_t(n));
        } else if (written > INT32_MAX - n) {
            return -1;
        }
        written += n;
    }
    return written;
}

int32_t utf8ToUtf16(const uint8_t* bytes, int32_t count, char16_t* out, int32_t capacity, bool strict) {
    int32_t written = 0;
    for (int32_t i = 0; i < count;) {
        uint32_t b = bytes[i];
        int32_t left = count - i;
        char16_t units[2];
        int32_t n = 0, consumed = 1;
        if (b < 0x80) {
            units[0] = char16_t(b);
            n = 1;
        } else if (b >= 0xC0 && b <= 0xDF) {
            if (left >= 2 && isContinuation(bytes[i + 1])) {
                uint32_t v = ((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
                if (v >= 0x80) units[0] = char16_t(v), n = 1, consumed = 2;
            }
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (left >= 3 && isContinuation(bytes[i + 1]) && isContinuation(bytes[i + 2])) {
                uint32_t v = ((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
                if (v >= 0x800) units[0] = char16_t(v), n = 1, consumed = 3;
            }
        } else if (b >= 0xF0 && (!strict || b <= 0xF7)) {
            if (left >= 4 && isContinuation(bytes[i + 1]) && isContinuation(bytes[i + 2]) &&
                isContinuation(bytes[i + 3])) {
                uint32_t v = ((b & 7) << 18) | ((bytes[i + 1] & 0x3F) << 12) | ((bytes[i + 2] & 0x3F) << 6) |
                             (bytes[i + 3] & 0x3F);
                if (v >= 0x10000) {
                    units[0] = char16_t(0xD800 | (((v - 0x10000) >> 10) & 0x3FF));
                    units[1] = char16_t(0xDC00 | (v & 0x3FF));
                    n = 2, consumed = 4;
                }
            }
        }
        if (n == 0) {
            if (strict) return -1;
            units[0] = char16_t(b);
            n = 1;
        }
        if (out) {
            if (capacity - written < n) return -1;
            out[written] = units[0];
            if (n == 2) out[written + 1] = units[1];
        }
        written += n;
        i += consumed;
    }
    return written;
}

int32_t utf8DecodeOne(const uint8_t* bytes, int32_t count, uint32_t* out, bool allowExtended) {
    static constexpr uint32_t kMinimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (count <= 0) return 0;
    uint32_t b = bytes[0];
    int32_t length;
    uint32_t v;
    if (b < 0x80) {
        *out = b;
        return 1;
    } else if (b < 0xC0) {
        return 0;
    } else if (b < 0xE0) {
        length = 2, v = b & 0x1F;
    } else if (b < 0xF0) {
        length = 3, v = b & 0x0F;
    } else if (b < 0xF8) {
        length = 4, v = b & 0x07;
    } else if (b < 0xFC) {
        length = 5, v = b & 0x03;
    } else {
        length = 6, v = b & 0x01;
    }
    if (length >= 4 && !allowExtended) return 0;
    if (count < length) return 0;
    for (int32_t k = 1; k < length; ++k) {
        if (!isContinuation(bytes[k])) return 0;
        v = (v << 6) | (bytes[k] & 0x3F);
    }
    if (v < kMinimum[length]) return 0;
    *out = v;
    return length;
}

int32_t utf8EncodeOne(uint32_t v, uint8_t* out) {
    int32_t n;
    if (v < 0x80) {
        out[0] = uint8_t(v);
        return 1;
    } else if (v < 0x800) {
        out[0] = uint8_t(0xC0 | ((v >> 6) & 0x1F)), n = 2;
    } else if (v < 0x10000) {
        out[0] = uint8_t(0xE0 | ((v >> 12) & 0x0F)), n = 3;
    } else if (v < 0x200000) {
        out[0] = uint8_t(0xF0 | ((v >> 18) & 0x07)), n = 4;
    } else if (v < 0x4000000) {
        out[0] = uint8_t(0xF8 | ((v >> 24) & 0x03)), n = 5;
    } else if (v & 0x80000000u) {
        return 0;
    } else {
        out[0] = uint8_t(0xFC | ((v >> 30) & 0x01)), n = 6;
    }
    for (int32_t k = 1; k < n; ++k) out[k] = uint8_t(0x80 | ((v >> (6 * (n - 1 - k))) & 0x3F));
    return n;
}

int32_t utf16Length(const char16_t* units) {
    size_t n = 0;
    while (units[n]) ++n;
    if (n > size_t(INT32_MAX)) HXgc::GCHeap::abortObjectTooLarge();
    return int32_t(n);
}

int32_t checkedStrlen(const char* text) {
    size_t n = std::strlen(text);
    if (n > size_t(INT32_MAX)) HXgc::GCHeap::abortObjectTooLarge();
    return int32_t(n);
}

char16_t unicodeToUpper(char16_t ch) {
    uint32_t c = ch;
    if (c <= 0xFE) return char16_t(((in(c, 0x61, 0x7A) || in(c, 0xE0, 0xFE)) && c != 0xF7) ? c - 0x20 : c);
    if (in(c, 0x0450, 0x045F)) return char16_t(c - 0x50);
    if (in(c, 0x0561, 0x0586)) return char16_t(c - 0x30);
    if (in(c, 0x03B1, 0x03CB) || in(c, 0x0430, 0x044F) || in(c, 0xFF41, 0xFF5A)) return char16_t(c - 0x20);
    if (in(c, 0x24D0, 0x24E9)) return char16_t(c - 0x1A);
    if (in(c, 0x2170, 0x217F)) return char16_t(c - 0x10);
    if (in(c, 0x1F00, 0x1F07) || in(c, 0x1F10, 0x1F15) || in(c, 0x1F20, 0x1F27) || in(c, 0x1F30, 0x1F37))
        return char16_t(c + 8);
    bool odd = c & 1;
    if (in(c, 0x0101, 0x0233)) {
        if ((odd && c < 0x0130) || (!odd && in(c, 0x013A, 0x0148)) || (odd && in(c, 0x014B, 0x0177)) ||
            (odd && in(c, 0x0201, 0x0233) && c != 0x0221))
            return char16_t(c - 1);
        return searchPairs(kUpperPairs, ch);
    }
    if (odd) {
        if (in(c, 0x03D9, 0x03EF) ||
            (in(c, 0x0461, 0x04BF) && c != 0x0483 && c != 0x0485 && c != 0x0487 && c != 0x0489) ||
            in(c, 0x04D1, 0x04F9) || in(c, 0x1E01, 0x1E95) || in(c, 0x1EA1, 0x1EF9))
            return char16_t(c - 1);
    }
    return searchPairs(kUpperPairs, ch);
}

char16_t unicodeToLower(char16_t ch) {
    uint32_t c = ch;
    if (c <= 0xFE) return char16_t(((in(c, 0x41, 0x5A) || in(c, 0xC0, 0xDE)) && c != 0xD7) ? c + 0x20 : c);
    if (in(c, 0x10A0, 0x10C5)) return char16_t(c + 0x30);
    if (in(c, 0x0400, 0x040F)) return char16_t(c + 0x50);
    if (in(c, 0x0531, 0x0556)) return char16_t(c + 0x30);
    if (in(c, 0x0391, 0x03AB) || in(c, 0x0410, 0x042F) || in(c, 0xFF21, 0xFF3A)) return char16_t(c + 0x20);
    if (in(c, 0x24B6, 0x24CF)) return char16_t(c + 0x1A);
    if (in(c, 0x2160, 0x216F)) return char16_t(c + 0x10);
    if (in(c, 0x1F08, 0x1F0F) || in(c, 0x1F18, 0x1F1D) || in(c, 0x1F28, 0x1F2F) || in(c, 0x1F38, 0x1F3F))
        return char16_t(c - 8);
    bool even = !(c & 1);
    if (in(c, 0x0100, 0x0232)) {
        if ((even && c <= 0x012E) || (!even && in(c, 0x0139, 0x0147)) || (even && in(c, 0x014A, 0x0176)) ||
            (even && in(c, 0x0200, 0x0232) && c != 0x0220))
            return char16_t(c + 1);
        return searchPairs(kLowerPairs, ch);
    }
    if (even) {
        if (in(c, 0x03D8, 0x03EE) ||
            (in(c, 0x0460, 0x04BE) && c != 0x0482 && c != 0x0484 && c != 0x0486 && c != 0x0488) ||
            in(c, 0x04D0, 0x04F8) || in(c, 0x1E00, 0x1E94) || in(c, 0x1EA0, 0x1EF8))
            return char16_t(c + 1);
    }
    return searchPairs(kLowerPairs, ch);
}

} // namespace qvmplus
