#include "vm/classes/XMLParser.h"

#include <string>

#include "escapes/XmlEscapes.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "xmlscan/XmlScan.h"

namespace qvmplus {

namespace {

// Character references must stay below this after every digit.
constexpr int32_t kReferenceLimit = 0x10000;

int32_t digitValue(char16_t c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The strict rules of the script XML classes: every white space run skipped
// when asked, "<?xml " with its space, processing instructions and comments
// as tokens, line breaks kept in attribute values.
xmlscan::Rules strictRules(bool ignoreWhitespace) {
    xmlscan::Rules rules;
    rules.white = ignoreWhitespace ? xmlscan::White::kAll : xmlscan::White::kKeep;
    rules.declarationNeedsSpace = true;
    rules.instructions = true;
    rules.comments = true;
    rules.lineBreaksInValues = true;
    return rules;
}

int32_t resultCode(xmlscan::Result result) {
    switch (result) {
    case xmlscan::Result::kOk:
    case xmlscan::Result::kRefused: // the parser's sink refuses nothing
        return XMLParser::kOk;
    case xmlscan::Result::kEnd:
        return XMLParser::kEnd;
    case xmlscan::Result::kBadTag:
        return XMLParser::kMalformedElement;
    case xmlscan::Result::kBadAttributeValue:
        return XMLParser::kUnterminatedAttribute;
    case xmlscan::Result::kBadDeclaration:
        return XMLParser::kUnterminatedDeclaration;
    case xmlscan::Result::kBadDocType:
        return XMLParser::kUnterminatedDoctype;
    case xmlscan::Result::kBadCData:
        return XMLParser::kUnterminatedCData;
    case xmlscan::Result::kBadComment:
        return XMLParser::kUnterminatedComment;
    case xmlscan::Result::kBadInstruction:
        return XMLParser::kUnterminatedInstruction;
    }
    return XMLParser::kMalformedElement;
}

// A character reference's body (behind "&#"): decimal, or hexadecimal behind
// a lower-case 'x', one code unit below kReferenceLimit; -1 leaves it as
// written.
int characterReference(const char16_t* body, const char16_t* end, char16_t* out) {
    const ptrdiff_t n = end - body;
    if (n < 1) return -1;
    const bool hex = n > 1 && body[0] == 'x';
    int32_t value = 0;
    for (const char16_t* p = body + (hex ? 1 : 0); p < end; ++p) {
        const int32_t digit = digitValue(*p, hex);
        if (digit < 0) return -1;
        value = value * (hex ? 16 : 10) + digit;
        if (value >= kReferenceLimit) return -1;
    }
    out[0] = char16_t(value);
    return 1;
}

} // namespace

XMLParser::XMLParser(QvmCore* core, String* text) : XMLParser(core, text, nullptr) {}

XMLParser::XMLParser(QvmCore* core, String* text, const CompatibilityFlags* flags)
    : core_(core), text_(text ? text : core->kstr_empty) {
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

int32_t XMLParser::getNext(XMLTag& tag) {
    tag.clear();
    if (position_ >= length_) return kEnd;
    return text_->is8Bit() ? scan(tag, text_->text8()) : scan(tag, text_->text16());
}

template <class Unit>
int32_t XMLParser::scan(XMLTag& tag, const Unit* base) {
    // Each token's strings are made as it is read; text is held by the
    // parser, so its units stay where they are.
    struct Sink {
        XMLParser& parser;
        XMLTag& tag;
        const Unit* base;

        int32_t at(const Unit* p) const { return int32_t(p - base); }
        String* substring(const Unit* from, const Unit* to) const {
            return parser.text_->substringInt(at(from), at(to));
        }
        bool markup(xmlscan::Markup kind, const Unit* from, const Unit* to) {
            switch (kind) {
            case xmlscan::Markup::kText:
                tag.value = parser.textToken(at(from), at(to));
                tag.type = XMLTag::kTextType;
                break;
            case xmlscan::Markup::kDeclaration: // the content between "<?" and "?>"
                tag.value = substring(from + 2, to - 2);
                tag.type = XMLTag::kDeclarationType;
                break;
            case xmlscan::Markup::kDocType:
                tag.value = substring(from, to);
                tag.type = XMLTag::kDoctypeType;
                break;
            case xmlscan::Markup::kCData:
                tag.value = substring(from, to);
                tag.type = XMLTag::kCDataType;
                break;
            case xmlscan::Markup::kComment:
                tag.value = substring(from, to);
                tag.type = XMLTag::kCommentType;
                break;
            case xmlscan::Markup::kInstruction:
                tag.value = substring(from, to);
                tag.type = XMLTag::kInstructionType;
                break;
            }
            return true;
        }
        bool element(const Unit* name, const Unit* nameEnd) {
            tag.type = XMLTag::kElementType;
            tag.value = parser.unescape(at(name), at(nameEnd), true);
            return true;
        }
        bool attribute(const Unit* name, const Unit* nameEnd, const Unit* value, const Unit* valueEnd) {
            tag.attrs.add(parser.unescape(at(name), at(nameEnd), true));
            tag.attrs.add(parser.unescape(at(value), at(valueEnd), false));
            return true;
        }
        void emptyElement() { tag.empty = true; }
    };

    Sink sink{*this, tag, base};
    const Unit* cur = base + position_;
    const int32_t result = resultCode(xmlscan::nextToken(xmlscan::Bounded<Unit>{base + length_}, cur,
                                                         strictRules(ignoreWhitespace_), sink));
    position_ = int32_t(cur - base);
    // An unterminated comment leaves the position behind its '<'.
    if (result == kUnterminatedComment) ++position_;
    if (result == kMalformedElement || result == kUnterminatedAttribute) tag.type = XMLTag::kElementType;
    return result;
}

String* XMLParser::textToken(int32_t start, int32_t end) {
    String* value = unescape(start, end, false);
    if (ignoreWhitespace_ && trimText_) {
        int32_t from = 0;
        int32_t to = value->length();
        while (from < to && isWhitespace(value->codeUnitAt(from))) ++from;
        while (to > from && isWhitespace(value->codeUnitAt(to - 1))) --to;
        if (from > 0 || to < value->length()) value = value->substringInt(from, to);
    }
    return value;
}

String* XMLParser::unescape(int32_t start, int32_t end, bool intern) {
    if (start >= end) return core_->kstr_empty;
    if (text_->indexOfCharCode('&', start, end) < 0)
        return intern ? core_->internSubstring(text_, start, end) : text_->substringInt(start, end);

    std::u16string out(size_t(end - start), u'\0');
    for (int32_t i = start; i < end; ++i) out[size_t(i - start)] = at(i);
    // A reference left as written is kept whole: its ";" goes with the text
    // after it.
    const char16_t* decodedEnd =
        xmlscan::decodeReferences(out.data(), out.data() + out.size(), escapes::kXmlStandardEntities,
                                  xmlscan::EntityCase::kExact, xmlscan::Kept::kWhole, characterReference);
    const int32_t n = int32_t(decodedEnd - out.data());
    return intern ? core_->internFromUTF16(out.data(), n) : core_->stringFromUTF16(out.data(), n);
}

} // namespace qvmplus
