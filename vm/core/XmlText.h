// XML text services of the VM core: the test for a valid XML name without a
// colon (the NCName rule, with the character classes of XML 1.0 Second
// Edition tested per 16-bit code unit), and the escaping of text for element
// content and for double-quoted attribute values. The core's atom-taking
// forms convert their value to text and call these.
#pragma once

#include <cstdint>

namespace qvmplus {

class String;
class StringCore;

class XmlText {
public:
    // False for null and the empty string. The first unit must be a Letter
    // or '_', every further one a Letter, Digit, '-', '.', '_', a
    // CombiningChar or an Extender. Units outside the BMP's classes (the
    // halves of a surrogate pair among them) and ':' never qualify.
    static bool isValidXmlName(const String* s);

    // The character classes, per code unit.
    static bool isLetter(uint32_t unit);
    static bool isDigit(uint32_t unit);
    static bool isCombiningChar(uint32_t unit);
    static bool isExtender(uint32_t unit);

    // NUL as "&#x0;", '&' '<' '>' as entities. With trim, leading and
    // trailing tab, line feed, carriage return and space are left out.
    // A null s reads as "null".
    static String* escapeElementValue(StringCore* core, String* s, bool trim);
    // NUL, tab, line feed and carriage return as character references,
    // '"' '&' '<' as entities; '>' is kept. A null s reads as "null".
    static String* escapeAttributeValue(StringCore* core, String* s);
};

} // namespace qvmplus
