// Replacing the whole text of a field: plain, or parsed as the HTML subset
// of text fields over a stack of formats; the narrow-text insertion, range
// deletion and the image records the import shares with editing.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "bytes/AsciiCase.h"
#include "escapes/XmlEscapes.h"
#include "player/content/ScriptPlayer.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/XmlTokenizer.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {

constexpr int32_t kFirstImportingVersion = 8;
constexpr int32_t kFirstFormatResetVersion = 9;
constexpr int32_t kFirstImageVersion = 7;
constexpr int32_t kFirstUnlimitedUrlVersion = 8;
constexpr int32_t kLastUnconditionalBreakVersion = 6;
constexpr int32_t kLastScriptFieldResetVersion = 7;
constexpr int64_t kLargestSmallSize = 2540;
constexpr int64_t kSmallestSize = 20;
constexpr int32_t kImagePlaceholderSize = -40;

// The element codes, in the order names are matched.
enum ElementCode : int32_t {
    kP,
    kEndP,
    kBr,
    kSbr,
    kA,
    kFont,
    kB,
    kI,
    kU,
    kEndB,
    kEndI,
    kEndA,
    kEndU,
    kEndFont,
    kLi,
    kEndLi,
    kTextFormat,
    kEndTextFormat,
    kTab,
    kImg,
    kSpan,
    kEndSpan,
    kNotInTable
};
constexpr const char* kElementNames[] = {
    "p",  "/p", "br",    "sbr", "a",   "font",       "b",           "i",   "u",   "/b",   "/i",
    "/a", "/u", "/font", "li",  "/li", "textformat", "/textformat", "tab", "img", "span", "/span"};

// Display values of format-stack entries.
constexpr int32_t kDisplayBlock = 0;
constexpr int32_t kDisplayInline = 1;
constexpr int32_t kDisplayNone = 2;
constexpr int32_t kDisplayUnstyled = 3;

bool equalsNoCase(const char* a, const char* b) {
    return a && b && bytes::asciiEqualIgnoringCase(a, b);
}

ElementCode elementCode(const char* name) {
    for (int32_t i = 0; i < kNotInTable; ++i)
        if (equalsNoCase(name, kElementNames[i])) return ElementCode(i);
    return kNotInTable;
}

bool isWhite(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// A decimal integer attribute (white space around it and a sign allowed),
// in 64 bits and saturated; false when absent or not a number.
bool decimalAttribute(const XmlToken& token, const char* name, int64_t& out) {
    const char* p = token.getAttribute(name);
    if (!p) return false;
    while (isWhite(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = std::min<int64_t>(v * 10 + (*p - '0'), INT32_MAX);
    while (isWhite(*p)) ++p;
    if (*p) return false;
    out = negative ? -v : v;
    return true;
}

int32_t saturate32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Attribute values written back between quotation marks: the characters
// that would end the value or start markup are written as references,
// which the import decodes again.
void appendEscaped(std::string& out, const std::string& value) {
    escapes::appendXmlEscaped(out, escapes::XmlEscapeKind::kQuoted, value.data(), value.size());
}

void appendAttribute(std::string& out, const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value);
    out += '"';
}

std::string imageMarkup(const ImageTag& tag) {
    std::string out = "<IMG";
    appendAttribute(out, "SRC", tag.source);
    if (tag.hasWidth) appendAttribute(out, "WIDTH", std::to_string(tag.width));
    if (tag.hasHeight) appendAttribute(out, "HEIGHT", std::to_string(tag.height));
    if (tag.hasAlt) appendAttribute(out, "ALT", tag.alt);
    if (tag.hasId) appendAttribute(out, "ID", tag.id);
    if (tag.hasAlign) appendAttribute(out, "ALIGN", tag.alignRight ? "right" : "left");
    if (tag.hasVspace) appendAttribute(out, "VSPACE", std::to_string(tag.vspace));
    if (tag.hasHspace) appendAttribute(out, "HSPACE", std::to_string(tag.hspace));
    if (tag.checkPolicyFile) appendAttribute(out, "CHECKPOLICYFILE", "true");
    out += '>';
    return out;
}

// Content of the application and runtime sandboxes takes no images from
// HTML text.
bool sandboxRefusesImages(const ScriptPlayer* movie) {
    const SecurityContext* context = movie ? movie->securityContext() : nullptr;
    if (!context) return false;
    const uint32_t type = context->sandboxType();
    return type == kSandboxApplication || type == kSandboxRuntime;
}

bool isFileSource(const std::string& src) {
    for (const char* ext : {".jpg", ".qvf", ".JPG", ".QVF", ".png", ".PNG", ".gif", ".GIF"})
        if (src.find(ext) != std::string::npos) return true;
    return false;
}

// UTF-8 as text fields read it: a byte outside a well-formed sequence is the
// code unit of its value (a lone 0xA0 is U+00A0); a high surrogate written
// alone becomes U+FFFD, so that what the export writes reads back the same.
std::u16string decodeFieldUtf8(const char* bytes, int32_t count) {
    std::u16string out;
    out.reserve(size_t(count));
    auto continuation = [&](int32_t at) { return at < count && (uint8_t(bytes[at]) & 0xC0) == 0x80; };
    auto sequence = [&](int32_t at, uint32_t& code) -> int32_t {
        const uint8_t b = uint8_t(bytes[at]);
        int32_t n = 0;
        uint32_t c = 0, least = 0;
        if (b >= 0xC2 && b <= 0xDF)
            n = 2, c = b & 0x1F, least = 0x80;
        else if (b >= 0xE0 && b <= 0xEF)
            n = 3, c = b & 0x0F, least = 0x800;
        else if (b >= 0xF0 && b <= 0xF4)
            n = 4, c = b & 0x07, least = 0x10000;
        else
            return 0;
        for (int32_t k = 1; k < n; ++k) {
            if (!continuation(at + k)) return 0;
            c = c << 6 | (uint8_t(bytes[at + k]) & 0x3F);
        }
        if (c < least || c > 0x10FFFF) return 0;
        code = c;
        return n;
    };
    for (int32_t i = 0; i < count;) {
        const uint8_t b = uint8_t(bytes[i]);
        uint32_t code = 0;
        const int32_t n = b < 0x80 ? 0 : sequence(i, code);
        if (n == 0) {
            out.push_back(char16_t(b));
            ++i;
            continue;
        }
        i += n;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else if (code >= 0xD800 && code < 0xDC00) {
            uint32_t low = 0;
            const int32_t m = i < count ? sequence(i, low) : 0;
            if (m == 3 && low >= 0xDC00 && low < 0xE000) {
                out.push_back(char16_t(code));
                out.push_back(char16_t(low));
                i += m;
            } else {
                out.push_back(u'\uFFFD');
            }
        } else {
            out.push_back(char16_t(code));
        }
    }
    return out;
}

} // namespace

// ---- Narrow text, ranges and images

void RichEdit::insertText(const char* bytes, int32_t count, bool typed) {
    if (!bytes || count < 0) return;
    std::u16string wide;
    if (contentVersion() <= EFont::kLastLegacyNameVersion) {
        RichEditHost* host = host_;
        wide = doubleByteToCodes(std::string(bytes, size_t(count)),
                                 [host](uint8_t b) { return host && host->isFieldLeadByte(b); });
    } else {
        wide = decodeFieldUtf8(bytes, count);
    }
    insertAtCaret(wide.data(), int32_t(wide.size()), typed, true);
}

void RichEdit::dropImageTags(int32_t begin, int32_t end) {
    if (begin >= end) return;
    std::vector<ImageTag> kept;
    for (ImageTag& tag : imageTags_) {
        if (tag.position >= begin && tag.position < end) {
            // Its node leaves the field with its placeholder.
            removeMask(tag);
            if (host_ && imageNodeAlive(tag)) host_->fieldRemoveImage(tag.node);
            continue;
        }
        if (tag.position >= end) tag.position -= end - begin;
        kept.push_back(std::move(tag));
    }
    imageTags_ = std::move(kept);
}

// ---- Whole text

int32_t RichEdit::setHtmlText(const std::string& source, bool asHtml) {
    if (host_) host_->fieldSpan(".rend.text.set", true);
    struct SpanEnd {
        RichEditHost* host;
        ~SpanEnd() {
            if (host) host->fieldSpan(".rend.text.set", false);
        }
    } spanEnd{host_};
    const int32_t version = contentVersion();
    // The text ends at its first NUL, as the script's strings hand it over.
    const std::string text(source.c_str());

    const bool html = asHtml ? ((flags & kHtml) || styleSheet_) : styleSheet_ != nullptr;
    bool matrixUpdated = false;
    auto unchanged = [&]() {
        if (updateDeviceMatrix() || contentChanged) {
            matrixUpdated = true;
            return false;
        }
        return true;
    };
    if (asHtml) {
        const std::string current = getHtmlText();
        bool equal = false;
        if (html) {
            equal = current == text;
        } else if (current.size() == text.size()) {
            equal = true;
            for (size_t i = 0; i < text.size() && equal; ++i) {
                const bool endA = current[i] == '\r' || current[i] == '\n';
                const bool endB = text[i] == '\r' || text[i] == '\n';
                equal = current[i] == text[i] || (endA && endB);
            }
        }
        if (version >= kFirstFormatResetVersion && formatFromText && variableName.empty()) {
            defaultCharFormat.assign(savedCharFormat);
            defaultParaFormat.copy(savedParaFormat);
            formatFromText = false;
        } else {
            defaultCharFormat.setUrl(std::string(), true);
        }
        if (equal && unchanged()) return 0;
    } else if (selectionBegin == 0 && selectionEnd == 0 && textLength == int32_t(text.size()) &&
               getText(0, textLength, "\r") == text && unchanged()) {
        return 0;
    }

    contentChanged = false;
    if (styleSheet_) {
        keptSource = text;
        resetAnchorStyle();
    }
    if (!matrixUpdated) updateDeviceMatrix();

    const int32_t keepBegin = selectionBegin, keepEnd = selectionEnd;
    if (textLength > 0) {
        selectionBegin = 0;
        selectionEnd = textLength;
        deleteRange(0, textLength);
        setSelection(0, 0, true, false, false, true);
    }
    // Only the first character format stays: the text that used the others
    // is gone.
    if (charFormats_.size() > 1) charFormats_.resize(1);

    if (!html) {
        keepSelection = true;
        std::string plain = text;
        std::replace(plain.begin(), plain.end(), '\r', '\n');
        insertText(plain.data(), int32_t(plain.size()), false);
    } else {
        parseHtml(text, version);
    }

    scrollV = std::clamp(scrollV, 0, maxScrollV());
    scrollH = std::clamp(scrollH, 0, std::max(maxScrollH(), 0));
    selectionBegin = std::clamp(keepBegin, 0, textLength);
    selectionEnd = std::clamp(keepEnd, 0, textLength);
    if (owner_ && host_ && host_->fieldHasScriptObject(owner_)) {
        lastBegin = std::clamp(lastBegin, 0, textLength);
        lastEnd = std::clamp(lastEnd, 0, textLength);
    }
    keepSelection = false;
    return 1;
}

void RichEdit::insertImportedLineEnd(char16_t code, bool conditional, const FormatState* top,
                                     int32_t version) {
    if (top && top->display == kDisplayNone) return;
    if (conditional && version > kLastUnconditionalBreakVersion && !(flags & kMultiline)) return;
    insertAtCaret(&code, 1, false, true);
}

void RichEdit::parseHtml(const std::string& text, int32_t version) {
    XmlTokenizer tokenizer;
    std::string copy = text;
    // Content of versions 6 and 7 skips white space between tags.
    tokenizer.setInput(copy.data(), version, 0, 1,
                       version >= contentversion::kHtmlSkipsTagSpace &&
                           version < contentversion::kHtmlKeepsTagSpace);
    tokenizer.condenseWhite = condenseWhite;
    if (version >= kFirstImportingVersion) importing = true;

    // The formats start from the field's definition.
    const uint8_t* data = nullptr;
    int32_t length = 0;
    const bool fromTag = owner_ && owner_->character && tagData(data, length);
    const bool scriptField = owner_ && !fromTag;
    if (fromTag || (scriptField && version <= kLastScriptFieldResetVersion)) {
        loadTagFormat(defaultCharFormat, &defaultParaFormat);
        if (version <= kLastScriptFieldResetVersion) defaultParaFormat.align = EParaFormat::kLeft;
    }

    FormatState* top = nullptr;
    pushFormatState(&top, nullptr, defaultCharFormat, defaultParaFormat);
    FormatState* const bottom = top;
    ECharFormat paragraphEndFormat(defaultCharFormat);
    bool atTextStart = true, paragraphOpen = false, styled = false;

    auto push = [&](const char* name) { pushFormatState(&top, name, defaultCharFormat, defaultParaFormat); };
    auto pop = [&]() {
        if (!top || top == bottom) return;
        defaultCharFormat.assign(top->charFormat);
        defaultParaFormat.copy(top->paraFormat);
        popFormatState(&top);
    };
    auto topNamed = [&](const char* name) {
        return top && top->tagName && equalsNoCase(top->tagName->c_str(), name);
    };
    auto lineEnd = [&](char16_t code, bool conditional) {
        insertImportedLineEnd(code, conditional, top, version);
    };
    // The paragraph end of an open paragraph, in the paragraph's end format.
    auto closeParagraph = [&](bool conditional) {
        if (!paragraphOpen) return;
        defaultCharFormat.assign(paragraphEndFormat);
        push(nullptr);
        lineEnd(EChar::kLineFeed, conditional);
        pop();
    };
    auto classStyle = [&](const XmlToken& token) {
        const char* cls = token.getAttribute("class");
        return cls && applyStyle(cls, false, top);
    };

    XmlToken token;
    while (tokenizer.nextToken(&token) == kXmlOk) {
        if (token.type != kXmlText && token.type != kXmlElement) continue;
        if (token.type == kXmlText) {
            atTextStart = false;
            if (top->display == kDisplayNone) continue;
            const char* t = token.text ? token.text : "";
            if (version >= kFirstImportingVersion && condenseWhite) {
                const ELine* last = lines_.empty() ? nullptr : lines_.back();
                const bool afterWhite = !last || last->charCount() == 0 ||
                                        isWhite(char(last->chars()[last->charCount() - 1].code));
                if (afterWhite)
                    while (isWhite(*t)) ++t;
            }
            insertText(t, int32_t(std::strlen(t)), false);
            continue;
        }
        const char* name = token.text ? token.text : "";
        switch (elementCode(name)) {
        case kP: {
            push("p");
            styled = applyStyle("p", true, top) || applyStyle("body", true, top);
            if (classStyle(token)) styled = true;
            if (const char* align = token.getAttribute("align")) {
                int32_t a = EParaFormat::kLeft;
                if (equalsNoCase(align, "right"))
                    a = EParaFormat::kRight;
                else if (equalsNoCase(align, "center"))
                    a = EParaFormat::kCenter;
                else if (equalsNoCase(align, "justify"))
                    a = EParaFormat::kJustify;
                defaultParaFormat.align = a;
            }
            paragraphOpen = true;
            break;
        }
        case kEndP:
            if (styled) paragraphEndFormat.assign(defaultCharFormat);
            closeParagraph(true);
            if (topNamed("p")) pop();
            paragraphOpen = styled = false;
            break;
        case kBr:
            lineEnd(EChar::kLineFeed, true);
            break;
        case kSbr:
            lineEnd(EChar::kCarriageReturn, false);
            break;
        case kA: {
            push("a");
            applyStyle("a", true, top);
            if (token.getAttribute("class"))
                classStyle(token);
            else
                applyStyle("a:link", true, top);
            if (const char* href = token.getAttribute("href"))
                defaultCharFormat.setUrl(href, version >= kFirstUnlimitedUrlVersion);
            if (const char* target = token.getAttribute("target")) defaultCharFormat.setTarget(target);
            break;
        }
        case kFont: {
            push("font");
            if (const char* face = token.getAttribute("face")) defaultCharFormat.setFontName(face, version);
            if (const char* color = token.getAttribute("color"); color && color[0] == '#') {
                uint32_t v = 0;
                bool any = false;
                for (const char* p = color + 1; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
                    v = v << 4 | uint32_t(std::isdigit(static_cast<unsigned char>(*p))
                                              ? *p - '0'
                                              : bytes::asciiLower(*p) - 'a' + 10);
                    any = true;
                }
                if (any) defaultCharFormat.color = SRGB{(v & 0xFFFFFF) | 0xFF000000};
            }
            int64_t n = 0;
            if (decimalAttribute(token, "size", n)) {
                const char* sizeText = token.getAttribute("size");
                while (isWhite(*sizeText)) ++sizeText;
                int64_t twips = 20 * n;
                if (*sizeText == '+' || *sizeText == '-')
                    twips += std::llabs(int64_t(defaultCharFormat.size));
                if (!(host_ ? host_->fieldsAllowLargeSizes(version)
                            : version >= contentversion::kLargeFontSizes))
                    twips = std::min(twips, kLargestSmallSize);
                twips = std::clamp<int64_t>(twips, kSmallestSize, INT32_MAX);
                defaultCharFormat.size = -int32_t(twips);
                defaultCharFormat.invalidateMetrics();
            }
            if (version >= kFirstImportingVersion) {
                double spacing = 0;
                if (token.getAttributeNumber("letterspacing", &spacing) && !std::isnan(spacing))
                    defaultCharFormat.letterSpacing =
                        saturate32(int64_t(std::clamp(std::nearbyint(spacing * 20), -9e18, 9e18)));
                if (const char* kerning = token.getAttribute("kerning")) {
                    int64_t k = 0;
                    if (equalsNoCase(kerning, "true"))
                        defaultCharFormat.flags |= ECharFormat::kKerning;
                    else if (decimalAttribute(token, "kerning", k))
                        defaultCharFormat.flags = k ? defaultCharFormat.flags | ECharFormat::kKerning
                                                    : defaultCharFormat.flags & ~ECharFormat::kKerning;
                }
            }
            break;
        }
        case kB:
        case kI:
        case kU: {
            push(name);
            const ElementCode code = elementCode(name);
            defaultCharFormat.flags |= code == kB   ? ECharFormat::kBold
                                       : code == kI ? ECharFormat::kItalic
                                                    : ECharFormat::kUnderline;
            break;
        }
        case kEndFont:
        case kEndSpan:
            paragraphEndFormat.assign(defaultCharFormat);
            [[fallthrough]];
        case kEndB:
        case kEndI:
        case kEndA:
        case kEndU:
        case kEndTextFormat:
            if (topNamed(name + 1)) pop();
            break;
        case kLi: {
            EChar last;
            if (textLength > 0 && (!charAt(textLength - 1, last) || !last.endsParagraph()))
                lineEnd(EChar::kLineFeed, true);
            push("li");
            styled = applyStyle("li", true, top);
            if (classStyle(token)) styled = true;
            defaultParaFormat.bullet = true;
            break;
        }
        case kEndLi:
            if (styled) paragraphEndFormat.assign(defaultCharFormat);
            styled = false;
            if (topNamed("li")) {
                lineEnd(EChar::kLineFeed, true);
                pop();
            }
            break;
        case kTextFormat: {
            push("textformat");
            int64_t v = 0;
            EParaFormat& p = defaultParaFormat;
            if (decimalAttribute(token, "leftmargin", v)) p.leftMargin = saturate32(v * 20);
            if (decimalAttribute(token, "rightmargin", v)) p.rightMargin = saturate32(v * 20);
            if (decimalAttribute(token, "indent", v)) p.indent = saturate32(v * 20);
            if (decimalAttribute(token, "blockindent", v)) p.blockIndent = saturate32(v * 20);
            if (decimalAttribute(token, "leading", v)) p.leading = saturate32(v * 20);
            if (const char* stops = token.getAttribute("tabstops")) p.parseTabStops(stops);
            break;
        }
        case kTab: {
            const char16_t tab = EChar::kTab;
            insertAtCaret(&tab, 1, false, true);
            break;
        }
        case kImg: {
            const char* src = token.getAttribute("src");
            if (version < kFirstImageVersion || !src || sandboxRefusesImages(movie_)) break;
            ImageTag tag;
            tag.position = selectionEnd;
            tag.source = src;
            tag.isFile = isFileSource(tag.source);
            int64_t v = 0;
            if ((tag.hasWidth = decimalAttribute(token, "width", v))) tag.width = saturate32(v);
            if ((tag.hasHeight = decimalAttribute(token, "height", v))) tag.height = saturate32(v);
            if (const char* alt = token.getAttribute("alt")) tag.alt = alt, tag.hasAlt = true;
            tag.linkUrl = defaultCharFormat.url;
            tag.linkTarget = defaultCharFormat.target();
            if (const char* align = token.getAttribute("align")) {
                tag.hasAlign = true;
                tag.alignRight = std::strcmp(align, "right") == 0;
            }
            if ((tag.hasHspace = decimalAttribute(token, "hspace", v))) tag.hspace = saturate32(v);
            if ((tag.hasVspace = decimalAttribute(token, "vspace", v))) tag.vspace = saturate32(v);
            if (const char* check = token.getAttribute("checkPolicyFile"))
                tag.checkPolicyFile = equalsNoCase(check, "true");
            if (const char* id = token.getAttribute("id")) tag.id = id, tag.hasId = true;
            tag.atTextStart = atTextStart;
            push("img");
            defaultCharFormat.setImageMarkup(imageMarkup(tag));
            defaultCharFormat.size = kImagePlaceholderSize;
            defaultCharFormat.invalidateMetrics();
            const char16_t space = u' ';
            insertAtCaret(&space, 1, false, true);
            pop();
            imageTags_.push_back(std::move(tag));
            atTextStart = false;
            break;
        }
        case kSpan:
            push("span");
            classStyle(token);
            break;
        case kNotInTable: {
            if (name[0] == '/' && topNamed(name + 1)) {
                const int32_t display = top->display;
                if (display == kDisplayUnstyled) {
                    pop();
                } else if (display == kDisplayInline) {
                    paragraphEndFormat.assign(defaultCharFormat);
                    pop();
                } else {
                    if (styled) paragraphEndFormat.assign(defaultCharFormat);
                    if (paragraphOpen && display != kDisplayNone) {
                        defaultCharFormat.assign(paragraphEndFormat);
                        push(nullptr);
                        lineEnd(EChar::kLineFeed, false);
                        pop();
                    }
                    paragraphOpen = styled = false;
                    pop();
                }
                break;
            }
            push(name);
            if (applyStyle(name, true, top)) {
                paragraphOpen = styled = true;
            } else {
                top->display = kDisplayUnstyled;
                pop();
            }
            break;
        }
        }
    }

    if (version >= kFirstImportingVersion) {
        importing = false;
        relayout(0, 0);
    }
    while (top) popFormatState(&top);
}

} // namespace player::richtext
