// Making a text field: from an edit-text node's definition tag, or without
// a node to measure text in a movie's fonts; its destruction and the two
// whole-field setters.
#include <algorithm>
#include <cstring>

#include "bytes/ByteCursor.h"
#include "host/coregraphics/BitmapContext.h"
#include "player/content/ContentHost.h"
#include "player/content/ScriptPlayer.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/display/TextGlyphRenderer.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/TextEncodings.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/text/device/PlatformEDevice.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {

// The definition tag is outside input: every read is bounded by the tag,
// and a read past its end gives 0 (an empty text) and marks the reader. A
// field cut short by the end keeps the bytes that are there (a two-byte
// value its low byte, a colour its first channels), and a text without its
// terminator or a skip past the end leaves the reader at the end.
class DefinitionReader {
public:
    DefinitionReader(const uint8_t* data, int32_t length) : in_(data, length > 0 ? size_t(length) : 0) {}
    uint8_t u8() { return in_.u8(); }
    uint16_t u16() {
        const uint8_t pair[2] = {u8(), u8()};
        return bytes::loadLe16(pair);
    }
    int16_t s16() { return int16_t(u16()); }
    uint32_t rgba() {
        const uint8_t r = u8(), g = u8(), b = u8(), a = u8();
        return SRGB::fromChannels(r, g, b, a).argb;
    }
    std::string text() {
        const size_t left = in_.fits(1) ? in_.remaining() : 0;
        const uint8_t* start = in_.current();
        const void* end = left ? std::memchr(start, 0, left) : nullptr;
        if (!end) {
            toEnd();
            return std::string();
        }
        const std::string_view t = in_.text(size_t(static_cast<const uint8_t*>(end) - start));
        in_.skip(1);
        return std::string(t);
    }
    void skip(size_t n) {
        if (!in_.fits(n))
            toEnd();
        else
            in_.skip(n);
    }
    bool overrun() const { return in_.failed(); }

private:
    void toEnd() {
        if (!in_.failed()) in_.skip(in_.remaining());
        in_.fail();
    }

    bytes::ByteCursor in_;
};

constexpr uint16_t kFirstFontForm = 10;
constexpr uint16_t kSecondFontForm = 48;
constexpr uint16_t kThirdFontForm = 75;

} // namespace

void RichEdit::setOwner(SObject* node) {
    SObject* previous = owner_;
    if (!node && previous && host_ && !variableName.empty()) {
        // The node lets go while the player is still there: the binding
        // goes first.
        host_->unregisterFieldVariable(variableName, previous);
        variableName.clear();
    }
    owner_ = node;
    // The node's fills may paint the field's off-screen bitmap: they go
    // before it does.
    if (!node && previous && offscreen_.bitmap()) previous->freeCaches();
    if (!node && previous) delete this;
}

void RichEdit::constructMembers() {
    defaultParaFormat.reset();
    savedParaFormat.reset();
    restrictText.clear();
    styleSheet_ = nullptr;
    owner_ = nullptr;
    borderColor = backgroundColor = SRGB{0};
}

namespace {

// A field measures and draws device-font text through the player's
// device fonts when it has a player that offers them.
EDevice* newDevice(RichEditHost* host) {
    if (DeviceFontHost* fonts = host ? host->deviceFontHost() : nullptr) return new PlatformEDevice(fonts);
    return new EDevice();
}

} // namespace

RichEdit::RichEdit(RichEditHost* host, SObject* node) : host_(host) {
    constructMembers();
    device_ = newDevice(host);
    init(node, nullptr, nullptr);
}

RichEdit::RichEdit(RichEditHost* host, ScriptPlayer* movie, const ECharFormat& format) : host_(host) {
    constructMembers();
    device_ = newDevice(host);
    init(nullptr, movie, &format);
}

RichEdit::~RichEdit() {
    // The node has let go of the field (or is being swept with it); the
    // field asks nothing of it or of the player here.
    owner_ = nullptr;
    for (ELine* l : lines_) delete l;
    lines_.clear();
    charFormats_.clear();
    paraFormats_.clear();
    delete renderer_;
    renderer_ = nullptr;
    fieldEdges[0].clear();
    fieldEdges[1].clear();
    if (device_) device_->release();
    device_ = nullptr;
    styleSheet_ = nullptr;
}

bool RichEdit::tagData(const uint8_t*& data, int32_t& length) const {
    const CharacterRecord* character = owner_ ? owner_->character : nullptr;
    if (!character || !character->data || character->dataLength == CharacterRecord::kNoLength ||
        character->dataLength < 0)
        return false;
    data = static_cast<const uint8_t*>(character->data);
    length = character->dataLength;
    return true;
}

void RichEdit::init(SObject* node, ScriptPlayer* movie, const ECharFormat* format) {
    // 1. Owner, movie and player.
    device_->owner = this;
    tagOffset = 0;
    keptSource.clear();
    cachedVersion = 0;
    owner_ = node;
    movie_ = node && node->character ? node->character->owner : movie;

    // 2. A measuring field uses embedded fonts when the movie embeds its font.
    if (format) {
        flags = 0;
        const int32_t version = contentVersion();
        const std::string& name = format->font().nameFor(version);
        const int32_t style = int32_t((format->flags & ECharFormat::kBold ? 1 : 0) |
                                      (format->flags & ECharFormat::kItalic ? 2 : 0) |
                                      (format->flags & ECharFormat::kDoubleByteFont));
        if (movie_ && !name.empty()) {
            // By name, the style variants tried; the font must carry outlines.
            const CharacterRecord* font = movie_->findFont(name, style, false, 1);
            if (font && font->kind == kFontChar && font->tagCode != CharacterRecord::kCompactFontTag &&
                font->fontData && font->fontDataLength > 0)
                flags = kUseOutlines;
        }
    }

    // 3. Defaults.
    hasRestrict = false;
    condenseWhite = formatFromText = false;
    colorTransform = ColorTransform();
    lastScrollV = lastMaxScrollV = lastScrollH = lastMaxScrollH = 0;
    variableUpdatePending = true;

    // 4. Device matrices.
    if (format) {
        const bool useFloat =
            contentVersion() >= contentversion::kFloatMatrices && host_ && host_->fieldsUseFloatMatrices();
        if (useFloat) {
            deviceMatrix = MATRIX::floating(0.05f, 0, 0, 0.05f);
            inverseDeviceMatrix = MATRIX::floating(20.0f, 0, 0, 20.0f);
        } else {
            deviceMatrix = MATRIX::fixed(kFixedTwipScale, 0, 0, kFixedTwipScale);
            inverseDeviceMatrix = MATRIX::fixed(kFixedPixelScale, 0, 0, kFixedPixelScale);
        }
    } else {
        deviceMatrix = MATRIX::identity();
        inverseDeviceMatrix = MATRIX::identity();
    }
    matrixInvertible = true;
    bounds.xmin = bounds.xmax = bounds.ymin = bounds.ymax = kEmptyCoordinate;
    textLength = 0;
    autoSize = 0;

    // 5. The definition tag.
    if (!format) readDefinitionTag();

    // 6. State.
    lastMouseX = lastMouseY = mouseDownX = mouseDownY = mouseDownRawX = mouseDownRawY = 0;
    clickInSelection = linkPending = mouseIsDown = false;
    mouseDownTime = 0;
    deferredClick = selecting = false;
    contentChanged = true;
    selectionBegin = selectionEnd = 0;
    compositionBegin = compositionEnd = 0;
    composing = false;
    lastBegin = lastEnd = 0;
    dragX = dragY = dragAnchor = dragExtent = 0;
    textInteractionMode = 0;
    mouseChanged = true;
    boundsChanged = false;
    if (node && node->character) {
        bounds = node->character->shapeBounds;
    } else {
        bounds = SRECT{0, 0, 0, 0};
    }
    autoBounds = bounds;
    lastInputRect = SRECT();
    scrollV = scrollH = 0;
    charFormats_.clear();
    paraFormats_.clear();
    charFormatCapacity_ = paraFormatCapacity_ = 0;
    borderColor = SRGB{0xFF000000};
    backgroundColor = SRGB{0xFFFFFFFF};

    // 7. Formats.
    if (format) {
        savedCharFormat.assign(*format);
        defaultCharFormat.assign(savedCharFormat);
    } else {
        loadTagFormat(defaultCharFormat, nullptr);
    }

    // 8. Lines and caches.
    for (ELine* l : lines_) delete l;
    lines_.clear();
    insertLine(0);
    layoutCharsBefore = layoutHeightBefore = 0;
    scrollEventQueued = false;
    autoSizeValid = false;
    cachedTextWidth = cachedRenderLineHeight = -1;
    delete renderer_;
    renderer_ = nullptr;
    useRenderer = false;
    useAntiAliasedRenderer();
    importing = keepSelection = false;
}

void RichEdit::readDefinitionTag() {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    variableName.clear();
    variableSpec.clear();
    initialText.clear();
    hasInitialText = false;
    maxChars = 0;
    if (!tagData(data, length)) {
        flags = 0;
        return;
    }
    DefinitionReader r(data, length);
    const uint16_t tagFlags = r.u16();
    flags = tagFlags;
    if (flags & kBorder) flags |= kBackground;
    if (flags & kAutoSize) autoSize = 1;
    if (tagFlags & kHasFont) {
        r.skip(4);
    } else if ((tagFlags & kHasFontClass) && movie_ && movie_->usesQL3()) {
        r.text();
        r.skip(2);
    }
    if (tagFlags & kHasTextColor) r.skip(4);
    if (tagFlags & kHasMaxLength) maxChars = r.u16();
    if (tagFlags & kHasLayout) {
        const uint8_t align = r.u8();
        if (!(flags & kHtml)) defaultParaFormat.align = std::min<int32_t>(align, EParaFormat::kJustify);
        defaultParaFormat.leftMargin = r.u16();
        defaultParaFormat.rightMargin = r.u16();
        defaultParaFormat.indent = r.s16();
        defaultParaFormat.leading = r.s16();
    }
    variableSpec = r.text();
    variableName.clear();
    bindVariable();
    if (tagFlags & kHasText) {
        initialText = r.text();
        hasInitialText = true;
    }
}

CharacterRecord* RichEdit::tagFont(uint16_t fontId, bool byId, const std::string& className,
                                   bool byClass) const {
    if (!movie_) return nullptr;
    if (byClass) {
        ContentHost* content = movie_->host();
        return content ? content->characterForClass(movie_, className) : nullptr;
    }
    return byId ? movie_->findCharacter(fontId) : nullptr;
}

void RichEdit::loadTagFormat(ECharFormat& format, EParaFormat* para) {
    const int32_t version = contentVersion();
    format.setUrl(std::string(), true);
    format.setTarget(std::string());
    uint32_t color = ECharFormat::kOpaqueBlack;

    uint16_t fontId = 0;
    std::string className;
    bool byId = false, byClass = false;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    if (tagData(data, length)) {
        DefinitionReader r(data, length);
        const uint16_t tagFlags = r.u16();
        if (tagFlags & kHasFont) {
            byId = true;
            fontId = r.u16();
            format.size = -int32_t(r.u16());
        } else if ((tagFlags & kHasFontClass) && (flags & kHasFontClass) && movie_ && movie_->usesQL3()) {
            byClass = true;
            className = r.text();
            format.size = -int32_t(r.u16());
        }
        if (tagFlags & kHasTextColor) color = r.rgba();
        if (version >= contentversion::kFieldLayoutRecord) {
            if (tagFlags & kHasMaxLength) r.skip(2);
            if ((tagFlags & kHasLayout) && para) {
                para->align = std::min<int32_t>(r.u8(), EParaFormat::kJustify);
                para->leftMargin = r.u16();
                para->rightMargin = r.u16();
                para->indent = r.s16();
                para->leading = r.s16();
            }
        }
    }

    if (movie_ && !byId && !byClass) {
        format.setup(kDefaultFontName, kDefaultFontSize, 0, SRGB{color}, version);
    } else if (movie_) {
        const bool html = (flags & kHtml) != 0;
        CharacterRecord* font = tagFont(fontId, byId, className, byClass);
        if (font && font->kind == kFontChar && font->tagCode != CharacterRecord::kCompactFontTag) {
            if (!font->data) {
                if (host_) host_->markContentDamaged();
            } else if (font->tagCode == kSecondFontForm || font->tagCode == kThirdFontForm) {
                std::string name;
                if (!font->fontName(name)) {
                    if (host_) host_->markContentDamaged();
                } else {
                    format.setFontName(name, version);
                    const uint8_t f = font->fontFlags;
                    uint32_t style =
                        html ? 0
                             : ((f & 0x1) ? ECharFormat::kBold : 0) | ((f & 0x2) ? ECharFormat::kItalic : 0);
                    format.flags = style | (f & ECharFormat::kDoubleByteFont);
                }
            } else if (font->tagCode == kFirstFontForm) {
                std::string name;
                if (!font->fontInfo || !font->fontName(name)) {
                    if (host_) host_->markContentDamaged();
                } else {
                    format.setFontName(name, version);
                    const size_t flagsAt = size_t(font->fontInfo[0]) + 1;
                    const uint8_t f = flagsAt < size_t(font->fontInfoLength) ? font->fontInfo[flagsAt] : 0;
                    uint32_t style =
                        html ? 0
                             : ((f & 0x2) ? ECharFormat::kBold : 0) | ((f & 0x4) ? ECharFormat::kItalic : 0);
                    if (f >= 32 && f <= 47) style |= ECharFormat::kDoubleByteFont;
                    format.flags = style;
                }
            }
        }
    }
    format.color = SRGB{color};
}

void RichEdit::setTextColor(SRGB color) {
    defaultCharFormat.color = color;
    for (ECharFormat& f : charFormats_) f.color = color;
}

void RichEdit::setPlainText(const std::string& text) {
    deleteRange(0, textLength);
    selectionBegin = selectionEnd = 0;
    insertText(text.data(), int32_t(text.size()), false);
}

} // namespace player::richtext
