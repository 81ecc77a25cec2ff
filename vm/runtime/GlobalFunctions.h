// The text and number algorithms behind the core library's package-level
// functions: the URI codings, escape and unescape, parseInt and parseFloat,
// the number tests and compatibilityFix. The script-visible natives (which
// take the calling global object and its toplevel) forward here with the
// current code context's compatibility switches.
//
// Every String argument may be null; it is then read as the text "null".
#pragma once

#include <cstdint>

namespace qvmplus {

class String;
class StringCore;
class Toplevel;

class GlobalFunctions {
public:
    // The compatibility switch that selects the current URI codings (four-byte
    // sequences decoded, surrogate pairs combined into their code point).
    static constexpr uint32_t kUriCodingSwitch = 15;
    // The numbers compatibilityFix answers and the switches they name.
    static constexpr int32_t kFixNumbers[3] = {504525, 574600, 661330};
    static constexpr uint32_t kFixSwitches[3] = {3, 12, 17};

    // Percent-decoding. component false (decodeURI) keeps the escapes of the
    // reserved characters ; / ? : @ & = + $ , # as they are. Null for
    // malformed input. currentForms: compatibility switch 15.
    static String* decodeUriText(StringCore* core, String* s, bool component, bool currentForms);
    // Percent-encoding of the UTF-8 bytes. component false (encodeURI) keeps
    // the reserved characters. Null for an unpaired surrogate.
    static String* encodeUriText(StringCore* core, String* s, bool component, bool currentForms);

    // The four URI functions: as above, raising URIError 1052 through the
    // toplevel on malformed input, with the function's script name as %1.
    static String* decodeURI(Toplevel* toplevel, StringCore* core, String* s, bool currentForms);
    static String* decodeURIComponent(Toplevel* toplevel, StringCore* core, String* s, bool currentForms);
    static String* encodeURI(Toplevel* toplevel, StringCore* core, String* s, bool currentForms);
    static String* encodeURIComponent(Toplevel* toplevel, StringCore* core, String* s, bool currentForms);

    // "%XX" for every code unit outside A-Z a-z 0-9 @ * _ + - . / up to 255,
    // "%uXXXX" above.
    static String* escape(StringCore* core, String* s);
    // The inverse of escape; an escape that is incomplete or not hexadecimal
    // is kept as text.
    static String* unescape(StringCore* core, String* s);
    // The UTF-8 bytes of s, each byte of 128 or above or outside the
    // escape-safe set as "%XX".
    static String* escapeBytes(StringCore* core, String* s);

    // The lenient integer parse: white space, sign, "0x" for radix 0 or 16;
    // NaN for a radix outside 2..36 (other than 0) or no digit.
    static double parseInt(String* s, int32_t radix);
    // The lenient decimal parse of the number at the start of the text.
    static double parseFloat(String* s);
    static bool isNaN(double value) { return value != value; }
    static bool isFinite(double value) { return value == value && value - value == 0; }

    // Whether the switch that n names is set in switchBits (bit k = switch
    // k of the code context's compatibility record); false for other n.
    static bool compatibilityFix(int32_t n, uint32_t switchBits);
};

} // namespace qvmplus
