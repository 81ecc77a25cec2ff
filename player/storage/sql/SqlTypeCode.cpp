#include "player/storage/sql/SqlTypeCode.h"
#include "bytes/AsciiCase.h"

#include <cstdint>

namespace player::sql {
namespace {

constexpr uint32_t window4(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr uint32_t window3(const char (&s)[4]) {
    return (uint32_t(uint8_t(s[0])) << 16) | (uint32_t(uint8_t(s[1])) << 8) | uint32_t(uint8_t(s[2]));
}

// The engine lower-cases ASCII letters only.
uint8_t lowerAscii(char c) {
    return bytes::asciiLower(uint8_t(c));
}

} // namespace

SqlTypeCode typeCodeForDeclaredType(std::string_view declaredType) {
    SqlTypeCode code = kTypeNumeric;
    uint32_t window = 0;
    for (char c : declaredType) {
        window = (window << 8) + lowerAscii(c);
        uint32_t last3 = window & 0x00ffffffu;
        if (window == window4("text") || window == window4("char") || window == window4("clob")) {
            code = kTypeText;
            continue;
        }
        // A rule that matches but whose condition does not hold falls through
        // to the rules after it.
        bool isReal = window == window4("real") || window == window4("floa") || window == window4("doub");
        if (isReal && code == kTypeNumeric) {
            code = kTypeReal;
            continue;
        }
        if (window == window4("date") && code == kTypeNumeric) {
            code = kTypeDate;
            continue;
        }
        if (window == window4("bool") && code == kTypeNumeric) {
            code = kTypeBoolean;
            continue;
        }
        if (window == window4("blob") && (code == kTypeNumeric || code == kTypeReal)) {
            code = kTypeNone;
            continue;
        }
        if (last3 == window3("xml")) {
            code = kTypeXml;
        } else if (window == window4("none")) {
            code = kTypeNone;
        } else if (window == window4("obje")) {
            code = kTypeObject;
        } else if (window == window4("stri")) {
            code = kTypeText;
        } else if (window == window4("byte")) {
            code = kTypeByteArray;
        } else if (window == window4("xmll")) {
            code = kTypeXmlList;
        } else if (last3 == window3("int")) {
            return kTypeInteger;
        }
    }
    return code;
}

} // namespace player::sql
