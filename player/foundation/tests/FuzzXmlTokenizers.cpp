// Runs both XML tokenizers over arbitrary text under every rule set the
// first byte selects: content version, white-space handling, code-page
// entities and condensing. Each token must lie inside the input, decoded
// texts never grow, no reference takes the text after the last ';' with it,
// and the walk ends within one token per input byte.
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

// The part of a raw text after its last ';' (or the '>' of a comment before
// it) is beyond every reference, so decoding must leave it as the end of the
// decoded text.
template <typename Char>
bool keepsTail(const Char* raw, size_t rawLen, const Char* decoded, size_t decodedLen) {
    size_t start = rawLen;
    while (start > 0 && raw[start - 1] != ';' && raw[start - 1] != '>') --start;
    const size_t tail = rawLen - start;
    if (tail > decodedLen) return false;
    for (size_t i = 0; i < tail; ++i)
        if (raw[start + i] != decoded[decodedLen - tail + i]) return false;
    return true;
}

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
    const char* before = t8.cur;
    while ((rc = t8.nextToken(&token)) == 0) {
        check(++tokens <= inputLen + 1);
        check(token.text != nullptr);
        check(std::strlen(token.text) <= inputLen);
        check(t8.cur >= t8.text && t8.cur <= t8.text + inputLen);
        // Skipped white space at the end gives an empty token of no raw text.
        const size_t regionLen = size_t(t8.cur - before);
        const bool skipped = t8.ignoreWhite && std::strspn(before, " \t\r\n") >= regionLen;
        if (token.type == player::kXmlText && !t8.condenseWhite && !skipped)
            check(keepsTail(before, regionLen, token.text, std::strlen(token.text)));
        before = t8.cur;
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
            const size_t decodedLen = std::char_traits<char16_t>::length(piece.c_str());
            check(decodedLen <= size_t(token16.length));
            check(keepsTail(units + token16.offset, size_t(token16.length), piece.c_str(), decodedLen));
        }
    }
    check(rc >= -8 && rc <= -1 && rc != -7);
    token16.clear();
    HXgc::systemFree(units);
    return 0;
}
