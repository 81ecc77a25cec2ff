// The strict XML tokenizer of the script classes, reading through the tree's
// one scanner (xmlscan/) under the classes' own rules: turns XML text into a
// flat sequence of tokens (tags, text, CDATA sections, comments, processing
// instructions, the XML declaration, DOCTYPE declarations). It builds no
// tree and checks no nesting; its users (the tree construction of the XML
// classes and the legacy document parser) do. Character and entity
// references are decoded in text, names and attribute values over the one
// entity table; malformed input is reported by negative result codes, never
// by raising.
//
// White space here is the scanner's: space, tab, line feed and carriage return.
// A parser is used by the thread running its core.
#pragma once

#include <cstdint>

#include "vm/classes/XMLTag.h"
#include "vm/errors/ErrorIds.h"
#include "xmlscan/XmlScan.h"

namespace qvmplus {

class CompatibilityFlags;
class QvmCore;
class String;

class XMLParser {
public:
    // Results of getNext.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kEnd = -1;
    static constexpr int32_t kUnterminatedCData = -2;
    static constexpr int32_t kUnterminatedDeclaration = -3;
    static constexpr int32_t kUnterminatedDoctype = -4;
    static constexpr int32_t kUnterminatedComment = -5;
    static constexpr int32_t kMalformedElement = -6;
    static constexpr int32_t kUnterminatedAttribute = -8;
    static constexpr int32_t kUnterminatedInstruction = -11;

    // The compatibility switch under which NUL code units stay in the text;
    // without it the text ends before its first NUL.
    static constexpr uint32_t kKeepNulSwitch = 7;

    // Reads the running code's compatibility switches. A null text reads as
    // the empty text.
    XMLParser(QvmCore* core, String* text);
    // With the switches given (null: the running code's).
    XMLParser(QvmCore* core, String* text, const CompatibilityFlags* flags);
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Starts over from the beginning of the text.
    void setIgnoreWhitespace(bool flag) {
        position_ = 0;
        ignoreWhitespace_ = flag;
    }
    // Trims text tokens when white space is also ignored.
    void setTrimText(bool flag) { trimText_ = flag; }
    bool ignoreWhitespace() const { return ignoreWhitespace_; }

    // kOk with a token in tag, kEnd at the end of the text, else one of the
    // negative error codes; on an error the position stays where the scan
    // stopped and callers stop.
    int32_t getNext(XMLTag& tag);

    // The text between two positions with references decoded; interned
    // through the core when intern is set.
    String* unescape(int32_t start, int32_t end, bool intern);

    // The TypeError a result stands for (0 for kOk and kEnd).
    static ErrorId errorIdFor(int32_t result);

    int32_t position() const { return position_; }
    String* text() const { return text_; }

    static bool isWhitespace(char16_t c) { return xmlscan::isWhite(c); }

private:
    // One token read from the text's units.
    template <class Unit>
    int32_t scan(XMLTag& tag, const Unit* base);
    // A text token's value: decoded, and trimmed when asked.
    String* textToken(int32_t start, int32_t end);
    char16_t at(int32_t i) const { return text_->codeUnitAt(i); }

    QvmCore* core_;
    String* text_;
    int32_t position_ = 0;
    int32_t length_ = 0;
    bool ignoreWhitespace_ = false;
    bool trimText_ = false;
};

} // namespace qvmplus
