#include "player/text/richedit/RichEdit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bytes/AsciiCase.h"
#include "player/content/ScriptPlayer.h"
#include "player/display/DisplayHost.h"
#include "player/display/SObject.h"
#include "player/display/TextGlyphRenderer.h"
#include "player/foundation/ContentVersions.h"
#include "player/text/device/Utf8Text.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {
// From this version an edit lays the text out again to its end.
constexpr int32_t kFirstFullReflowVersion = 7;
} // namespace

// ---- Lines

ELine::~ELine() {
    if (owner_) owner_->addToTextLength(-charCount_);
    std::free(chars_);
}

bool ELine::reserve(int32_t capacity) {
    void* grown = std::realloc(chars_, size_t(capacity) * sizeof(EChar));
    if (!grown) return false;
    chars_ = static_cast<EChar*>(grown);
    charCapacity_ = capacity;
    return true;
}

void ELine::clearCache() {
    runCache.clear();
    runsValid = false;
    metricsValid = false;
}

bool ELine::insertChars(int32_t position, const EChar* characters, int32_t n, bool overwrite) {
    if (n <= 0 || !characters) return true;
    const int32_t pos = std::clamp(position, 0, charCount_);
    const bool replacing = overwrite && pos < charCount_ && !chars_[pos].endsParagraph();
    const int64_t wanted =
        replacing ? std::max<int64_t>(charCount_, int64_t(pos) + n) : int64_t(charCount_) + n;
    if (wanted + kSpareChars > INT32_MAX) return false;
    if (wanted > charCapacity_ && !reserve(int32_t(wanted) + kSpareChars)) return false;
    if (replacing) {
        std::memcpy(chars_ + pos, characters, size_t(n) * sizeof(EChar));
    } else {
        std::memmove(chars_ + pos + n, chars_ + pos, size_t(charCount_ - pos) * sizeof(EChar));
        std::memcpy(chars_ + pos, characters, size_t(n) * sizeof(EChar));
    }
    const int32_t growth = int32_t(wanted) - charCount_;
    charCount_ = int32_t(wanted);
    if (owner_) owner_->addToTextLength(growth);
    clearCache();
    return true;
}

void ELine::deleteChars(int32_t position, int32_t n) {
    if (position < 0 || position >= charCount_ || n <= 0) return;
    n = std::min(n, charCount_ - position);
    const int32_t old = charCount_;
    const int32_t remaining = old - n;
    bool moved = false;
    if (remaining + kSpareChars < old / 2) {
        // Shrinks into a new array: the characters before and after the gap.
        auto* smaller = static_cast<EChar*>(std::malloc(size_t(remaining + kSpareChars) * sizeof(EChar)));
        if (smaller) {
            std::memcpy(smaller, chars_, size_t(position) * sizeof(EChar));
            std::memcpy(smaller + position, chars_ + position + n,
                        size_t(old - position - n) * sizeof(EChar));
            std::free(chars_);
            chars_ = smaller;
            charCapacity_ = remaining + kSpareChars;
            moved = true;
        }
    }
    if (!moved)
        std::memmove(chars_ + position, chars_ + position + n, size_t(old - position - n) * sizeof(EChar));
    charCount_ = remaining;
    if (owner_) owner_->addToTextLength(-n);
    clearCache();
}

bool RichEdit::insertLine(int32_t index) {
    ELine* fresh = new (std::nothrow) ELine(this);
    if (!fresh) return false;
    try {
        if (lines_.size() == lines_.capacity()) {
            const size_t capacity = lines_.capacity();
            lines_.reserve(capacity + std::max<size_t>(8, std::min<size_t>(256, capacity)));
        }
        const int32_t at = std::min(std::max(index, 0), lineCount());
        lines_.insert(lines_.begin() + at, fresh);
    } catch (const std::bad_alloc&) {
        delete fresh;
        return false;
    }
    return true;
}

void RichEdit::removeLines(int32_t first, int32_t last) {
    first = std::max(first, 0);
    last = std::min(last, lineCount() - 1);
    if (first > last) return;
    for (int32_t i = first; i <= last; ++i) delete lines_[size_t(i)];
    lines_.erase(lines_.begin() + first, lines_.begin() + last + 1);
}

// ---- Character indexes

LineLocation RichEdit::locate(int32_t index) const {
    if (lines_.empty()) return {};
    index = std::max(index, 0);
    int32_t before = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        const int32_t count = lines_[size_t(i)]->charCount();
        if (before + count > index) return {i, index - before};
        before += count;
    }
    const ELine* last = lines_.back();
    if (last->endsParagraph()) return {lineCount(), 0};
    return {lineCount() - 1, last->charCount()};
}

int32_t RichEdit::indexOf(int32_t lineIndex, int32_t offset) const {
    if (lineIndex < 0) return 0;
    int32_t index = 0;
    const int32_t upTo = std::min(lineIndex, lineCount());
    for (int32_t i = 0; i < upTo; ++i) index += lines_[size_t(i)]->charCount();
    if (const ELine* l = line(lineIndex)) {
        const int32_t length = l->charCount() - (l->endsParagraph() ? 1 : 0);
        offset = std::min(offset, length);
    }
    return index + std::max(offset, 0);
}

bool RichEdit::charAt(int32_t index, EChar& out) const {
    if (index < 0) return false;
    const LineLocation at = locate(index);
    const ELine* l = line(at.line);
    if (!l || at.offset >= l->charCount()) return false;
    out = l->chars()[at.offset];
    return true;
}

int32_t RichEdit::lineLength(int32_t lineIndex) const {
    const ELine* l = line(lineIndex);
    return l ? l->charCount() : 0;
}

int32_t RichEdit::paragraphLineLength(int32_t lineIndex) const {
    if (lineIndex == -1) lineIndex = locate(selectionEnd).line;
    const ELine* l = line(lineIndex);
    return l ? l->charCount() : -1;
}

std::u16string RichEdit::wideText() const {
    std::u16string out;
    out.reserve(size_t(std::max(textLength, 0)));
    for (const ELine* l : lines_)
        for (int32_t i = 0; i < l->charCount(); ++i) out.push_back(char16_t(l->chars()[i].code));
    return out;
}

std::string RichEdit::text() const {
    return utf8Of(wideText());
}

bool RichEdit::deleteRange(int32_t begin, int32_t end) {
    begin = std::clamp(begin, 0, textLength);
    end = std::clamp(end, 0, textLength);
    if (lines_.empty() || begin >= end) return false;
    autoSizeValid = false;
    cachedTextWidth = cachedRenderLineHeight = -1;
    dropImageTags(begin, end);
    const LineLocation first = locate(begin);
    const LineLocation last = locate(end);
    ELine* head = line(first.line);
    if (!head) return false;
    if (first.line == last.line) {
        head->deleteChars(first.offset, end - begin);
    } else {
        head->deleteChars(first.offset, head->charCount() - first.offset);
        if (ELine* tail = line(last.line)) {
            if (!head->insertChars(head->charCount(), tail->chars() + last.offset,
                                   tail->charCount() - last.offset, false))
                return false;
        }
        removeLines(first.line + 1, std::min(last.line, lineCount() - 1));
    }
    if (lines_.empty()) insertLine(0);
    auto clampIndex = [&](int32_t& i) {
        if (i >= end)
            i -= end - begin;
        else if (i > begin)
            i = begin;
    };
    clampIndex(selectionBegin);
    clampIndex(selectionEnd);
    // The lines are laid out again from the one before the first touched.
    if (flags & kWordWrap) {
        const int32_t before = std::max(first.line - 1, 0);
        if (contentVersion() >= kFirstFullReflowVersion) {
            relayout(std::min(before, lineCount() - 1), 0);
        } else {
            if (first.line > 0) refitLine(first.line - 1);
            if (first.line < lineCount()) refitLine(first.line);
        }
    }
    return true;
}

bool RichEdit::insertText(const std::u16string& text) {
    if (text.empty()) return true;
    const int32_t charIndex = internCharFormat(defaultCharFormat);
    const int32_t paraIndex = internParaFormat(defaultParaFormat);
    if (charIndex < 0 || paraIndex < 0) return false;
    int32_t at = std::clamp(selectionEnd, 0, textLength);
    size_t i = 0;
    while (i < text.size()) {
        // One piece a line: up to and including the next paragraph end.
        size_t stop = i;
        while (stop < text.size() && text[stop] != EChar::kCarriageReturn && text[stop] != EChar::kLineFeed)
            ++stop;
        const bool ends = stop < text.size();
        std::vector<EChar> piece;
        piece.reserve(stop - i + 1);
        for (size_t k = i; k < stop + (ends ? 1 : 0); ++k)
            piece.push_back(EChar{uint16_t(text[k]), uint16_t(charIndex), uint16_t(paraIndex)});
        LineLocation where = locate(at);
        if (where.line >= lineCount() && !insertLine(lineCount())) return false;
        ELine* target = line(where.line);
        if (!target->insertChars(where.offset, piece.data(), int32_t(piece.size()), false)) return false;
        if (ends) {
            // The characters after the paragraph end move to a new line.
            const int32_t split = where.offset + int32_t(piece.size());
            const int32_t rest = target->charCount() - split;
            if (rest > 0) {
                if (!insertLine(where.line + 1)) return false;
                ELine* next = line(where.line + 1);
                if (!next->insertChars(0, target->chars() + split, rest, false)) return false;
                target->deleteChars(split, rest);
            }
        }
        at += int32_t(piece.size());
        i = stop + (ends ? 1 : 0);
    }
    selectionBegin = selectionEnd = at;
    return true;
}

// ---- Formats

namespace {

template <typename Format>
int32_t internInto(std::vector<Format>& table, int32_t& capacity, int32_t limit, const Format& format) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].equals(format)) return int32_t(i);
    if (int32_t(table.size()) >= limit) return -1;
    try {
        if (int32_t(table.size()) == capacity) {
            const int32_t grown =
                capacity == 0 ? 1 : int32_t(std::min<int64_t>(int64_t(capacity) * 2, limit));
            table.reserve(size_t(grown));
            capacity = grown;
        }
        table.push_back(format);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int32_t(table.size()) - 1;
}

} // namespace

int32_t RichEdit::internCharFormat(const ECharFormat& format) {
    return internInto(charFormats_, charFormatCapacity_, kMaxCharFormats, format);
}

int32_t RichEdit::internParaFormat(const EParaFormat& format) {
    return internInto(paraFormats_, paraFormatCapacity_, kMaxParaFormats, format);
}

bool RichEdit::applyStyle(const std::string& name, bool isTag, FormatState* top) {
    if (!styleSheet_) return false;
    std::string key = isTag ? std::string() : std::string(".");
    key += bytes::asciiLowered(name);
    int32_t display = 0;
    if (!styleSheet_->applyStyle(key, defaultCharFormat, defaultParaFormat, display)) return false;
    formatFromText = false;
    if (top) top->display = display;
    return true;
}

// ---- Metrics and layout units

int32_t RichEdit::toDeviceUnits(int32_t value, bool vertical) {
    // Embedded fonts lay out in twips.
    if (value == 0 || (flags & kUseOutlines)) return value;
    const bool useFloat =
        (contentVersion() >= contentversion::kFloatMatrices && host_ && host_->fieldsUseFloatMatrices()) ||
        value <= 0 || value > 65534;
    if (useFloat) {
        if (!deviceMatrix.floatForm()) deviceMatrix.toFloatInPlace();
        const double k = vertical ? deviceMatrix._fp.d : deviceMatrix._fp.a;
        const double scaled = std::nearbyint(k * double(value));
        return int32_t(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
    }
    if (deviceMatrix.floatForm()) deviceMatrix.toFixedInPlace();
    const int64_t k = vertical ? deviceMatrix._fixed.d : deviceMatrix._fixed.a;
    // Values up to 65,534 twips are read unsigned: read as signed 16-bit,
    // those from 32,768 on would turn negative.
    return int32_t((k * int64_t(uint16_t(value))) >> 16);
}

double RichEdit::deviceToPixels(int32_t value) const {
    if ((flags & kUseOutlines) || !matrixInvertible) return double(value) / 20.0;
    double x = 0, y = 0;
    if (inverseDeviceMatrix.floatForm()) {
        x = double(inverseDeviceMatrix._fp.a) * value;
        y = double(inverseDeviceMatrix._fp.b) * value;
    } else {
        x = double(inverseDeviceMatrix._fixed.a) / 65536.0 * value;
        y = double(inverseDeviceMatrix._fixed.b) / 65536.0 * value;
    }
    return std::sqrt(x * x + y * y) / 20.0;
}

void RichEdit::invalidateAllMetrics() {
    for (ECharFormat& f : charFormats_) f.invalidateMetrics();
    defaultCharFormat.invalidateMetrics();
    for (ELine* l : lines_) l->clearCache();
    autoSizeValid = false;
    cachedTextWidth = -1;
    cachedRenderLineHeight = -1;
}

void RichEdit::clearFloatMargins() {
    for (EParaFormat& p : paraFormats_) p.resizeFloats(1);
}

bool RichEdit::setBounds(const SRECT& rect) {
    const bool wrap = (flags & kWordWrap) != 0;
    const bool moved = rect.xmin != bounds.xmin || rect.ymin != bounds.ymin;
    const bool resized = rect.xmax - rect.xmin != bounds.xmax - bounds.xmin ||
                         rect.ymax - rect.ymin != bounds.ymax - bounds.ymin;
    if (!moved && !resized && wrap == layoutWordWrap) return false;
    bounds = rect;
    const bool wrapChanged = wrap != layoutWordWrap;
    layoutWordWrap = wrap;
    bool invalidated = false;
    if (resized || wrapChanged || (moved && contentVersion() < contentversion::kMovedFieldKeepsLayout)) {
        invalidateAllMetrics();
        invalidated = true;
    }
    scrollV = std::clamp(scrollV, 0, maxScrollV());
    setScrollH(scrollH);
    return invalidated;
}

int32_t RichEdit::renderLineHeight() {
    if (cachedRenderLineHeight != -1) return cachedRenderLineHeight;
    int32_t tallest = 0;
    for (int32_t i = std::max(scrollV, 0); i < lineCount(); ++i)
        tallest = std::max(tallest, lines_[size_t(i)]->height);
    double a = 0, b = 0;
    if (deviceMatrix.floatForm()) {
        a = deviceMatrix._fp.a, b = deviceMatrix._fp.b;
    } else {
        a = deviceMatrix._fixed.a / 65536.0, b = deviceMatrix._fixed.b / 65536.0;
    }
    const double height = double(tallest) * std::sqrt(a * a + b * b) * 20.0;
    cachedRenderLineHeight = int32_t(std::min(height, double(INT32_MAX)));
    return cachedRenderLineHeight;
}

void RichEdit::useAntiAliasedRenderer() {
    useRenderer = false;
    if (!host_ || host_->antiAliasedFieldsForbidden()) return;
    if (!(flags & kUseOutlines) || !owner_ || contentVersion() < contentversion::kAdvancedTextAntiAlias)
        return;
    for (const SObject* n = owner_->parent; n; n = n->parent)
        if (n->legacyCacheAsBitmap()) return;
    SPOINT scales;
    int32_t angle = 0;
    bool skew = false;
    deviceMatrix.decompose(scales, angle, &skew);
    if (skew || scales.x == 0 || scales.y == 0) return;
    if (renderLineHeight() > kMaxRenderLineHeight) return;
    delete renderer_;
    renderer_ = owner_->host() ? owner_->host()->createTextGlyphRenderer(owner_, this, deviceMatrix, nullptr)
                               : nullptr;
    useRenderer = renderer_ && renderer_->usesAdvanced();
}

int32_t RichEdit::contentVersion() {
    if (cachedVersion != 0) return cachedVersion;
    cachedVersion = kNoOwnerVersion;
    if (owner_) {
        if (owner_->character && owner_->character->owner) {
            cachedVersion = owner_->character->owner->contentVersion();
            return cachedVersion;
        }
    }
    cachedVersion = host_ ? host_->fieldsRootContentVersion() : kNoOwnerVersion;
    return cachedVersion;
}

} // namespace player::richtext
