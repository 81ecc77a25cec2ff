// Any bytes as a bundle's strings table (UTF-8 or UTF-16 either way round).
// Checks: no crash, no hang; a refusal says why; every key and value read
// is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "host/foundation/StringsFile.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Well-formed UTF-8: shortest forms, no surrogates, at most U+10FFFF.
bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || i + n >= s.size() + (n == 0 ? 1 : 0)) return false;
        uint32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const uint8_t d = uint8_t(s[i + k]);
            if ((d >> 6) != 2) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += size_t(n) + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::string error;
    const auto table = hostfoundation::StringsFile::parse(std::span<const uint8_t>(data, size), &error);
    if (!table) {
        check(!error.empty());
        return 0;
    }
    for (const auto& [key, value] : *table) check(validUtf8(key) && validUtf8(value));
    return 0;
}
