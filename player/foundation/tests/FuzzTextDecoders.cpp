// Feeds arbitrary bytes to every decoder of the player's text: UTF-8 to
// UTF-16 with every output size, the built-in code-page mappings, the
// platform code pages, and the strings built on them. The first byte picks a
// code page and an output size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gc/SystemAlloc.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/VantelString.h"

namespace {

const int kCodePages[] = {932,   936,   950,  949,   51949, 51932, 54936,
                          50220, 65000, 1252, 10000, 1200,  1201,  65001};

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t selector = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* c = text.c_str(); // stops at the first NUL
    int len = int(text.size());

    int needed = player::utf8ToUtf16(text.data(), len, nullptr, 0);
    for (int cap : {0, 1, 2, int(selector % 16), needed, len + 1}) {
        std::vector<char16_t> out(size_t(cap) + 1, 0xAAAA);
        int n = player::utf8ToUtf16(text.data(), len, out.data(), cap);
        check(n >= 0 && n <= cap);
        check(out[size_t(cap)] == 0xAAAA);
        if (n > 0 && needed > 0) check(n == needed);
        // Back to UTF-8 within the bound the measuring call gives.
        int bound = player::utf16ToUtf8(out.data(), n, nullptr, 0);
        std::vector<char> bytes(size_t(bound) + 1, 'x');
        int written = player::utf16ToUtf8(out.data(), n, bytes.data(), bound);
        check(written >= 0 && written <= bound);
    }

    char16_t* units = player::utf8ToUtf16Heap(c);
    if (units) {
        char* back = player::utf16ToUtf8Heap(units, selector & 1);
        HXgc::systemFree(back);
        HXgc::systemFree(units);
    }
    // UTF-16 input needs its NUL unit: three NUL bytes end the text for
    // every encoding, at an odd or even length.
    std::string padded = text + std::string(3, '\0');
    HXgc::systemFree(player::convertToUtf8(padded.data(), selector % 8, selector >> 7));
    HXgc::systemFree(player::utf8ToCodePage(c, 3 + selector % 4, selector >> 7));
    HXgc::systemFree(player::utf8ToNativeCodePage(c, selector & 1));

    int codePage = kCodePages[selector % (sizeof kCodePages / sizeof kCodePages[0])];
    char16_t* decoded =
        player::windowsCodePageToUtf16(codePage >= 1200 && codePage <= 1201 ? padded.data() : c, codePage);
    check(decoded != nullptr);
    char* encoded = player::utf16ToWindowsCodePage(decoded, codePage);
    check(encoded != nullptr);
    HXgc::systemFree(encoded);
    HXgc::systemFree(decoded);

    player::VantelString s(c);
    char* escaped = s.percentEncodeCopy(selector & 1);
    HXgc::systemFree(escaped);
    player::VantelString url;
    url.appendEscaped(c, 6, 1, 1);
    return 0;
}
