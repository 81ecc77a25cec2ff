#include "vm/classes/XMLParser.h"

#include <string>

#include "escapes/XmlEscapes.h"
#include "vm/core/Atom.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

namespace {

// Character references must stay below this after every digit.
constexpr int32_t kReferenceLimit = 0x10000;

char16_t asciiUpper(char16_t c) {
    return c >= 'a' && c <= 'z' ? char16_t(c - 'a' + 'A') : c;
}

int32_t digitValue(char16_t c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

XMLParser::XMLParser(QvmCore* core, String* text) : XMLParser(core, text, nullptr) {}

XMLParser::XMLParser(QvmCore* core, String* text, const CompatibilityFlags* flags)
    : core_(core), text_(text ? text : core->kstr_empty) {
    ensureEntityTable(core);
    if (!flags) flags = core->currentCompatibilityFlags();
    if (!flags || !flags->isSet(kKeepNulSwitch)) {
        // Older content ends its text at the first NUL.
        const int32_t nul = text_->indexOfCharCode(0, 0, text_->length());
        if (nul == 0) {
            text_ = core->kstr_empty;
        } else if (nul > 0) {
            text_ = text_->substringInt(0, nul);
        }
    }
    length_ = text_->length();
}

void XMLParser::ensureEntityTable(QvmCore* core) {
    if (core->xmlEntityTable) return;
    HeapHashtable* table = HeapHashtable::create(core->gc(), 2);
    // The named entities, in the order they enter the table.
    for (const escapes::XmlEntity* e = escapes::kXmlStandardEntities; e->replacement; ++e)
        table->add(core->internStaticLatin1(e->name)->atom(), intToAtom(int32_t(uint8_t(e->replacement))));
    core->xmlEntityTable = table;
}

ErrorId XMLParser::errorIdFor(int32_t result) {
    switch (result) {
    case kUnterminatedCData:
        return kXmlUnterminatedCdataError;
    case kUnterminatedDeclaration:
        return kXmlUnterminatedDeclarationError;
    case kUnterminatedDoctype:
        return kXmlUnterminatedDoctypeError;
    case kUnterminatedComment:
        return kXmlUnterminatedCommentError;
    case kMalformedElement:
        return kXmlMalformedElementError;
    case kUnterminatedAttribute:
        return kXmlUnterminatedAttributeError;
    case kUnterminatedInstruction:
        return kXmlUnterminatedProcessingInstructionError;
    default:
        return ErrorId(0);
    }
}

int32_t XMLParser::find(const char* what, int32_t from) const {
    return text_->findLatin1(what, -1, from, length_);
}

bool XMLParser::startsWithNoCase(const char* what, int32_t at) const {
    for (int32_t i = 0; what[i]; ++i) {
        if (at + i >= length_) return false;
        if (asciiUpper(this->at(at + i)) != asciiUpper(char16_t(what[i]))) return false;
    }
    return true;
}

int32_t XMLParser::skipWhitespace(int32_t p) const {
    while (p < length_ && isWhitespace(at(p))) ++p;
    return p;
}

int32_t XMLParser::getNext(XMLTag& tag) {
    tag.clear();
    int32_t p = position_;
    if (p >= length_) return kEnd;
    if (ignoreWhitespace_) {
        p = skipWhitespace(p);
        position_ = p;
        if (p >= length_) return kEnd;
    }

    if (at(p) != '<') {
        int32_t end = text_->indexOfCharCode('<', p, length_);
        if (end < 0) end = length_;
        String* value = unescape(p, end, false);
        if (ignoreWhitespace_ && trimText_) {
            int32_t from = 0;
            int32_t to = value->length();
            while (from < to && isWhitespace(value->codeUnitAt(from))) ++from;
            while (to > from && isWhitespace(value->codeUnitAt(to - 1))) --to;
            if (from > 0 || to < value->length()) value = value->substringInt(from, to);
        }
        tag.value = value;
        tag.type = XMLTag::kTextType;
        position_ = end;
        return kOk;
    }

    // A construct closed by a fixed marker: its content runs from contentStart
    // to the marker.
    auto closed = [&](int32_t contentStart, const char* marker, int32_t markerLength, int32_t type,
                      int32_t failure) {
        const int32_t end = find(marker, contentStart);
        if (end < 0) return failure;
        tag.value = text_->substringInt(contentStart, end);
        tag.type = type;
        position_ = end + markerLength;
        return kOk;
    };

    if (startsWithNoCase("<?xml ", p))
        return closed(p + 2, "?>", 2, XMLTag::kDeclarationType, kUnterminatedDeclaration);
    if (startsWithNoCase("<!DOCTYPE", p)) {
        // Markup declarations of an internal subset nest inside it.
        int32_t depth = 0;
        for (int32_t i = p + 1; i < length_; ++i) {
            const char16_t c = at(i);
            if (c == '<') {
                ++depth;
            } else if (c == '>') {
                if (depth == 0) {
                    tag.value = text_->substringInt(p, i + 1);
                    tag.type = XMLTag::kDoctypeType;
                    position_ = i + 1;
                    return kOk;
                }
                --depth;
            }
        }
        return kUnterminatedDoctype;
    }
    if (startsWithNoCase("<![CDATA[", p))
        return closed(p + 9, "]]>", 3, XMLTag::kCDataType, kUnterminatedCData);
    if (text_->matchesLatin1At("<?", 2, p))
        return closed(p + 2, "?>", 2, XMLTag::kInstructionType, kUnterminatedInstruction);
    position_ = p + 1;
    if (text_->matchesLatin1At("!--", 3, p + 1))
        return closed(p + 4, "-->", 3, XMLTag::kCommentType, kUnterminatedComment);
    tag.type = XMLTag::kElementType;
    return readElement(tag, p);
}

int32_t XMLParser::readElement(XMLTag& tag, int32_t p) {
    auto fail = [&](int32_t at, int32_t code) {
        position_ = at;
        return code;
    };
    // The name ends at ">", white space or "/>"; any other "/" is part of it.
    int32_t i = p + 1;
    for (;; ++i) {
        if (i >= length_) return fail(i, kMalformedElement);
        const char16_t c = at(i);
        if (c == '>' || isWhitespace(c)) break;
        if (c == '/' && i + 1 < length_ && at(i + 1) == '>') break;
    }
    if (i == p + 1) return fail(i, kMalformedElement);
    tag.value = unescape(p + 1, i, true);

    for (;;) {
        i = skipWhitespace(i);
        if (i >= length_) return fail(i, kMalformedElement);
        char16_t c = at(i);
        if (c == '>') {
            position_ = i + 1;
            return kOk;
        }
        if (c == '/' && i + 1 < length_ && at(i + 1) == '>') {
            tag.empty = true;
            position_ = i + 2;
            return kOk;
        }

        const int32_t nameStart = i;
        while (i < length_ && !isWhitespace(at(i)) && at(i) != '=' && at(i) != '>') ++i;
        if (i >= length_ || i == nameStart) return fail(i, kMalformedElement);
        const int32_t nameEnd = i;

        i = skipWhitespace(i);
        if (i >= length_ || at(i) != '=') return fail(i, kMalformedElement);
        i = skipWhitespace(i + 1);
        if (i >= length_) return fail(i, kMalformedElement);
        const char16_t quote = at(i);
        if (quote != '"' && quote != '\'') return fail(i, kMalformedElement);

        const int32_t valueStart = ++i;
        for (;; ++i) {
            if (i >= length_) return fail(i, kUnterminatedAttribute);
            c = at(i);
            if (c == quote) break;
            if (c == '<') return fail(i, kUnterminatedAttribute);
        }
        tag.attrs.add(unescape(nameStart, nameEnd, true));
        tag.attrs.add(unescape(valueStart, i, false));
        ++i;
    }
}

int32_t XMLParser::decodeReference(int32_t start, int32_t end) {
    const int32_t length = end - start;
    if (length < 2) return -1;
    if (at(start) == '#') {
        const bool hex = length > 2 && at(start + 1) == 'x';
        int32_t value = 0;
        for (int32_t i = start + (hex ? 2 : 1); i < end; ++i) {
            const int32_t digit = digitValue(at(i), hex);
            if (digit < 0) return -1;
            value = value * (hex ? 16 : 10) + digit;
            if (value >= kReferenceLimit) return -1;
        }
        return value;
    }
    if (length > 4) return -1;
    const Atom code = core_->xmlEntityTable->get(core_->internSubstring(text_, start, end)->atom());
    return atomIsIntptr(code) ? atomGetInt(code) : -1;
}

String* XMLParser::unescape(int32_t start, int32_t end, bool intern) {
    if (start >= end) return core_->kstr_empty;
    int32_t amp = text_->indexOfCharCode('&', start, end);
    if (amp < 0) return intern ? core_->internSubstring(text_, start, end) : text_->substringInt(start, end);

    std::u16string out;
    out.reserve(size_t(end - start));
    auto copy = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) out.push_back(at(i));
    };
    int32_t copied = start;
    while (amp >= 0) {
        const int32_t semi = text_->indexOfCharCode(';', amp + 1, end);
        if (semi < 0) break;
        copy(copied, amp);
        const int32_t code = decodeReference(amp + 1, semi);
        if (code >= 0) {
            out.push_back(char16_t(code));
            copied = semi + 1;
        } else {
            // Kept as written; its ";" goes with the text after it.
            copy(amp, semi);
            copied = semi;
        }
        amp = text_->indexOfCharCode('&', semi + 1, end);
    }
    copy(copied, end);
    const int32_t n = int32_t(out.size());
    return intern ? core_->internFromUTF16(out.data(), n) : core_->stringFromUTF16(out.data(), n);
}

} // namespace qvmplus
