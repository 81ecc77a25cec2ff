#include "shell/support/CTArrayExtensions.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "host/foundation/Bundle.h"
#include "host/foundation/StringsFile.h"

namespace ctshell {

std::string hexString(std::span<const void* const> elements) {
    std::string text;
    text.reserve(elements.size() * (sizeof(void*) * 2 + 1));
    for (const void* element : elements) {
        char word[2 * sizeof(uintptr_t) + 2];
        std::snprintf(word, sizeof word, "%0*" PRIxPTR " ", int(2 * sizeof(uintptr_t)), uintptr_t(element));
        text += word;
    }
    return text;
}

std::vector<std::string> linesInString(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

namespace {

// UTF-16 after its byte-order mark into UTF-8; false for unpaired surrogates.
bool utf16ToUtf8(const std::string& bytes, bool little, std::string& out) {
    std::u32string points;
    const std::span<const uint8_t> units(reinterpret_cast<const uint8_t*>(bytes.data()) + 2,
                                         bytes.size() - 2);
    if (!hostfoundation::decodeUtf16(units, little, points)) return false;
    for (char32_t cp : points) hostfoundation::appendUtf8(out, uint32_t(cp));
    return true;
}

} // namespace

std::optional<std::vector<std::string>> linesInBundleFile(const std::string& name) {
    std::optional<std::string> path = hostfoundation::Bundle::main().pathForResource(name, "");
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string text;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        if (!utf16ToUtf8(bytes, true, text)) return std::nullopt;
    } else if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) {
        if (!utf16ToUtf8(bytes, false, text)) return std::nullopt;
    } else {
        text = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    }
    return linesInString(text);
}

} // namespace ctshell
