// Runs both XML tokenizers over arbitrary text under every rule set the
// first byte selects: content version, white-space handling, code-page
// entities and condensing. Each token must lie inside the input, decoded
// texts never grow, and the walk ends within one token per input byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gc/SystemAlloc.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/XmlTokenizer.h"
#include "player/foundation/XmlTokenizer16.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const int kVersions[] = {4, 5, 6, 7, 8, 10};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* input = text.c_str(); // stops at the first NUL
    const size_t inputLen = std::strlen(input);
    const int version = kVersions[selector % 6];
    const int ignoreWhite = (selector >> 3) & 1;
    const int fromCodePage = (selector >> 4) & 1;

    player::XmlTokenizer t8;
    t8.setInput(const_cast<char*>(input), version, fromCodePage, 1, ignoreWhite);
    t8.condenseWhite = (selector >> 5) & 1;
    player::XmlToken token;
    size_t tokens = 0;
    int rc;
    while ((rc = t8.nextToken(&token)) == 0) {
        check(++tokens <= inputLen + 1);
        check(token.text != nullptr);
        check(std::strlen(token.text) <= inputLen);
        check(t8.cur >= t8.text && t8.cur <= t8.text + inputLen);
        for (const player::XmlAttribute* a = token.attributes; a; a = a->next)
            check(a->name && a->value && std::strlen(a->name) + std::strlen(a->value) <= inputLen);
    }
    check(rc >= -8 && rc <= -1 && rc != -7);
    token.clear();

    char16_t* units = player::utf8ToUtf16Heap(input);
    if (!units) return 0;
    const size_t unitCount = std::char_traits<char16_t>::length(units);
    player::XmlTokenizer16 t16(units, version, fromCodePage, ignoreWhite);
    player::XmlToken16 token16;
    tokens = 0;
    while ((rc = t16.nextToken(&token16)) == 0) {
        check(++tokens <= unitCount + 1);
        check(token16.offset >= 0 && token16.length >= 0);
        check(size_t(token16.offset) + size_t(token16.length) <= unitCount);
        if (token16.type == player::kXmlText && token16.hasEntity) {
            std::u16string piece(units + token16.offset, size_t(token16.length));
            t16.decodeEntities(piece.data());
            check(std::char_traits<char16_t>::length(piece.c_str()) <= size_t(token16.length));
        }
    }
    check(rc >= -8 && rc <= -1 && rc != -7);
    token16.clear();
    HXgc::systemFree(units);
    return 0;
}
