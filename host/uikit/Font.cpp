#include "host/uikit/Font.h"

#include <cmath>

#include "bytes/ByteOrder.h"
#include "host/coregraphics/Font.h"

namespace hostuikit {

bool Font::isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t extra = c < 0x80             ? 0
                       : (c & 0xE0) == 0xC0 ? 1
                       : (c & 0xF0) == 0xE0 ? 2
                       : (c & 0xF8) == 0xF0 ? 3
                                            : 4;
        if (extra == 4 || (extra == 1 && c < 0xC2) || i + extra >= text.size()) return false;
        uint32_t code = extra ? c & (0x3F >> extra) : c;
        for (size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code < 0xE000))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

namespace {

int32_t bigEndian16(const std::vector<uint8_t>& t, size_t at) {
    return at + 2 <= t.size() ? int16_t(bytes::loadBe16(t.data() + at)) : 0;
}

} // namespace

std::vector<std::string> Font::familyNames() {
    std::vector<std::string> names;
    for (std::string& family : hostcg::Font::familyNames()) {
        if (family.empty() || family.front() == '.' || family.size() > kMaxFamilyNameBytes) continue;
        names.push_back(std::move(family));
    }
    return names;
}

std::vector<std::string> Font::fontNamesForFamilyName(std::string_view family) {
    return hostcg::Font::fontNamesForFamily(family);
}

Font::Font(std::string name, std::shared_ptr<hostcg::Font> font, float pointSize)
    : name_(std::move(name)), cgFont_(std::move(font)), pointSize_(pointSize) {
    auto head = cgFont_->copyTableForTag(0x68656164);
    auto hhea = cgFont_->copyTableForTag(0x68686561);
    int32_t unitsPerEm = head ? int32_t(uint16_t(bigEndian16(*head, 18))) : 0;
    if (hhea && unitsPerEm > 0) {
        ascender_ = float(bigEndian16(*hhea, 4)) * pointSize / float(unitsPerEm);
        descender_ = float(bigEndian16(*hhea, 6)) * pointSize / float(unitsPerEm);
    }
}

const std::string& Font::fontName() const {
    return cgFont_->postScriptName();
}

std::shared_ptr<Font> Font::fontWithName(std::string_view name, float pointSize) {
    if (!(pointSize > 0) || !std::isfinite(pointSize) || !isValidUtf8(name)) return nullptr;
    std::shared_ptr<hostcg::Font> font = hostcg::Font::createWithFontName(name);
    if (!font) return nullptr;
    return std::make_shared<Font>(std::string(name), std::move(font), pointSize);
}

std::shared_ptr<Font> Font::systemFontOfSize(float pointSize) {
    return fontWithName(kSystemFamily, pointSize);
}

} // namespace hostuikit
