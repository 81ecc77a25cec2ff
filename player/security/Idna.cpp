#include "player/security/Idna.h"

#include <cstring>

namespace player {

namespace {

constexpr int32_t kMaxDomainUnits = 1024;
constexpr int32_t kMaxLabelUnits = 128;
constexpr int32_t kLabelBuffer = 256;
constexpr size_t kMaxDecomposed = 256;

bool isLabelSeparator(uint16_t u) {
    return u == 0x002E || u == 0x3002 || u == 0xFF0E || u == 0xFF61;
}

bool isStd3Disallowed(uint32_t cp) {
    if (cp >= 0x80) return false;
    return !((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '-');
}

int32_t utf16ToCodePoints(const uint16_t* units, int32_t count, std::vector<uint32_t>& out) {
    out.clear();
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t u = units[i];
        if (u >= 0xDC00 && u <= 0xDFFF) return kIdnaUnpairedSurrogate;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return kIdnaUnpairedSurrogate;
            out.push_back((u - 0xD800) * 0x400 + (units[i + 1] - 0xDC00) + 0x10000);
            ++i;
            continue;
        }
        out.push_back(u);
    }
    return kIdnaOk;
}

// The one-entry tables of this preparation.
int combiningClassOf(uint32_t cp) {
    return cp == 0x0300 ? 230 : 0;
}

bool isRightToLeft(uint32_t cp) {
    return cp == 0x05BE;
}

constexpr uint32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr uint32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount,
                   kSCount = kLCount * kNCount;

bool decomposeCodePoint(uint32_t cp, std::vector<uint32_t>& out, int depth) {
    if (depth > 20) return true;
    if (cp >= kSBase && cp < kSBase + kSCount) {
        const uint32_t s = cp - kSBase;
        out.push_back(kLBase + s / kNCount);
        out.push_back(kVBase + (s % kNCount) / kTCount);
        if (s % kTCount) out.push_back(kTBase + s % kTCount);
    } else if (cp == 0x00A0) {
        return decomposeCodePoint(0x0020, out, depth + 1);
    } else {
        out.push_back(cp);
    }
    return out.size() <= kMaxDecomposed;
}

int32_t nameprepNormalize(std::vector<uint32_t>& cps) {
    if (cps.empty()) return kIdnaNothingToNormalize;
    for (uint32_t cp : cps)
        if (cp == 0) return kIdnaZeroCodePoint;
    std::vector<uint32_t> d;
    for (uint32_t cp : cps)
        if (!decomposeCodePoint(cp, d, 0)) return kIdnaDecompositionTooLong;
    // Canonical order: a combining mark moves back past marks of a higher
    // class, never past a starter.
    for (size_t i = 1; i < d.size(); ++i) {
        const int c = combiningClassOf(d[i]);
        if (c == 0) continue;
        size_t j = i;
        while (j > 0 && combiningClassOf(d[j - 1]) > c) {
            std::swap(d[j - 1], d[j]);
            --j;
        }
    }
    // Composition: only the Hangul rules compose (the pair table has no
    // entries), and jamo are starters, so a pair composes only when adjacent.
    std::vector<uint32_t> out;
    for (uint32_t cp : d) {
        if (!out.empty()) {
            const uint32_t s = out.back();
            if (s >= kLBase && s < kLBase + kLCount && cp >= kVBase && cp < kVBase + kVCount) {
                out.back() = kSBase + ((s - kLBase) * kVCount + (cp - kVBase)) * kTCount;
                continue;
            }
            if (s >= kSBase && s < kSBase + kSCount && (s - kSBase) % kTCount == 0 && cp > kTBase &&
                cp < kTBase + kTCount) {
                out.back() = s + (cp - kTBase);
                continue;
            }
        }
        out.push_back(cp);
    }
    cps = std::move(out);
    return kIdnaOk;
}

} // namespace

int32_t nameprepLabel(const uint16_t* units, int32_t count, std::vector<uint32_t>& out) {
    if (int32_t rc = utf16ToCodePoints(units, count, out)) return rc;
    // Mapping: the table's one entry, 'A' to 'a'.
    for (uint32_t& cp : out)
        if (cp == 0x41) cp = 0x61;
    if (out.empty()) return kIdnaMappedToNothing;
    if (int32_t rc = nameprepNormalize(out)) return rc;
    bool rtl = false;
    for (uint32_t cp : out) {
        if (cp > 0x10FFFF) return kIdnaAboveUnicode;
        if (cp >= 0x80 && cp <= 0xA0) return kIdnaProhibited;
        rtl = rtl || isRightToLeft(cp);
    }
    if (rtl) {
        if (!isRightToLeft(out.front()) || !isRightToLeft(out.back())) return kIdnaBidiEnds;
        for (uint32_t cp : out)
            if ((cp >= 0x41 && cp <= 0x5A) || (cp >= 0x80 && cp <= 0xA0)) return kIdnaBidiMixed;
    }
    return kIdnaOk;
}

int32_t punycodeEncode(const uint32_t* input, int32_t count, char* output, int32_t outputLength,
                       int32_t* written) {
    constexpr uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
    auto adapt = [&](uint32_t delta, uint32_t points, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        uint32_t k = 0;
        while (delta > ((base - tmin) * tmax) / 2) {
            delta /= base - tmin;
            k += base;
        }
        return k + (base - tmin + 1) * delta / (delta + skew);
    };
    auto digit = [](uint32_t d) { return char(d < 26 ? 'a' + d : '0' + (d - 26)); };
    int32_t out = 0;
    auto put = [&](char c) {
        if (out + 1 >= outputLength) return false; // would reach the buffer's end
        output[out++] = c;
        return true;
    };
    uint32_t basic = 0;
    for (int32_t i = 0; i < count; ++i)
        if (input[i] < 0x80) {
            if (!put(char(input[i]))) return kIdnaBadArgument;
            ++basic;
        }
    if (basic > 0 && !put('-')) return kIdnaBadArgument;
    uint32_t n = 128, delta = 0, bias = 72, handled = basic;
    while (handled < uint32_t(count)) {
        uint32_t m = UINT32_MAX;
        for (int32_t i = 0; i < count; ++i)
            if (input[i] >= n && input[i] < m) m = input[i];
        if (uint64_t(m - n) * (handled + 1) > UINT32_MAX - delta) return kIdnaTooLong;
        delta += (m - n) * (handled + 1);
        n = m;
        for (int32_t i = 0; i < count; ++i) {
            if (input[i] < n && ++delta == 0) return kIdnaTooLong;
            if (input[i] != n) continue;
            uint32_t q = delta;
            for (uint32_t k = base;; k += base) {
                const uint32_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
                if (q < t) break;
                if (!put(digit(t + (q - t) % (base - t)))) return kIdnaBadArgument;
                q = (q - t) / (base - t);
            }
            if (!put(digit(q))) return kIdnaBadArgument;
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    *written = out;
    return kIdnaOk;
}

int32_t punycodeEncodeLabel(const std::vector<uint32_t>& label, char* output, int32_t outputLength,
                            int32_t* written) {
    if (label.size() > size_t(kMaxLabelUnits)) return kIdnaTooLong;
    bool ascii = true;
    for (uint32_t cp : label) ascii = ascii && cp < 0x80;
    if (ascii) {
        if (int32_t(label.size()) >= outputLength) return kIdnaTooLong;
        for (size_t i = 0; i < label.size(); ++i) output[i] = char(label[i]);
        *written = int32_t(label.size());
        return kIdnaOk;
    }
    char encoded[kLabelBuffer] = {};
    int32_t length = 0;
    if (int32_t rc = punycodeEncode(label.data(), int32_t(label.size()), encoded, kLabelBuffer, &length))
        return rc;
    if (length + 4 > kLabelBuffer || length + 4 > outputLength) return kIdnaTooLong;
    std::memcpy(output, "xn--", 4);
    std::memcpy(output + 4, encoded, size_t(length));
    *written = length + 4;
    return kIdnaOk;
}

int32_t idnaLabelToAscii(const uint16_t* units, int32_t count, char* output, int32_t outputLength,
                         int32_t* written) {
    if (!units || !output || !written || count < 1) return kIdnaBadArgument;
    if (count > kMaxLabelUnits || outputLength < kLabelBuffer) return kIdnaTooLong;
    std::vector<uint32_t> cps;
    bool ascii = true;
    for (int32_t i = 0; i < count; ++i) ascii = ascii && units[i] <= 0x7F;
    if (ascii) {
        cps.assign(units, units + count);
    } else if (int32_t rc = nameprepLabel(units, count, cps)) {
        return rc;
    }
    bool encode = false;
    for (uint32_t cp : cps) {
        if (isStd3Disallowed(cp)) return kIdnaDisallowedAscii;
        encode = encode || cp > 0x7F;
    }
    if (cps.front() == '-' || cps.back() == '-') return kIdnaHyphenAtEdge;
    int32_t length = 0;
    if (encode) {
        if (cps.size() >= 4 && cps[0] == 'x' && cps[1] == 'n' && cps[2] == '-' && cps[3] == '-')
            return kIdnaAlreadyEncoded;
        if (int32_t rc = punycodeEncodeLabel(cps, output, outputLength, &length)) return rc;
    } else {
        if (cps.size() > 63) return kIdnaLabelLength;
        for (size_t i = 0; i < cps.size(); ++i) output[i] = char(cps[i]);
        length = int32_t(cps.size());
    }
    if (length < 1 || length > 63) return kIdnaLabelLength;
    *written = length;
    return kIdnaOk;
}

int32_t idnaDomainToAscii(const uint16_t* units, int32_t count, char* output, int32_t outputLength,
                          int32_t* written) {
    if (!units || !output || !written || count < 1 || outputLength < 1) return kIdnaBadArgument;
    if (count > kMaxDomainUnits || outputLength < kMaxDomainUnits) return kIdnaTooLong;
    int32_t out = 0;
    int32_t start = 0;
    for (int32_t i = 0; i <= count; ++i) {
        const bool separator = i < count && isLabelSeparator(units[i]);
        if (i < count && !separator) continue;
        if (i > start) {
            char label[kLabelBuffer] = {};
            int32_t length = 0;
            if (int32_t rc = idnaLabelToAscii(units + start, i - start, label, kLabelBuffer, &length))
                return rc;
            if (out + length > kMaxDomainUnits) return kIdnaTooLong;
            std::memcpy(output + out, label, size_t(length));
            out += length;
        }
        if (separator) {
            if (out + 1 > kMaxDomainUnits) return kIdnaTooLong;
            output[out++] = '.';
        }
        start = i + 1;
    }
    *written = out;
    return kIdnaOk;
}

int idnaHostToAscii(const uint16_t* units, int32_t count, char* output, int32_t* outputLength,
                    int32_t* detail) {
    if (!units || !output || !outputLength || !detail || count < 1 || *outputLength < kLabelBuffer) return 1;
    std::memset(output, 0, size_t(*outputLength));
    int32_t written = 0;
    const int32_t rc = idnaDomainToAscii(units, count, output, *outputLength, &written);
    if (rc != kIdnaOk) {
        *detail = rc;
        return 4;
    }
    *outputLength = written;
    return 0;
}

} // namespace player
