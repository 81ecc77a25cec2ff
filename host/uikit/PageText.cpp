#include "host/uikit/PageText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "bytes/AsciiCase.h"
#include "escapes/XmlEscapes.h"
#include "host/foundation/StringsFile.h"

namespace hostuikit {

namespace {

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    hostfoundation::appendUtf8(out, cp);
}

bool isBlock(const std::string& name) {
    static const char* const kBlocks[] = {
        "address", "article", "aside", "blockquote", "br",    "dd", "div",    "dl",   "dt",  "footer", "form",
        "h1",      "h2",      "h3",    "h4",         "h5",    "h6", "header", "hr",   "li",  "main",   "nav",
        "ol",      "p",       "pre",   "section",    "table", "tr", "ul",     "body", "html"};
    return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

// Elements whose content is not text of the page.
bool isHidden(const std::string& name) {
    return name == "script" || name == "style" || name == "head" || name == "noscript" || name == "template";
}

struct Tag {
    std::string name;
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes;
};

std::string decodeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t end = text.find(';', i + 1);
        if (end == std::string_view::npos || end - i > 12) {
            out += '&';
            continue;
        }
        const std::string decoded = decodeCharacterReference(text.substr(i + 1, end - i - 1));
        if (decoded.empty()) {
            out += '&';
            continue;
        }
        out += decoded;
        i = end;
    }
    return out;
}

// The tag starting at html[at] ('<'); end is set past its '>'.
Tag readTag(std::string_view html, size_t at, size_t& end) {
    Tag tag;
    size_t i = at + 1;
    if (i < html.size() && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-')) ++i;
    tag.name = bytes::asciiLowered(html.substr(nameStart, i - nameStart));
    while (i < html.size() && html[i] != '>') {
        if (std::isspace(static_cast<unsigned char>(html[i])) || html[i] == '/') {
            ++i;
            continue;
        }
        const size_t keyStart = i;
        while (i < html.size() && html[i] != '=' && html[i] != '>' &&
               !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '/')
            ++i;
        std::string key = bytes::asciiLowered(html.substr(keyStart, i - keyStart));
        while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
        std::string value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char quote = html[i++];
                const size_t close = html.find(quote, i);
                const size_t stop = close == std::string_view::npos ? html.size() : close;
                value = decodeText(html.substr(i, stop - i));
                i = stop == html.size() ? stop : stop + 1;
            } else {
                const size_t valueStart = i;
                while (i < html.size() && html[i] != '>' &&
                       !std::isspace(static_cast<unsigned char>(html[i])))
                    ++i;
                value = decodeText(html.substr(valueStart, i - valueStart));
            }
        }
        if (!key.empty()) tag.attributes.emplace_back(std::move(key), std::move(value));
    }
    end = i < html.size() ? i + 1 : html.size();
    return tag;
}

const std::string* attribute(const Tag& tag, const char* name) {
    for (const auto& [key, value] : tag.attributes)
        if (key == name) return &value;
    return nullptr;
}

class Reader {
public:
    explicit Reader(PageText& page) : page_(page) {}

    void text(std::string_view raw) {
        const std::string decoded = decodeText(raw);
        for (char c : decoded) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                pendingSpace_ = true;
                continue;
            }
            if (pendingSpace_ && lineHasText_) put(' ');
            pendingSpace_ = false;
            put(c);
            lineHasText_ = true;
        }
    }
    void endLine() {
        if (lineHasText_) page_.lines.emplace_back();
        lineHasText_ = false;
        pendingSpace_ = false;
        if (page_.lines.empty()) page_.lines.emplace_back();
    }
    void setLink(int link) {
        if (pendingSpace_ && lineHasText_) put(' ');
        pendingSpace_ = false;
        link_ = link;
    }
    void finish() {
        while (!page_.lines.empty() && page_.lines.back().empty()) page_.lines.pop_back();
    }

private:
    void put(char c) {
        if (page_.lines.empty()) page_.lines.emplace_back();
        std::vector<PageRun>& line = page_.lines.back();
        if (line.empty() || line.back().link != link_) line.push_back(PageRun{std::string(), link_});
        line.back().text += c;
    }
    PageText& page_;
    int link_ = -1;
    bool pendingSpace_ = false;
    bool lineHasText_ = false;
};

std::string collapse(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

} // namespace

std::string decodeCharacterReference(std::string_view name) {
    std::string out;
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8) return out;
        uint32_t cp = 0;
        for (char c : digits) {
            const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : hex && std::isxdigit(static_cast<unsigned char>(c))
                              ? bytes::asciiLower(c) - 'a' + 10
                              : -1;
            if (v < 0) return out;
            cp = cp * (hex ? 16 : 10) + uint32_t(v);
        }
        appendUtf8(out, cp);
        return out;
    }
    for (const escapes::XmlEntity* e = escapes::kXmlStandardEntities; e->replacement; ++e)
        if (name == e->name) {
            appendUtf8(out, uint8_t(e->replacement));
            return out;
        }
    // The names pages use beyond those of XML.
    static const std::pair<const char*, uint32_t> kHtmlNamed[] = {
        {"copy", 0xA9},   {"reg", 0xAE},    {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
        {"eacute", 0xE9}, {"euro", 0x20AC}, {"laquo", 0xAB},    {"raquo", 0xBB}};
    for (const auto& [entity, cp] : kHtmlNamed)
        if (name == entity) {
            appendUtf8(out, cp);
            return out;
        }
    return out;
}

PageText readPageText(std::string_view html) {
    if (html.size() > PageText::kMaxPageBytes) html = html.substr(0, PageText::kMaxPageBytes);
    PageText page;
    Reader reader(page);
    std::string hiddenUntil; // the element whose end ends hidden content
    bool inTitle = false;
    std::string title;
    size_t i = 0;
    while (i < html.size()) {
        const size_t lt = html.find('<', i);
        const size_t textEnd = lt == std::string_view::npos ? html.size() : lt;
        if (textEnd > i) {
            if (inTitle)
                title += decodeText(html.substr(i, textEnd - i));
            else if (hiddenUntil.empty())
                reader.text(html.substr(i, textEnd - i));
        }
        if (lt == std::string_view::npos) break;
        if (html.compare(lt, 4, "<!--") == 0) {
            const size_t close = html.find("-->", lt + 4);
            i = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        if (lt + 1 < html.size() && (html[lt + 1] == '!' || html[lt + 1] == '?')) {
            const size_t close = html.find('>', lt);
            i = close == std::string_view::npos ? html.size() : close + 1;
            continue;
        }
        if (lt + 1 >= html.size() ||
            !(std::isalpha(static_cast<unsigned char>(html[lt + 1])) || html[lt + 1] == '/')) {
            if (hiddenUntil.empty() && !inTitle) reader.text("<");
            i = lt + 1;
            continue;
        }
        size_t end = lt;
        Tag tag = readTag(html, lt, end);
        i = end;
        if (tag.name == "title") {
            inTitle = !tag.closing && page.title.empty() && title.empty();
            if (tag.closing && !title.empty() && page.title.empty()) page.title = collapse(title);
            continue;
        }
        if (inTitle) continue;
        // Scripts and styles hold raw text up to their own end tag.
        if (!tag.closing && (tag.name == "script" || tag.name == "style")) {
            const std::string closeTag = "</" + tag.name;
            size_t at = i;
            for (;;) {
                at = html.find("</", at);
                if (at == std::string_view::npos) break;
                if (bytes::asciiLowered(html.substr(at, closeTag.size())) == closeTag) break;
                at += 2;
            }
            if (at == std::string_view::npos) {
                i = html.size();
            } else {
                size_t after = at;
                readTag(html, at, after);
                i = after;
            }
            continue;
        }
        if (isHidden(tag.name)) {
            if (!tag.closing && hiddenUntil.empty()) hiddenUntil = tag.name;
            if (tag.closing && tag.name == hiddenUntil) hiddenUntil.clear();
            continue;
        }
        if (!hiddenUntil.empty()) continue;
        if ((tag.name == "iframe" || tag.name == "frame") && !tag.closing) {
            if (const std::string* src = attribute(tag, "src"))
                if (!src->empty()) page.frames.push_back(*src);
            continue;
        }
        if (tag.name == "a") {
            const std::string* href = tag.closing ? nullptr : attribute(tag, "href");
            if (href) {
                page.links.push_back(*href);
                reader.setLink(int(page.links.size() - 1));
            } else {
                reader.setLink(-1);
            }
            continue;
        }
        if (isBlock(tag.name)) reader.endLine();
    }
    if (inTitle && page.title.empty()) page.title = collapse(title);
    reader.finish();
    return page;
}

} // namespace hostuikit
