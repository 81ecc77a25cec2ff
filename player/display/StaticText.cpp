// Static-text nodes: the walk over their glyphs, the glyph boxes of the
// fonts' layout, the characters behind the glyphs, the hit test near a
// point, the run information, the selection, and the colour fills of the
// glyphs.
#include "player/display/StaticText.h"
#include "player/foundation/ContentVersions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "gc/SystemAlloc.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/TextEncodings.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {
constexpr uint16_t kTextTagAlpha = 33;
constexpr uint16_t kFontForm1 = 10;
constexpr uint16_t kFontForm2 = 48;
constexpr uint16_t kFontForm3 = 75;
constexpr int32_t kDoubleBytePage = 932;
// Form-1 font information flags: wide codes and the double-byte page.
constexpr uint8_t kInfoWideCodes = 0x01;
constexpr uint8_t kInfoDoubleByte = 0x20;

TextSelection* selectionOf(const SObject* node) {
    const SObjectAuxiliaryData* aux = node->auxRead();
    return aux ? static_cast<TextSelection*>(aux->textSelection) : nullptr;
}

uint16_t textLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
} // namespace

bool TextRecordReader::begin(const CharacterRecord* text) {
    if (!text || !text->data || text->dataLength <= 0 || text->dataLength == CharacterRecord::kNoLength)
        return false;
    length = text->dataLength;
    alpha = text->definitionCode == kTextTagAlpha;
    reader.attach(static_cast<const uint8_t*>(text->data), 0, length, length);
    reader.readMatrix(textMatrix);
    reader.resetBits();
    glyphBits = reader.readU8();
    advanceBits = reader.readU8();
    return !reader.overflow() && glyphBits <= kMaxBits && advanceBits <= kMaxBits;
}

int32_t TextRecordReader::nextRecord() {
    // The glyph entries end on a byte boundary.
    reader.syncBits();
    reader.resetBits();
    if (reader.bytesLeftInTag() <= 0) return -1;
    flags = reader.readU8();
    if (flags == 0) return 0;
    if (flags & kHasFont) fontId = reader.readU16();
    if (flags & kHasColor) color = reader.readRGBA(alpha).argb | (alpha ? 0 : 0xFF000000u);
    if (flags & kHasX) x = reader.readS16();
    if (flags & kHasY) y = reader.readS16();
    if (flags & kHasFont) height = reader.readU16();
    count = reader.readU8();
    reader.resetBits();
    return reader.overflow() ? -1 : 1;
}

bool TextRecordReader::nextGlyph(uint32_t& index, int32_t& advance) {
    index = reader.readBits(glyphBits);
    advance = reader.readSBits(advanceBits);
    return !reader.overflow();
}

// ---- The glyph walk

namespace {
// The glyph scale of a height for a font of em units, in the player's form.
void glyphScale(MATRIX& g, int32_t height, int32_t em, bool floatForm) {
    if (floatForm) {
        const float s = float(height) * (1.0f / float(em));
        g._fp.a = g._fp.d = s;
    } else {
        const int32_t s = height * (65536 / em);
        g._fixed.a = g._fixed.d = s;
    }
}

int32_t emOf(const CharacterRecord* font) {
    return font->tagCode == kFontForm3 ? 20480 : 1024;
}
} // namespace

bool SObject::walkTextGlyphs(const MATRIX* m, TextGlyphCallback callback, void* data) {
    if (kind != kStaticTextChar || !character) return false;
    TextRecordReader text;
    if (!text.begin(character)) return false;
    MATRIX base = m ? *m : matrix;
    MATRIX t;
    MATRIX::concat(text.textMatrix, base, t);
    const TextSelection* selection = selectionOf(this);
    const bool useSelection = selection && selection->selected > 0;
    size_t nextSelected = 0;
    const bool floatForm = host_ && host_->usesFloatMatrices();
    MATRIX g = MATRIX::identity(floatForm);
    TextGlyph glyph;
    glyph.node = this;
    glyph.color = 0xFF000000u;
    for (;;) {
        const int32_t step = text.nextRecord();
        if (step == 0) return true;
        if (step < 0) return false;
        if (text.flags & TextRecordReader::kHasFont) {
            CharacterRecord* font =
                character->content ? character->content->findCharacter(text.fontId) : nullptr;
            if (!font || font->kind != kFontChar || font->tagCode == CharacterRecord::kCompactFontTag)
                return false;
            glyph.font = font;
            glyph.height = text.height;
            glyphScale(g, text.height, emOf(font), floatForm);
        }
        if (text.flags & TextRecordReader::kHasColor) glyph.color = text.color;
        if (text.flags & TextRecordReader::kHasX) g.tx = text.x;
        if (text.flags & TextRecordReader::kHasY) g.ty = text.y;
        glyph.indexInRun = 0;
        for (int32_t i = 0; i < text.count; ++i) {
            if (text.pastEnd(3)) return false;
            uint32_t index = 0;
            int32_t advance = 0;
            if (!text.nextGlyph(index, advance)) return false;
            glyph.selected = 0;
            if (useSelection && nextSelected < selection->bytes.size())
                glyph.selected = selection->bytes[nextSelected++];
            glyph.glyphIndex = index;
            glyph.advance = advance;
            MATRIX gg = g;
            MATRIX::concat(gg, t, glyph.matrix);
            if (!glyph.font || callback(glyph, data) != 1) return false;
            // Wraps as a 32-bit position, like the edges' pen.
            g.tx = int32_t(uint32_t(g.tx) + uint32_t(advance));
            ++glyph.indexInRun;
            ++glyph.charIndex;
        }
    }
}

bool SObject::glyphBox(const CharacterRecord* font, uint32_t glyph, SRECT& out) const {
    if (kind != kStaticTextChar || !font || font->kind != kFontChar) return false;
    if (font->tagCode != kFontForm2 && font->tagCode != kFontForm3) return false;
    if (!(font->fontFlags & CharacterRecord::kFontLayout)) return false;
    const int32_t m = font->codeTableOffset();
    if (m < 0) return false;
    const bool wideCodes = font->fontFlags & CharacterRecord::kWideCodes;
    const int64_t n = font->glyphCount;
    const int64_t after = int64_t(m) + n * (wideCodes ? 2 : 1);
    auto at = [&](int64_t offset) -> int32_t {
        if (offset < 0 || offset + 2 > int64_t(font->fontDataLength)) return 0;
        return textLe16(font->fontData + offset);
    };
    const int32_t ascent = at(after), descent = at(after + 2);
    const int32_t advance = glyph < n ? at(after + 6 + 2 * int64_t(glyph)) : 0;
    out = SRECT{0, advance, -ascent, descent};
    return true;
}

// ---- The characters of a range

namespace {
enum CodeMode { kByteCodes, kWideCodes, kDoubleByteCodes, kEngineCodes };

struct TextRun {
    CharacterRecord* font = nullptr;
    CodeMode mode = kByteCodes;
    const uint8_t* table = nullptr;
    size_t tableLength = 0;
    int32_t y = 0, height = 0, count = 0;
    int32_t entries = 0;
    bool newLine = false;
};

// How the codes of font are read; false for a font whose codes cannot be.
bool codeModeOf(CharacterRecord* font, int32_t version, TextRun& run, DisplayHost* host) {
    if (font->tagCode == CharacterRecord::kCompactFontTag) {
        run.mode = kEngineCodes;
        return true;
    }
    if (font->tagCode == kFontForm1) {
        const uint8_t* info = font->fontInfo;
        const size_t length = info && font->fontInfoLength > 0 ? size_t(font->fontInfoLength) : 0;
        if (length < 1 || size_t(info[0]) + 2 > length) return false;
        const uint8_t flags = info[info[0] + 1];
        size_t at = size_t(info[0]) + 2;
        if (font->infoCode == 62 && version >= contentversion::kFontLanguageField) ++at;
        if (at > length) return false;
        run.mode = (flags & kInfoDoubleByte)  ? kDoubleByteCodes
                   : (flags & kInfoWideCodes) ? kWideCodes
                                              : kByteCodes;
        if (run.mode == kDoubleByteCodes && !(flags & kInfoWideCodes)) run.mode = kByteCodes;
        run.table = info + at;
        run.tableLength = length - at;
        return true;
    }
    if (font->tagCode == kFontForm2 || font->tagCode == kFontForm3) {
        const int32_t m = font->codeTableOffset();
        if (m < 0 || size_t(m) > font->fontDataLength) {
            if (host) host->setContentError(true);
            return false;
        }
        const bool wide = font->fontFlags & CharacterRecord::kWideCodes;
        const bool doubleByte = font->fontFlags & CharacterRecord::kFontEncoding;
        run.mode = wide ? (doubleByte ? kDoubleByteCodes : kWideCodes) : kByteCodes;
        run.table = font->fontData + m;
        run.tableLength =
            std::min(font->fontDataLength - size_t(m), size_t(font->glyphCount) * (wide ? 2 : 1));
        return true;
    }
    return false;
}

// Bytes of one run as UTF-16: the double-byte page as code page 932, else
// the platform's 8-bit code page.
std::u16string decodeRunBytes(const std::string& bytes, bool doubleByte, size_t most) {
    std::u16string out;
    if (bytes.empty()) return out;
    char16_t* units = nullptr;
    if (doubleByte) {
        units = windowsCodePageToUtf16(bytes.c_str(), kDoubleBytePage);
    } else {
        int n = 0;
        units = codePageToUtf16(bytes.c_str(), &n, kEncodingNativeCodePage, 0);
    }
    if (units) {
        for (size_t i = 0; units[i] && out.size() < most; ++i) out.push_back(units[i]);
        HXgc::systemFree(units);
    }
    return out;
}
} // namespace

bool SObject::textOfRange(int32_t first, int32_t last, const char16_t* separator, std::u16string& out,
                          bool& separatorUsed) {
    out.clear();
    separatorUsed = false;
    if (kind != kStaticTextChar || !character) return false;
    TextRecordReader text;
    if (!text.begin(character)) return false;
    const std::u16string sep = separator ? std::u16string(separator) : std::u16string();
    const int32_t version = contentVersion();
    std::vector<TextRun> runs;
    int64_t total = 0;
    for (;;) {
        const int32_t step = text.nextRecord();
        if (step < 0) return false;
        if (step == 0) break;
        TextRun run;
        const TextRun* previous = runs.empty() ? nullptr : &runs.back();
        if (text.flags & TextRecordReader::kHasFont) {
            CharacterRecord* font =
                character->content ? character->content->findCharacter(text.fontId) : nullptr;
            if (!font || font->kind != kFontChar) break;
            run.font = font;
            if (!codeModeOf(font, version, run, host_)) return false;
        } else {
            if (!previous) return false;
            run = *previous;
            run.newLine = false;
        }
        run.y = (text.flags & TextRecordReader::kHasY) ? text.y : previous ? previous->y : 0;
        run.height = (text.flags & TextRecordReader::kHasFont) ? text.height
                     : previous                                ? previous->height
                                                               : 0;
        run.count = text.count;
        run.entries = text.reader.position();
        if (separator && previous && run.height + previous->y < run.y) {
            run.newLine = true;
            separatorUsed = true;
        }
        total += run.count;
        // Past the run's glyph entries.
        const int64_t bits = int64_t(run.count) * (text.glyphBits + text.advanceBits);
        const int64_t next = int64_t(run.entries) + (bits + 7) / 8;
        if (next > text.length) return false;
        text.reader.setPosition(int32_t(next));
        runs.push_back(run);
    }
    // Indexes count the glyphs; separators go between them.
    if (total == 0) return true;
    first = std::clamp<int64_t>(first, 0, total - 1);
    last = std::clamp<int64_t>(last, 0, total - 1);
    if (last < first) last = first;
    int64_t appendedSeparators = 0;
    int64_t i = 0;
    TagReader entries;
    entries.attach(static_cast<const uint8_t*>(character->data), 0, text.length, text.length);
    for (size_t r = 0; r < runs.size() && i <= last; ++r) {
        const TextRun& run = runs[r];
        if (run.newLine) {
            if (i > first && i <= last) {
                out += sep;
                appendedSeparators += int64_t(sep.size());
            }
        }
        entries.setPosition(run.entries);
        entries.resetBits();
        std::string bytes;
        std::u16string units;
        int32_t taken = 0;
        for (int32_t k = 0; k < run.count; ++k, ++i) {
            const uint32_t glyph = entries.readBits(text.glyphBits);
            entries.readSBits(text.advanceBits);
            if (entries.overflow()) return false;
            if (i < first || i > last) continue;
            ++taken;
            if (run.mode == kEngineCodes) {
                units.push_back(char16_t(glyph > 0xFFFF ? CharacterRecord::kNoGlyph
                                                        : run.font->charForGlyph(uint16_t(glyph))));
                continue;
            }
            const bool wide = run.mode != kByteCodes;
            const size_t at = size_t(glyph) * (wide ? 2 : 1);
            if (at + (wide ? 2 : 1) > run.tableLength) return false;
            const uint16_t code = wide ? textLe16(run.table + at) : run.table[at];
            if (run.mode == kWideCodes) {
                units.push_back(char16_t(code));
            } else if (run.mode == kDoubleByteCodes) {
                if (code >= 256) bytes.push_back(char(code >> 8));
                bytes.push_back(char(code & 0xFF));
            } else {
                bytes.push_back(char(code));
            }
        }
        if (!bytes.empty()) units += decodeRunBytes(bytes, run.mode == kDoubleByteCodes, size_t(taken));
        out += units;
        if (i > last && r + 1 < runs.size() && runs[r + 1].newLine && i - 1 == last) {
            out += sep;
            appendedSeparators += int64_t(sep.size());
        }
    }
    return int64_t(out.size()) == last - first + 1 + appendedSeparators;
}

// ---- Hit test near a point

namespace {
struct NearSearch {
    SObject* node;
    SPOINT point;
    int32_t base;
    int32_t* bestIndex;
    int64_t* bestDistance;
    int32_t hit = -1;
    bool floatForm;
};

int nearGlyph(const TextGlyph& glyph, void* data) {
    auto& s = *static_cast<NearSearch*>(data);
    SRECT box;
    if (!s.node->glyphBox(glyph.font, glyph.glyphIndex, box)) return 1;
    if (s.bestDistance) {
        SPOINT centre;
        glyph.matrix.transformPoint(SPOINT{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2}, centre);
        const int64_t dx = int64_t(centre.x) - s.point.x, dy = int64_t(centre.y) - s.point.y;
        if (std::llabs(dx) <= 32766 && std::llabs(dy) <= 32766) {
            const int64_t d2 = dx * dx + dy * dy;
            if (d2 < *s.bestDistance) {
                *s.bestDistance = d2;
                if (s.bestIndex) *s.bestIndex = s.base + glyph.charIndex;
            }
        }
    }
    MATRIX inverse;
    glyph.matrix.invert(inverse, s.floatForm);
    SPOINT local;
    inverse.transformPoint(s.point, local);
    if (local.x >= box.xmin && local.x <= box.xmax && local.y >= box.ymin && local.y <= box.ymax) {
        s.hit = s.base + glyph.charIndex;
        return 0;
    }
    return 1;
}
} // namespace

int32_t SObject::hitTestTextNearPos(int32_t x, int32_t y, int32_t base, int32_t* bestIndex,
                                    int64_t* bestDistance) {
    NearSearch search{
        this, SPOINT{x, y}, base, bestIndex, bestDistance, -1, host_ && host_->usesFloatMatrices()};
    walkTextGlyphs(&matrix, nearGlyph, &search);
    return search.hit;
}

// ---- Run information

namespace {
struct RunInfoSearch {
    SObject* node;
    int32_t first, last;
    std::vector<TextRunInfo>* out;
    bool failed = false;
};

double linear(const MATRIX& m, int which) {
    if (m.floatForm()) {
        const float v[4] = {m._fp.a, m._fp.b, m._fp.c, m._fp.d};
        return v[which];
    }
    const int32_t v[4] = {m._fixed.a, m._fixed.b, m._fixed.c, m._fixed.d};
    return v[which] / 65536.0;
}

int runInfoGlyph(const TextGlyph& glyph, void* data) {
    auto& s = *static_cast<RunInfoSearch*>(data);
    if (glyph.charIndex < s.first || glyph.charIndex > s.last) return 1;
    TextRunInfo info;
    if (!glyph.font->fontName(info.font)) {
        if (s.node->host()) s.node->host()->setContentError(true);
        s.failed = true;
        return 0;
    }
    info.color = glyph.color;
    info.indexInRun = glyph.indexInRun;
    info.height = glyph.height / 20.0;
    const double k = glyph.height ? 1024.0 / glyph.height : 0;
    info.a = linear(glyph.matrix, 0) * k;
    info.b = linear(glyph.matrix, 1) * k;
    info.c = linear(glyph.matrix, 2) * k;
    info.d = linear(glyph.matrix, 3) * k;
    info.tx = glyph.matrix.tx / 20.0;
    info.ty = glyph.matrix.ty / 20.0;
    info.selected = glyph.selected != 0;
    SRECT box;
    if (s.node->glyphBox(glyph.font, glyph.glyphIndex, box)) {
        info.hasCorners = true;
        const SPOINT corners[4] = {
            {box.xmin, box.ymax}, {box.xmax, box.ymax}, {box.xmax, box.ymin}, {box.xmin, box.ymin}};
        for (int i = 0; i < 4; ++i) {
            SPOINT p;
            glyph.matrix.transformPoint(corners[i], p);
            info.corners[i][0] = p.x / 20.0;
            info.corners[i][1] = p.y / 20.0;
        }
    }
    s.out->push_back(std::move(info));
    return 1;
}
} // namespace

bool SObject::textRunInfo(int32_t first, int32_t last, std::vector<TextRunInfo>& out) {
    if (kind != kStaticTextChar || !character || !character->owner) return false;
    RunInfoSearch search{this, first, last, &out};
    walkTextGlyphs(&matrix, runInfoGlyph, &search);
    return !search.failed;
}

// ---- Selection

bool SObject::ensureTextSelection(int32_t count) {
    if (kind != kStaticTextChar || count < 0) return false;
    TextSelection* selection = selectionOf(this);
    if (selection && selection->count == count) return true;
    const uint32_t color = selection ? selection->color : TextSelection::kDefaultColor;
    if (selection) freeTextSelection();
    SObjectAuxiliaryData* aux = makeAuxPrivate();
    if (!aux) return false;
    auto* made = new (std::nothrow) TextSelection();
    if (!made) return false;
    made->color = color;
    made->count = count;
    made->bytes.assign(size_t(count), 0);
    aux->textSelection = made;
    return true;
}

bool SObject::setTextSelectColor(int32_t count, uint32_t color) {
    if (!ensureTextSelection(count)) return false;
    selectionOf(this)->color = color;
    if (DisplayList* list = displayList()) list->setNeedsCalc();
    invalidate(0x1);
    propagateChange();
    return true;
}

bool SObject::setTextSelected(int32_t count, int32_t from, int32_t to, bool selected) {
    if (!ensureTextSelection(count)) return false;
    TextSelection* selection = selectionOf(this);
    if (from < 0 || from > to || to >= count) return true;
    bool changed = false;
    for (int32_t i = from; i <= to; ++i) {
        const uint8_t v = selected ? 1 : 0;
        if (selection->bytes[size_t(i)] != v) selection->bytes[size_t(i)] = v, changed = true;
    }
    if (!changed) return true;
    selection->selected = int32_t(std::count(selection->bytes.begin(), selection->bytes.end(), uint8_t(1)));
    if (DisplayList* list = displayList()) list->setNeedsCalc();
    invalidate(0x1);
    propagateChange();
    return true;
}

bool SObject::isTextSelected(int32_t from, int32_t to) const {
    const TextSelection* selection = kind == kStaticTextChar ? selectionOf(this) : nullptr;
    if (!selection || from < 0 || from > to || to >= selection->count) return false;
    for (int32_t i = from; i <= to; ++i)
        if (selection->bytes[size_t(i)]) return true;
    return false;
}

void SObject::freeTextSelection() {
    TextSelection* selection = selectionOf(this);
    if (!selection) return;
    if (selection->selected > 0) {
        invalidate(0x1);
        propagateChange();
        if (DisplayList* list = displayList()) list->setNeedsCalc();
    }
    SObjectAuxiliaryData* aux = makeAuxPrivate();
    if (aux) aux->textSelection = nullptr;
    delete selection;
}

const TextSelection* SObject::textSelection() const {
    return kind == kStaticTextChar ? selectionOf(this) : nullptr;
}

// ---- Glyph colour fills

RColor* SObject::makeGlyphColorFill(uint32_t argb, const ColorTransform* transform, int32_t& order) {
    auto* fill = new (std::nothrow) RColor();
    if (!fill) return nullptr;
    const ColorTransform* t = transform && transform->flags ? transform : nullptr;
    fill->setSolid(t, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
    fill->orderKey = uint32_t(order++);
    RasterContext* raster = rasterContext();
    fill->raster = raster;
    fill->next = colors;
    colors = fill;
    if (raster) fill->setup(raster);
    return fill;
}

} // namespace player
