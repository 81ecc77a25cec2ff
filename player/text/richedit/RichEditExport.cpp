// The text of a field given back: as HTML with upper-case tags (what the
// import reads again), as narrow or UTF-16 text, and as its format runs.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "bytes/AsciiCase.h"
#include "escapes/XmlEscapes.h"
#include "player/text/device/Utf8Text.h"
#include "player/text/richedit/RichEdit.h"

namespace player::richtext {

namespace {

constexpr int32_t kFirstBlockExportVersion = 6;
constexpr int32_t kFirstLinkedImageVersion = 8;
// Content of these versions skips white space between tags on import.
constexpr int32_t kFirstSkipWhiteVersion = 6, kLastSkipWhiteVersion = 7;

// One character of narrow text: code-page bytes for old content, else
// UTF-8 with a surrogate pair joined (next is the unit after it in the
// same line and range, or 0) and a high surrogate alone as U+FFFD.
// Answers the units used.
int32_t appendNarrow(std::string& out, char16_t c, char16_t next, int32_t version) {
    if (version <= EFont::kLastLegacyNameVersion) {
        if (c >= 256) out.push_back(char(c >> 8));
        out.push_back(char(c & 0xFF));
        return 1;
    }
    if (c >= 0xD800 && c < 0xDC00) {
        if (next >= 0xDC00 && next < 0xE000) {
            appendUtf8(out, 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(next) - 0xDC00));
            return 2;
        }
        appendUtf8(out, 0xFFFD);
        return 1;
    }
    appendUtf8(out, c);
    return 1;
}

void appendEscapedValue(std::string& out, const std::string& value) {
    escapes::appendXmlEscaped(out, escapes::XmlEscapeKind::kQuoted, value.data(), value.size());
}

// A number as legacy number text: whole numbers without a fraction.
std::string numberText(double v) {
    char buffer[40];
    if (std::nearbyint(v) == v && std::fabs(v) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
    else
        std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

const char* const kAlignNames[] = {"LEFT", "RIGHT", "CENTER", "JUSTIFY"};

// The export's output. Text between tags that is only spaces and tabs is
// written as references for content of versions 6 and 7, whose import
// would skip it.
struct HtmlWriter {
    std::string out;
    size_t runStart = std::string::npos;
    bool keepWhiteRuns = false;

    void text(const char* s) {
        if (runStart == std::string::npos) runStart = out.size();
        out += s;
    }
    void flushRun() {
        if (runStart == std::string::npos) return;
        const std::string run = out.substr(runStart);
        runStart = std::string::npos;
        if (!keepWhiteRuns || run.empty()) return;
        for (char c : run)
            if (c != ' ' && c != '\t') return;
        out.resize(out.size() - run.size());
        for (char c : run) out += c == ' ' ? "&#32;" : "&#9;";
    }
    void markup(const std::string& s) {
        flushRun();
        out += s;
    }
};

} // namespace

std::string RichEdit::getHtmlText() {
    if (styleSheet_) return keptSource;
    if (flags & kHtml) return exportHtml(0, textLength);
    return getText(0, textLength, "\r");
}

void RichEdit::reapplyStyleSheet() {
    if (!styleSheet_) return;
    std::string source = keptSource.empty() ? exportHtml(0, textLength) : std::move(keptSource);
    keptSource.clear();
    setHtmlText(source, true);
}

std::string RichEdit::exportHtml(int32_t begin, int32_t end) {
    const int32_t version = contentVersion();
    begin = std::max(begin, 0);
    end = std::min(end, textLength);
    HtmlWriter w;
    w.keepWhiteRuns = version >= kFirstSkipWhiteVersion && version <= kLastSkipWhiteVersion;
    if (begin >= end) return std::string();
    w.out.reserve(size_t(end - begin) + 2);

    bool textformatOpen = false, inListItem = false, paragraphStart = true;
    int32_t current = -1;
    std::vector<int32_t> fonts;

    auto closeStyles = [&](const ECharFormat& f) {
        if (f.flags & ECharFormat::kUnderline) w.markup("</U>");
        if (f.flags & ECharFormat::kItalic) w.markup("</I>");
        if (f.flags & ECharFormat::kBold) w.markup("</B>");
        if (!f.url.empty()) w.markup("</A>");
    };
    auto closeFonts = [&]() {
        for (size_t k = 0; k < fonts.size(); ++k) w.markup("</FONT>");
        fonts.clear();
    };
    auto endParagraph = [&]() {
        if (current >= 0) closeStyles(charFormats_[size_t(current)]);
        closeFonts();
        w.markup(inListItem ? "</LI>" : "</P>");
        current = -1;
        paragraphStart = true;
    };

    const LineLocation start = locate(begin);
    int32_t index = begin;
    for (int32_t li = start.line; li < lineCount() && index < end; ++li) {
        const ELine* l = lines_[size_t(li)];
        for (int32_t k = li == start.line ? start.offset : 0; k < l->charCount() && index < end;) {
            const EChar& c = l->chars()[k];
            if (paragraphStart) {
                const EParaFormat& p = paraFormats_[c.paraFormat];
                if (version >= kFirstBlockExportVersion) {
                    if (textformatOpen) w.markup("</TEXTFORMAT>");
                    textformatOpen = !p.hasNoBlockAttributes();
                    if (textformatOpen) {
                        std::string tag = "<TEXTFORMAT";
                        const std::pair<const char*, int32_t> values[] = {{"LEFTMARGIN", p.leftMargin},
                                                                          {"RIGHTMARGIN", p.rightMargin},
                                                                          {"INDENT", p.indent},
                                                                          {"LEADING", p.leading},
                                                                          {"BLOCKINDENT", p.blockIndent}};
                        for (const auto& [name, value] : values)
                            if (value != 0)
                                tag += std::string(" ") + name + "=\"" + std::to_string(value / 20) + "\"";
                        if (p.tabStopCount() > 0) {
                            std::string stops;
                            p.formatTabStops(stops);
                            tag += " TABSTOPS=\"" + stops + "\"";
                        }
                        w.markup(tag + ">");
                    }
                }
                if (version >= kFirstBlockExportVersion && p.bullet) {
                    w.markup("<LI>");
                    inListItem = true;
                } else {
                    const char* align = p.align >= 0 && p.align <= 3 ? kAlignNames[p.align] : "";
                    w.markup(std::string("<P ALIGN=\"") + align + "\">");
                    inListItem = false;
                }
                paragraphStart = false;
            }
            if (int32_t(c.charFormat) != current) {
                const ECharFormat& f = charFormats_[c.charFormat];
                bool face = true, size = true, color = true, spacing = true, kerning = true;
                if (current >= 0) {
                    const ECharFormat& old = charFormats_[size_t(current)];
                    closeStyles(old);
                    face = !bytes::asciiEqualIgnoringCase(f.font().nameFor(version),
                                                          old.font().nameFor(version));
                    size = f.size != old.size;
                    color = (f.color.argb & 0xFFFFFF) != (old.color.argb & 0xFFFFFF);
                    spacing = f.letterSpacing != old.letterSpacing;
                    kerning = (f.flags & ECharFormat::kKerning) != (old.flags & ECharFormat::kKerning);
                }
                if (face || size || color || spacing || kerning) {
                    // Back to a format whose element is open: the elements
                    // opened after it close (every one, so that the markup
                    // stays balanced).
                    auto found = std::find(fonts.rbegin(), fonts.rend(), int32_t(c.charFormat));
                    if (found != fonts.rend()) {
                        const size_t above = size_t(found - fonts.rbegin());
                        for (size_t n = 0; n < above; ++n) w.markup("</FONT>");
                        fonts.resize(fonts.size() - above);
                    } else {
                        fonts.push_back(c.charFormat);
                        std::string tag = "<FONT";
                        if (face) {
                            tag += " FACE=\"";
                            appendEscapedValue(tag, f.font().nameFor(version));
                            tag += "\"";
                        }
                        if (size) tag += " SIZE=\"" + std::to_string(std::abs(int64_t(f.size)) / 20) + "\"";
                        if (color) {
                            char hex[16];
                            std::snprintf(hex, sizeof hex, "#%06X", unsigned(f.color.argb & 0xFFFFFF));
                            tag += std::string(" COLOR=\"") + hex + "\"";
                        }
                        if (spacing) tag += " LETTERSPACING=\"" + numberText(f.letterSpacing / 20.0) + "\"";
                        if (kerning)
                            tag += std::string(" KERNING=\"") +
                                   (f.flags & ECharFormat::kKerning ? "1" : "0") + "\"";
                        w.markup(tag + ">");
                    }
                }
                if (version < kFirstLinkedImageVersion && !f.imageMarkup.empty()) w.markup(f.imageMarkup);
                if (!f.url.empty()) {
                    std::string tag = "<A HREF=\"";
                    appendEscapedValue(tag, f.url);
                    tag += "\" TARGET=\"";
                    appendEscapedValue(tag, f.target());
                    w.markup(tag + "\">");
                }
                if (version >= kFirstLinkedImageVersion && !f.imageMarkup.empty()) w.markup(f.imageMarkup);
                if (f.flags & ECharFormat::kBold) w.markup("<B>");
                if (f.flags & ECharFormat::kItalic) w.markup("<I>");
                if (f.flags & ECharFormat::kUnderline) w.markup("<U>");
                current = c.charFormat;
            }
            int32_t used = 1;
            // An image's placeholder is written as its markup only: the
            // import makes the placeholder again.
            const bool placeholder = !charFormats_[c.charFormat].imageMarkup.empty() && c.code == u' ';
            if (placeholder) {
                ++k;
                ++index;
                continue;
            }
            switch (c.code) {
            case EChar::kLineFeed:
            case EChar::kCarriageReturn:
                endParagraph();
                break;
            case '&':
            case '"':
            case '\'':
            case '<':
            case '>':
                w.text(escapes::xmlEscapeOf(escapes::XmlEscapeKind::kSpecial, c.code));
                break;
            default: {
                const char16_t low = char16_t(c.code & 0xFF);
                if (version <= EFont::kLastLegacyNameVersion && c.code >= 256 &&
                    (low == '&' || low == '<' || low == '>' || low == '"' || low == '\'')) {
                    // A two-byte code whose second byte would read as markup:
                    // a character reference, which reads back as both bytes.
                    w.text(("&#" + std::to_string(unsigned(c.code)) + ";").c_str());
                    break;
                }
                const char16_t next = k + 1 < l->charCount() && index + 1 < end ? l->chars()[k + 1].code : 0;
                std::string piece;
                used = appendNarrow(piece, c.code, next, version);
                w.text(piece.c_str());
            }
            }
            k += used;
            index += used;
        }
    }
    if (current >= 0) closeStyles(charFormats_[size_t(current)]);
    closeFonts();
    if (!paragraphStart) w.markup(inListItem ? "</LI>" : "</P>");
    if (textformatOpen) w.markup("</TEXTFORMAT>");
    w.flushRun();
    return std::move(w.out);
}

std::string RichEdit::getText(int32_t begin, int32_t end, const char* separator) {
    const int32_t version = contentVersion();
    begin = std::max(begin, 0);
    end = std::min(end, textLength);
    std::string out;
    if (begin >= end) return out;
    if (!separator) separator = "\r";
    const LineLocation start = locate(begin);
    int32_t index = begin;
    for (int32_t li = start.line; li < lineCount() && index < end; ++li) {
        const ELine* l = lines_[size_t(li)];
        for (int32_t k = li == start.line ? start.offset : 0; k < l->charCount() && index < end;) {
            const char16_t c = l->chars()[k].code;
            int32_t used = 1;
            if (c == EChar::kLineFeed) {
                out += separator;
            } else if (c != EChar::kCarriageReturn) {
                const char16_t next = k + 1 < l->charCount() && index + 1 < end ? l->chars()[k + 1].code : 0;
                used = appendNarrow(out, c, next, version);
            }
            k += used;
            index += used;
        }
    }
    return out;
}

std::u16string RichEdit::getWideText(int32_t begin, int32_t end, char16_t separator) {
    begin = std::max(begin, 0);
    end = std::min(end, textLength);
    std::u16string out;
    if (begin >= end) return out;
    const LineLocation start = locate(begin);
    int32_t index = begin;
    for (int32_t li = start.line; li < lineCount() && index < end; ++li) {
        const ELine* l = lines_[size_t(li)];
        for (int32_t k = li == start.line ? start.offset : 0; k < l->charCount() && index < end;
             ++k, ++index) {
            const char16_t c = l->chars()[k].code;
            if (c == EChar::kCarriageReturn) continue;
            out.push_back(c == EChar::kLineFeed && separator ? separator : c);
        }
    }
    return out;
}

std::vector<FormatRun> RichEdit::formatRuns(int32_t begin, int32_t end) const {
    std::vector<FormatRun> runs;
    end = std::min(end, textLength);
    if (begin < 0 || begin >= end) return runs;
    const LineLocation start = locate(begin);
    int32_t index = begin;
    uint16_t lastChar = 0, lastPara = 0;
    for (int32_t li = start.line; li < lineCount() && index < end; ++li) {
        const ELine* l = lines_[size_t(li)];
        for (int32_t k = li == start.line ? start.offset : 0; k < l->charCount() && index < end;
             ++k, ++index) {
            const EChar& c = l->chars()[k];
            if (runs.empty() || c.charFormat != lastChar || c.paraFormat != lastPara)
                runs.push_back(FormatRun{index, index + 1});
            else
                runs.back().end = index + 1;
            lastChar = c.charFormat;
            lastPara = c.paraFormat;
        }
    }
    return runs;
}

std::vector<EChar> RichEdit::saveChars(int32_t begin, int32_t end) const {
    std::vector<EChar> saved;
    end = std::min(end, textLength);
    for (int32_t i = std::max(begin, 0); i < end; ++i) {
        EChar c;
        if (charAt(i, c)) saved.push_back(c);
    }
    saved.push_back(EChar{});
    return saved;
}

void RichEdit::restoreChars(int32_t begin, const std::vector<EChar>& saved) {
    const LineLocation start = locate(std::max(begin, 0));
    size_t n = 0;
    for (int32_t li = start.line; li < lineCount() && n < saved.size() && saved[n].code != 0; ++li) {
        ELine* l = lines_[size_t(li)];
        for (int32_t k = li == start.line ? start.offset : 0;
             k < l->charCount() && n < saved.size() && saved[n].code != 0; ++k, ++n) {
            // Written in place; a paragraph end stays one and nothing else
            // becomes one, so the line keeps its structure.
            EChar& at = const_cast<EChar*>(l->chars())[k];
            const uint16_t code = at.endsParagraph() == saved[n].endsParagraph() ? saved[n].code : at.code;
            at = saved[n];
            at.code = code;
        }
        l->clearCache();
    }
}

} // namespace player::richtext
