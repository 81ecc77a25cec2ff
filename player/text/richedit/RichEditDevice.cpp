// What a field's text device asks of the field (its fonts' movies, colour
// transform, GPU interface, edge lists), and the line-breaking questions
// that depend on the field: the language of its font and word boundaries.
#include <cstring>

#include "player/content/ScriptPlayer.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/text/device/LineBreaking.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {

constexpr uint16_t kFontFormOne = 10;
constexpr uint16_t kFontFormTwo = 48;
constexpr uint16_t kFontFormThree = 75;
constexpr uint16_t kSecondInfoTag = 62;
constexpr uint8_t kShiftJisFont = 0x40;
constexpr int32_t kLastLegacyBreakVersion = 5;
constexpr int32_t kFirstLetterBoundaryVersion = 10;

} // namespace

void RichEdit::flagContentError() {
    if (host_) host_->markContentDamaged();
}

bool RichEdit::drawsAsMask() const {
    const SObjectAuxiliaryData* aux = owner_ ? owner_->auxRead() : nullptr;
    return aux && aux->clipDepth != 0;
}

IGPUCompositing* RichEdit::gpuInterface() const {
    return owner_ ? gpuInterfaceOf(owner_) : nullptr;
}

int32_t RichEdit::sampleFactor() const {
    RasterContext* raster = owner_ ? owner_->rasterContext() : nullptr;
    return raster && raster->aaFactor > 0 ? raster->aaFactor : 1;
}

bool RichEdit::systemDoubleByte() const {
    return host_ && host_->fieldsSystemCodePageDoubleByte();
}

int32_t RichEdit::languageCode() {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    if (!tagData(data, length)) return 1;
    if (tagOffset < 0 || tagOffset > length) return 1;
    data += tagOffset;
    length -= tagOffset;
    auto truncated = [this] {
        if (host_) host_->markContentDamaged();
        return 1;
    };
    if (length < 2) return truncated();
    const uint16_t tagFlags = uint16_t(data[0] | data[1] << 8);
    CharacterRecord* font = nullptr;
    if (tagFlags & kHasFont) {
        if (length < 4) return truncated();
        font = tagFont(uint16_t(data[2] | data[3] << 8), true, std::string(), false);
    } else if ((tagFlags & kHasFontClass) && movie_ && movie_->usesQL3()) {
        const void* end = std::memchr(data + 2, 0, size_t(length - 2));
        if (!end) return truncated();
        font = tagFont(0, false, std::string(reinterpret_cast<const char*>(data + 2)), true);
    }
    if (!font || font->kind != kFontChar) return 1;
    if (font->tagCode == kFontFormTwo || font->tagCode == kFontFormThree) {
        if (contentVersion() <= kLastLegacyBreakVersion) return (font->fontFlags & kShiftJisFont) ? 2 : 1;
        // The language byte follows the flags byte of the definition.
        const auto* body = static_cast<const uint8_t*>(font->data);
        if (!body || font->dataLength == CharacterRecord::kNoLength || font->dataLength < 2)
            return truncated();
        return body[1];
    }
    if (font->tagCode == kFontFormOne) {
        if (!font->fontInfo) return 1;
        if (font->infoCode == kSecondInfoTag) return font->language;
        return font->language == 2 ? 2 : 1;
    }
    return 1;
}

bool RichEdit::isBreakAfter(int32_t index) {
    if (index < 0 || index >= textLength) return false;
    EChar c, next;
    charAt(index, c);
    const bool hasNext = charAt(index + 1, next);
    const int32_t version = contentVersion();
    if (version <= kLastLegacyBreakVersion) {
        const auto doubleByte = [this](const EChar& e) {
            return e.charFormat < charFormatCount() &&
                   (charFormat(e.charFormat).flags & ECharFormat::kDoubleByteFont) != 0;
        };
        const bool flag = doubleByte(c) || (hasNext && doubleByte(next));
        return linebreak::legacyBreak(c.code, hasNext ? next.code : 0, flag, systemDoubleByte());
    }
    if (!hasNext) return false;
    // From version 10 only the character before the boundary decides.
    const uint16_t after = version >= kFirstLetterBoundaryVersion ? uint16_t('a') : next.code;
    return linebreak::canBreak(c.code, after, languageCode(), false, systemDoubleByte());
}

bool RichEdit::isWordBoundary(int32_t index) {
    EChar c;
    if (charAt(index, c) && (c.endsParagraph() || (c.code < 256 && (c.code == ' ' || c.code == '-'))))
        return true;
    return isBreakAfter(index);
}

} // namespace player::richtext
