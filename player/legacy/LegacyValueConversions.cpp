// The player's value conversions: texts, numbers, truth values, objects,
// primitives and boxing, by the rules of the root content version and of
// the running code's context.
#include <cmath>
#include <cstring>
#include <memory>

#include "gc/GC.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/VantelString.h"
#include "player/legacy/BoundValueBox.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"

namespace player {

namespace {

struct SystemFree {
    void operator()(char* text) const { HXgc::systemFree(text); }
};

// The text of a string for the root version (8-bit below version 6).
std::string stringText(StringRep16* s, bool eightBit) {
    if (!s || s->isEmpty()) return std::string();
    std::unique_ptr<char, SystemFree> text(eightBit || s->isLegacy() ? s->utf8() : s->utf8Copy());
    return text ? std::string(text.get()) : std::string();
}

bool isOctalText(const char16_t* units, int32_t length) {
    int32_t i = 0;
    if (i < length && (units[i] == '+' || units[i] == '-')) ++i;
    if (i >= length || units[i] != '0') return false;
    for (++i; i < length; ++i)
        if (units[i] < '0' || units[i] > '7') return false;
    return true;
}

} // namespace

std::string LegacyPlayer::atomToText(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    switch (v.kind()) {
    case ScriptAtom::kInteger:
        return *intToText(v.intValue(), 10);
    case ScriptAtom::kNumber:
        return numberToText(v.toNumberFast());
    case ScriptAtom::kUndefined:
        return rootCaseSensitive() ? "undefined" : "";
    case ScriptAtom::kNull:
        return "null";
    case ScriptAtom::kBoolean:
        if (compatibilityMode()) return v.booleanValue() ? "1" : "0";
        return v.booleanValue() ? "true" : "false";
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        return stringText(v.asString(), false);
    case ScriptAtom::kHandle: {
        ScriptObject* object = v.asHandle()->resolve(this, true);
        std::string path;
        if (object && targetPathOf(object, path)) return path;
        return v.asHandle()->targetPath() ? v.asHandle()->targetPath() : "";
    }
    case ScriptAtom::kObject: {
        ScriptObject* object = v.asObject();
        if (object->kind() == kStringKind && object->nativeBlock()->nativeDataManaged && object->nativeData())
            return stringText(reinterpret_cast<StringRep16*>(object->nativeData()), false);
        RCScriptAtom held(v);
        if (callLegacyFunction(object, nullptr, nameToAtom("toString"), 0, false, nullptr, 0, 0) == 1)
            runPendingActions();
        RCScriptAtom result(operandStack().pop());
        if (result.get().isStringLike()) return stringText(result.get().asString(), false);
        return object->isFunction() ? "[type Function]" : "[type Object]";
    }
    default:
        return std::string();
    }
}

void LegacyPlayer::atomToVantelString(ScriptAtom value, VantelString& out) {
    out.append(atomToText(value).c_str());
}

StringRep16* LegacyPlayer::atomToStringRep(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    const bool eightBit = rootContentVersion() < contentversion::kUnicodeText;
    StringRep16* own = nullptr;
    if (v.isStringLike())
        own = v.asString();
    else if (ScriptObject* object = v.asObject();
             object && object->kind() == kStringKind && object->nativeBlock()->nativeDataManaged)
        own = reinterpret_cast<StringRep16*>(object->nativeData());
    if (own && !own->isEmpty() && own->isLegacy() == eightBit) return own;
    const std::string text = atomToText(v);
    if (text.empty()) return emptyString();
    std::u16string units;
    if (eightBit) {
        for (char c : text) units.push_back(char16_t(uint8_t(c)));
    } else {
        units.resize(text.size() + 1);
        units.resize(size_t(utf8ToUtf16(text.data(), int(text.size()), units.data(), int(units.size()))));
    }
    return StringRep16::create(gc_, units.data(), int(units.size()), eightBit);
}

double LegacyPlayer::convertToNumber(ScriptAtom value, bool strict) {
    const double nan = std::nan("");
    const double fallback = runningCode() && actionContextCompatibilityMode() && !strict ? 0.0 : nan;
    const ScriptAtom v = value.unboxed();
    switch (v.kind()) {
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber:
        return v.toNumberFast();
    case ScriptAtom::kUndefined:
    case ScriptAtom::kNull:
        return !strict && !rootCaseSensitive() ? 0.0 : fallback;
    case ScriptAtom::kBoolean:
        return v.booleanValue() ? 1.0 : 0.0;
    case ScriptAtom::kObject: {
        ScriptAtom primitive;
        if (!toPrimitive(v, &primitive, 1)) return fallback;
        RCScriptAtom held(primitive);
        return primitive.isObject() ? fallback : convertToNumber(primitive, strict);
    }
    case ScriptAtom::kString:
    case ScriptAtom::kName: {
        StringRep16* s = v.asString();
        const char16_t* units = s->chars();
        const int32_t length = s->length();
        const bool whole = std::isnan(fallback);
        double out = 0;
        if (!(runningCode() && actionContextVersion() < contentversion::kHexNumberStrings)) {
            if (length >= 2 && units[0] == '0' && (units[1] == 'x' || units[1] == 'X')) {
                int32_t n = 0;
                return parseIntText16(units + 2, length - 2, &n, 16, true) ? double(n) : nan;
            }
            if (length >= 3 && (units[0] == '+' || units[0] == '-') && units[1] == '0' &&
                (units[2] == 'x' || units[2] == 'X'))
                return nan;
            if (isOctalText(units, length)) {
                int32_t n = 0;
                return parseIntText16(units, length, &n, 8, true) ? double(n) : nan;
            }
        }
        return parseNumberText16(units, length, &out, whole) ? out : fallback;
    }
    default:
        return fallback;
    }
}

bool LegacyPlayer::atomToBoolean(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    switch (v.kind()) {
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber: {
        const double d = v.toNumberFast();
        return d != 0 && !std::isnan(d);
    }
    case ScriptAtom::kHandle:
    case ScriptAtom::kObject:
        return true;
    case ScriptAtom::kString:
    case ScriptAtom::kName: {
        if (rootCaseSensitive()) return !v.asString()->isEmpty();
        const double d = convertToNumber(v, false);
        return d != 0 && !std::isnan(d);
    }
    case ScriptAtom::kBoolean:
        return v.booleanValue();
    default:
        return false;
    }
}

ScriptObject* LegacyPlayer::atomToObject(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    if (ScriptObject* object = v.asObject()) return object;
    if (ScriptObjectHandle* handle = v.asHandle()) return handle->resolve(this);
    ScriptAtom boxed;
    if (!boxPrimitive(value, &boxed)) return nullptr;
    if (ScriptObject* object = boxed.unboxed().asObject()) return object;
    ScriptObjectHandle* handle = boxed.unboxed().asHandle();
    return handle ? handle->resolve(this) : nullptr;
}

bool LegacyPlayer::toPrimitive(ScriptAtom value, ScriptAtom* out, int32_t hint) {
    const ScriptAtom v = value.unboxed();
    ScriptObject* object = v.asObject();
    if (!object) {
        *out = v;
        return true;
    }
    if (hint == 0 && object->kind() == kDateKind) hint = 2;
    RCScriptAtom held(v);
    const ScriptAtom method = nameToAtom(hint == 2 ? "toString" : "valueOf");
    if (callLegacyFunction(object, nullptr, method, 0, false, nullptr, 0, 0) == 1) runPendingActions();
    *out = operandStack().pop();
    return !out->isObject();
}

bool LegacyPlayer::boxPrimitive(ScriptAtom slot, ScriptAtom* out) {
    const ScriptAtom v = slot.unboxed();
    const char* constructor = nullptr;
    switch (v.kind()) {
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber:
        constructor = "Number";
        break;
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        constructor = "String";
        break;
    case ScriptAtom::kBoolean:
        constructor = "Boolean";
        break;
    case ScriptAtom::kUndefined:
    case ScriptAtom::kNull:
        *out = v;
        return false;
    default:
        *out = v;
        return true;
    }
    operandStack().push(v);
    if (callLegacyFunction(globalObject(), nullptr, nameToAtom(constructor), 1, true, nullptr, 0, 0) == 1)
        runPendingActions();
    *out = operandStack().pop();
    // A value bound to a text-field path: the box keeps the path.
    if (BoundValueBox* box = slot.box(); box && out->isObject()) {
        out->asObject()->setNativeAtom(box->name());
        ScriptAtom::bindToPath(out, box->name(), gc_);
    }
    return true;
}

} // namespace player
