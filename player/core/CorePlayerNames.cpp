// The legacy machine's names and conversions as the player answers them.
#include <cstring>
#include <string>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyNameTable.h"
#include "player/legacy/ScriptObject.h"

namespace player {

ScriptAtom PlayerLegacy::textToNameAtom(const char* text, int32_t version) {
    if (!text || !*text) return ScriptAtom::fromName(emptyString());
    const int32_t length = int32_t(std::strlen(text));
    if (version >= contentversion::kUnicodeText) {
        // UTF-8: short texts convert on the stack.
        char16_t small[256];
        if (length <= 255) {
            const int n = utf8ToUtf16(text, length, small, 256);
            return internName16(small, n);
        }
        std::u16string units(size_t(length) + 1, u'\0');
        const int n = utf8ToUtf16(text, length, units.data(), length + 1);
        return internName16(units.data(), n);
    }
    int units = 0;
    char16_t* wide = codePageToUtf16(text, &units, 6, 0);
    const ScriptAtom name = internName16(wide, units);
    HXgc::systemFree(wide);
    return name;
}

ScriptAtom PlayerLegacy::stringToNameAtom(StringRep16* string) {
    if (!string || string->isEmpty()) return ScriptAtom::fromName(emptyString());
    return internName16(string->chars(), string->length());
}

ScriptAtom PlayerLegacy::intToNameAtom(int32_t index) {
    LegacyNameTable& table = nameTable();
    if (!table.integerCacheCovers(index)) return LegacyPlayer::intToNameAtom(index);
    if (StringRep16* cached = table.cachedIntegerName(index)) return ScriptAtom::fromName(cached);
    const ScriptAtom name = LegacyPlayer::intToNameAtom(index);
    table.cacheIntegerName(index, name.asString());
    return name;
}

ScriptAtom PlayerLegacy::numberToNameAtom(double value) {
    const std::string text = numberToText(value);
    return textToNameAtom(text.c_str(), 6);
}

ScriptAtom PlayerLegacy::atomToNameAtom(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    switch (v.kind()) {
    case ScriptAtom::kInteger:
        return intToNameAtom(v.intValue());
    case ScriptAtom::kNumber:
        return numberToNameAtom(v.toNumberFast());
    case ScriptAtom::kUndefined:
        return rootContentVersion() >= contentversion::kScopeRules
                   ? player_.nameAtom(CorePlayer::kUndefinedName)
                   : ScriptAtom::fromName(emptyString());
    case ScriptAtom::kString:
        return stringToNameAtom(v.asString());
    case ScriptAtom::kName:
        return v;
    case ScriptAtom::kNull:
        return player_.nameAtom(CorePlayer::kNullName);
    case ScriptAtom::kBoolean:
        return v.word() == ScriptAtom::kTrueWord ? player_.nameAtom(CorePlayer::kTrueName)
                                                 : player_.nameAtom(CorePlayer::kFalseName);
    default:
        return stringToNameAtom(atomToStringRep(v));
    }
}

ScriptAtom PlayerLegacy::atomToStringAtom(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    return v.kind() == ScriptAtom::kName ? v : atomToNameAtom(v);
}

int32_t PlayerLegacy::atomToInt32(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    if (v.kind() == ScriptAtom::kInteger) return v.intValue();
    return doubleToInt32(atomToNumber(v, false));
}

ScriptAtom PlayerLegacy::numberToAtom(double value) {
    // The 29-bit range is tested directly, not by shifting.
    return ScriptAtom::fromNumber(value, collector());
}

bool PlayerLegacy::toObjectAtom(ScriptAtom value, ScriptAtom* out) {
    const ScriptAtom v = value.unboxed();
    if (v.kind() == ScriptAtom::kObject) {
        *out = v;
        return true;
    }
    ScriptObject* object = atomToObject(v);
    if (!object) {
        *out = ScriptAtom::undefined();
        return false;
    }
    *out = ScriptAtom::fromObjectPointer(object);
    return true;
}

bool PlayerLegacy::namesEqual(ScriptAtom a, ScriptAtom b, bool exact) {
    if (a.word() == b.word()) return true;
    if (exact) return false;
    StringRep16* x = nameString(a);
    StringRep16* y = nameString(b);
    return x && y && foldedName(x) == foldedName(y);
}

int32_t PlayerLegacy::clipEventIndex(ScriptAtom name) {
    // The legacy machine's handler numbers follow the root's case rule.
    return handlerNumber(name);
}

void PlayerLegacy::rehashNames(uint32_t size) {
    nameTable().rehashNames(size);
}

ScriptObject* PlayerLegacy::createArrayObject(uint32_t elements) {
    return createArray(elements + 3);
}

void CorePlayer::sweepWeakTables() {
    legacy().nameTable().sweepUnmarked();
    sharedObjects_.sweepUnmarked();
}

} // namespace player
