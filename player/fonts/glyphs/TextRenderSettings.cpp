#include "player/fonts/glyphs/TextRenderSettings.h"

#include <algorithm>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/fonts/glyphs/GlyphContent.h"
#include "player/foundation/ContentVersions.h"

namespace player {

namespace {

float floatAt(const uint8_t* data, int32_t length, int32_t offset) {
    if (offset + 4 > length) return 0.0f;
    uint32_t bits = bytes::loadLe32(data + offset);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

TextRenderSettings TextRenderSettings::fromData(const uint8_t* data, int32_t length, int32_t stamp) {
    TextRenderSettings r;
    r.stamp = stamp;
    if (!data || length <= 0) {
        r.antiAliasType = kNormal;
        return r;
    }
    r.antiAliasType = (data[0] >> 6) & 3;
    r.gridFitType = (data[0] >> 3) & 7;
    r.thickness = floatAt(data, length, 1);
    r.sharpness = floatAt(data, length, 5);
    return r;
}

static TextRenderSettings* build(SObject* node) {
    const CharacterRecord* c = node->character;
    auto* record = new TextRenderSettings;
    if (node->kind == kTextLineChar) {
        record->stamp = c ? c->textSettingsStamp : 0;
    } else if (c) {
        *record = TextRenderSettings::fromData(c->textSettings, c->textSettingsLength, c->textSettingsStamp);
    } else {
        record->antiAliasType = TextRenderSettings::kNormal;
    }
    record->node = node;
    if (!node->setTextRenderSettings(record)) {
        delete record;
        return nullptr;
    }
    return record;
}

TextRenderSettings* TextRenderSettings::of(SObject* node) {
    if (!node) return nullptr;
    const SObjectAuxiliaryData* aux = node->auxRead();
    if (aux && aux->textRenderSettings) return static_cast<TextRenderSettings*>(aux->textRenderSettings);
    return build(node);
}

TextRenderSettings* TextRenderSettings::refresh(SObject* node) {
    if (!node) return nullptr;
    const SObjectAuxiliaryData* aux = node->auxRead();
    auto* record = aux ? static_cast<TextRenderSettings*>(aux->textRenderSettings) : nullptr;
    const int32_t stamp = node->character ? node->character->textSettingsStamp : 0;
    if (record && record->stamp == stamp) return record;
    return build(node);
}

int32_t TextRenderSettings::effectiveAntiAliasType() const {
    GlyphContent* content = node ? glyphContentOf(node->character) : nullptr;
    if (content) {
        const int32_t forced = content->textAntiAliasType();
        if (forced != GlyphContent::kAntiAliasDefault)
            return forced == GlyphContent::kAntiAliasOn ? kAdvanced : kNormal;
    }
    if (antiAliasType != kAntiAliasUnset) return antiAliasType;
    return content && content->glyphContentVersion() >= contentversion::kAdvancedTextAntiAlias ? kAdvanced
                                                                                               : kNormal;
}

int32_t TextRenderSettings::effectiveGridFitType(int32_t defaultGridFit) const {
    if (gridFitType != kFitUnset) return gridFitType;
    return defaultGridFit == kDefaultFitPixel ? kFitPixel : defaultGridFit;
}

void TextRenderSettings::setThickness(float v) {
    thickness = v == v ? std::clamp(v, -200.0f, 200.0f) : 0.0f;
}

void TextRenderSettings::setSharpness(float v) {
    sharpness = v == v ? std::clamp(v, -400.0f, 400.0f) : 0.0f;
}

} // namespace player
