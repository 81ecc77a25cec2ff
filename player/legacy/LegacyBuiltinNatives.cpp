// The legacy machine's language-level built-ins: variable-flag control,
// the call-context query, conversions, native installation, the screen
// update after an event, the global text functions, ASCII case conversion
// and the mathematical functions.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "bytes/AsciiCase.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/PlayerMath.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/LegacyTextEscapes.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/VariableIterator.h"

namespace player {

namespace {

// Flag bits the object layer keeps for itself: 2048 marks a property
// record, 64 and 512 are options of a store that are never stored.
constexpr uint32_t kReservedVariableFlags = kVarHasRecord | kSetOverrideReadOnly | kSetNoInheritedSetter;

void storeBuiltinResult(LegacyNativeCall& call, ScriptAtom value) {
    ScriptAtom::assignCounted(&call.result, value);
}

ScriptAtom builtinText(LegacyPlayer& player, const std::string& text) {
    return ScriptAtom::fromCString(text.c_str(), &player, player.rootContentVersion());
}

void updateVariableFlags(ScriptVariable* slot, uint32_t set, uint32_t clear) {
    slot->clearFlags(clear);
    slot->setFlags(set);
}

// Comma-separated pieces, untrimmed.
template <typename Fn>
void forEachCommaPiece(const std::string& text, Fn fn) {
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        fn(text.substr(start, end - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// Lead bytes of double-byte characters in the platform's code page: its
// code pages here are single-byte ones.
bool isDoubleByteLead(uint8_t) {
    return false;
}

bool isUtf8Text(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        const int n = lead < 0x80                   ? 1
                      : lead >= 0xC2 && lead < 0xE0 ? 2
                      : lead >= 0xE0 && lead < 0xF0 ? 3
                      : lead >= 0xF0 && lead < 0xF5 ? 4
                                                    : 0;
        if (n == 0 || i + size_t(n) > text.size()) return false;
        for (int k = 1; k < n; ++k)
            if ((uint8_t(text[i + size_t(k)]) & 0xC0) != 0x80) return false;
        i += size_t(n);
    }
    return true;
}

// Parse integer: the radix from the arguments and the text's prefix.
double parseIntegerArgument(LegacyPlayer& player, LegacyNativeCall& call, const std::string& text) {
    const char* s = text.c_str();
    std::string adjusted;
    // After an optional sign, "0x" or "0X" is passed over with the sign kept.
    auto withoutHexPrefix = [&](const char* t) -> const char* {
        const bool sign = *t == '+' || *t == '-';
        const char* digits = t + (sign ? 1 : 0);
        if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            adjusted.assign(sign ? std::string(1, *t) : std::string());
            adjusted += digits + 2;
            return adjusted.c_str();
        }
        return t;
    };
    int32_t radix = 10;
    if (call.argumentCount >= 2) {
        radix = player.atomToInt32(call.argument(1));
        s = withoutHexPrefix(s);
    } else if (isHexNumberText(s)) {
        radix = 16;
        s = withoutHexPrefix(s);
    } else if (isOctalNumberText(s)) {
        radix = 8;
    }
    return parseRadixNumber(s, radix);
}

} // namespace

void legacySetPropFlagsNative(LegacyPlayer& player, LegacyNativeCall& call) {
    if (call.argumentCount < 3) return;
    ScriptObject* object = player.atomToObject(call.argument(0));
    if (!object) return;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
    const uint32_t set = uint32_t(player.atomToInt32(call.argument(2))) & 0xFFFF;
    const uint32_t clear =
        call.argumentCount > 3 ? uint32_t(player.atomToInt32(call.argument(3))) & 0xFFFF : 0;
    if (set == 0 && clear == 0) {
        object->setArrayLength(0, true);
        return;
    }
    const uint32_t setBits = set & ~kReservedVariableFlags;
    const uint32_t clearBits = clear & ~kReservedVariableFlags;
    if (call.argument(1).unboxed().isNull()) {
        VariableIterator slots(object);
        while (ScriptVariable* slot = slots.next()) updateVariableFlags(slot, setBits, clearBits);
        return;
    }
    forEachCommaPiece(player.atomToText(call.argument(1)), [&](const std::string& piece) {
        if (ScriptVariable* slot = object->findVariableNamed(piece.c_str()))
            updateVariableFlags(slot, setBits, clearBits);
    });
}

void legacyCallContextNative(LegacyPlayer& player, LegacyNativeCall& call) {
    call.result = ScriptAtom::fromBool(player.callContextMode() == 2);
}

void legacyConversionNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const uintptr_t method = call.nativeData;
    if (method <= 3 && call.argumentCount != 1) return;
    const ScriptAtom value = call.argument(0);
    switch (method) {
    case 0:
        storeBuiltinResult(call, builtinText(player, player.atomToText(value)));
        return;
    case 1:
        call.result = ScriptAtom::fromNumber(player.atomToNumber(value, false), player.collector());
        return;
    case 2:
        call.result = ScriptAtom::fromBool(player.atomToBoolean(value));
        return;
    case 3: {
        const ScriptAtom v = value.unboxed();
        if (v.isObject() || v.kind() == ScriptAtom::kHandle) {
            storeBuiltinResult(call, v);
            return;
        }
        ScriptAtom boxed;
        if (player.boxPrimitive(v, &boxed)) storeBuiltinResult(call, boxed);
        return;
    }
    case 4: {
        const double x = player.atomToNumber(call.thisAtom, false);
        int32_t radix = call.argumentCount > 0 ? player.atomToInt32(call.argument(0)) : 10;
        if (radix < 2 || radix > 36) radix = 10;
        const std::string text =
            radix == 10 ? numberToText(x) : intToText(doubleToInt32(x), radix).value_or(numberToText(x));
        storeBuiltinResult(call, builtinText(player, text));
        return;
    }
    default:
        return;
    }
}

void legacyInstallNativesNative(LegacyPlayer& player, LegacyNativeCall& call) {
    if (call.argumentCount < 3) return;
    ScriptObject* object = player.atomToObject(call.argument(0));
    if (!object) return;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
    const uint32_t classId = uint32_t(player.atomToInt32(call.argument(1)));
    const std::string names = player.atomToText(call.argument(2));
    uint32_t index = call.argumentCount > 3 ? uint32_t(player.atomToInt32(call.argument(3))) : 0;
    const bool properties = call.nativeData == 1;
    if (call.nativeData > 1) return;
    forEachCommaPiece(names, [&](const std::string& piece) {
        // A version-visibility prefix: "6" to "9" and "10"; a "1" not
        // followed by "0" is dropped without a flag.
        uint32_t flags = 0;
        std::string name = piece;
        if (!name.empty()) {
            switch (name[0]) {
            case '6':
                flags = kVarVersion6, name.erase(0, 1);
                break;
            case '7':
                flags = kVarVersion7, name.erase(0, 1);
                break;
            case '8':
                flags = kVarVersion8, name.erase(0, 1);
                break;
            case '9':
                flags = kVarVersion9, name.erase(0, 1);
                break;
            case '1':
                if (name.size() > 1 && name[1] == '0') {
                    flags = kVarVersion10;
                    name.erase(0, 2);
                } else {
                    name.erase(0, 1);
                }
                break;
            default:
                break;
            }
        }
        const ScriptAtom nameAtom = player.nameToAtom(name.c_str());
        if (!properties) {
            RCScriptAtom function;
            ScriptAtom made = ScriptAtom::undefined();
            makeLegacyNative(player, classId, index, false, &made);
            function = made;
            ScriptAtom::release(&made);
            if (!function.get().isUndefined()) object->setVariable(nameAtom, function.get(), flags);
            index += 1;
            return;
        }
        ScriptAtom getter = ScriptAtom::undefined(), setter = ScriptAtom::undefined();
        makeLegacyNative(player, classId, index, false, &getter);
        makeLegacyNative(player, classId, index + 1, false, &setter);
        if (!getter.isUndefined()) object->addProperty(nameAtom, getter, setter, flags);
        ScriptAtom::release(&getter);
        ScriptAtom::release(&setter);
        index += 2;
    });
}

void legacyUpdateAfterEventNative(LegacyPlayer& player, LegacyNativeCall&) {
    player.setUpdateAfterEvent();
}

void legacyGlobalTextNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    if (call.argumentCount < 1) return;
    const ScriptAtom argument = call.argument(0);
    std::string text = player.atomToText(argument);
    const bool codePage =
        player.rootContentVersion() >= contentversion::kUnicodeText && player.codePageFlag();
    switch (call.nativeData) {
    case 0:
        if (codePage && !isUtf8Text(text)) text = codePageTextAsUtf8(text);
        storeBuiltinResult(call, builtinText(player, escapeUrlBytes(text)));
        return;
    case 1: {
        std::string decoded;
        for (size_t at = 0; at < text.size();) at = unescapeStep(text, at, decoded);
        if (codePage) decoded = codePageTextAsUtf8(decoded);
        storeBuiltinResult(call, builtinText(player, decoded));
        return;
    }
    case 2:
        call.result = ScriptAtom::fromNumber(parseIntegerArgument(player, call, text), player.collector());
        return;
    case 3: {
        double value = 0;
        if (!parseNumberText(text.c_str(), &value, false)) value = std::numeric_limits<double>::quiet_NaN();
        call.result = ScriptAtom::fromNumber(value, player.collector());
        return;
    }
    case 5: {
        StringRep16* rep = player.atomToStringRep(argument);
        if (!rep) return;
        const std::u16string escaped = escapeXMLText(rep->chars(), rep->length());
        StringRep16* out = StringRep16::create(player.collector(), escaped.data(), int(escaped.size()),
                                               player.rootContentVersion() < contentversion::kUnicodeText);
        if (out) storeBuiltinResult(call, ScriptAtom::fromStringRep(out));
        return;
    }
    default:
        return;
    }
}

void legacyStringCaseNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    if (call.nativeData > 1) return;
    std::string text = player.atomToText(call.thisAtom);
    const bool upper = call.nativeData == 0;
    const bool utf8 = player.rootContentVersion() >= contentversion::kUnicodeText;
    const size_t length = text.size();
    for (size_t i = 0; i < length;) {
        const uint8_t c = uint8_t(text[i]);
        if (c >= 0x80) {
            // The bytes of a multi-byte character are left alone; the skip
            // never passes the end of the text.
            const size_t n = utf8 ? size_t(utf8SequenceLength(c)) : isDoubleByteLead(c) ? 2 : 1;
            i += n < length - i ? n : length - i;
            continue;
        }
        text[i] = upper ? bytes::asciiUpper(text[i]) : bytes::asciiLower(text[i]);
        ++i;
    }
    storeBuiltinResult(call, builtinText(player, text));
}

void legacyMathNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double x = call.argumentCount > 0 ? player.atomToNumber(call.argument(0), false) : nan;
    const double y = call.argumentCount > 1 ? player.atomToNumber(call.argument(1), false) : nan;
    double r = nan;
    switch (call.nativeData) {
    case 0:
        r = std::fabs(x);
        break;
    case 1:
        r = call.argumentCount == 0          ? std::numeric_limits<double>::infinity()
            : std::isnan(x) || std::isnan(y) ? nan
                                             : (x < y ? x : y);
        break;
    case 2:
        r = call.argumentCount == 0          ? -std::numeric_limits<double>::infinity()
            : std::isnan(x) || std::isnan(y) ? nan
                                             : (x > y ? x : y);
        break;
    case 3:
        r = std::sin(x);
        break;
    case 4:
        r = std::cos(x);
        break;
    case 5:
        r = std::atan2(x, y);
        break;
    case 6:
        r = std::tan(x);
        break;
    case 7:
        r = std::exp(x);
        break;
    case 8:
        r = std::log(x);
        break;
    case 9:
        r = std::sqrt(x);
        break;
    case 10:
        r = std::floor(x + 0.5);
        break;
    case 11:
        r = double(player.randomGenerator().next()) * (1.0 / 2147483648.0);
        break;
    case 12:
        r = std::floor(x);
        break;
    case 13:
        r = std::ceil(x);
        break;
    case 14:
        r = std::atan(x);
        break;
    case 15:
        r = std::asin(x);
        break;
    case 16:
        r = std::acos(x);
        break;
    case 17:
        // As the script language defines it: a NaN exponent, or 1 or -1
        // to an infinite power, is NaN (C's pow answers 1 for some).
        r = std::isnan(y) || (std::fabs(x) == 1 && std::isinf(y)) ? nan : std::pow(x, y);
        break;
    case 18:
        call.result = ScriptAtom::fromBool(std::isnan(x));
        return;
    case 19:
        call.result = ScriptAtom::fromBool(std::isfinite(x));
        return;
    default:
        break;
    }
    call.result = ScriptAtom::fromNumber(r, player.collector());
}

} // namespace player
