// URL-encoded text as variables of legacy objects, the announcement of a
// "clicktag" variable, and level numbers of target atoms.
#include <cctype>
#include <cstring>
#include <string>

#include "bytes/AsciiCase.h"
#include "gc/SystemAlloc.h"
#include "player/core/CorePlayer.h"
#include "player/core/UrlEncoded.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/VantelString.h"
#include "player/legacy/ScriptObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"

namespace player {

namespace {

bool startsWithNoCaseAt(const char* text, const char* word) {
    return bytes::asciiStartsIgnoringCase(text, word);
}

// A legacy text imported for the content version, as a std::string.
std::string importedVariableText(const VantelString& text, int32_t version, bool useCodepage) {
    char* imported = importLegacyText(text.c_str(), version, useCodepage ? 1 : 0);
    std::string out = imported ? imported : "";
    HXgc::systemFreeIfSet(imported);
    return out;
}

} // namespace

void CorePlayer::notifyClickTag(const char* text) {
    const std::vector<FrameListener*> listeners = frameTick_.frameListeners();
    for (FrameListener* listener : listeners) listener->clickTag(*this, text);
}

void CorePlayer::setVariablesFromUrlEncoded(ScriptObject* target, const char* text, bool useCodepage,
                                            int32_t version, bool skipCodepageScan, bool codepageRuns,
                                            qvmplus::ScriptObject* scriptObject) {
    if (!text) return;
    const std::string lowered = bytes::asciiLowered(text);
    const size_t tag = lowered.find("clicktag");
    if (tag != std::string::npos && (tag == 0 || text[tag - 1] == '&' || text[tag - 1] == ';'))
        notifyClickTag(text);
    if (std::strchr(text, '%') || !skipCodepageScan) {
        for (const char* p = text; *p && !useCodepage; ++p)
            if (startsWithNoCaseAt(p, "useCodepage") && p[11] && startsWithNoCaseAt(p + 12, "true"))
                useCodepage = true;
    }
    const int capacity = int(std::strlen(text)) + 1;
    const char* p = text;
    while (*p) {
        VantelString name = VantelString::withCapacity(capacity);
        while (*p && *p != '&' && *p != '=')
            p = decodeUrlEncodedChar(p, name, version, useCodepage, false, false, codepageRuns);
        if (*p == '=') ++p;
        VantelString value = VantelString::withCapacity(capacity);
        while (*p && *p != '&')
            p = decodeUrlEncodedChar(p, value, version, useCodepage, false, false, codepageRuns);
        if (*p == '&') ++p;
        // A decoded NUL ends the text there.
        if (!name.c_str()[0]) continue;
        const std::string nameText = importedVariableText(name, version, useCodepage);
        const std::string valueText = importedVariableText(value, version, useCodepage);
        if (target) target->setStringVariable(nameText.c_str(), valueText.c_str());
        if (scriptObject && vmCore_) {
            qvmplus::String* key = vmCore_->internFromUTF8(nameText.data(), int32_t(nameText.size()));
            qvmplus::String* string = vmCore_->stringFromUTF8(valueText.data(), int32_t(valueText.size()));
            scriptObject->setPropertyByName(qvmplus::pointerAtom(key, qvmplus::kStringType),
                                            qvmplus::pointerAtom(string, qvmplus::kStringType));
        }
    }
}

int32_t CorePlayer::levelOfTargetAtom(ScriptAtom atom, bool exact) {
    StringRep16* string = atom.unboxed().asString();
    if (!string) return -1;
    return legacy().parseLevelTarget16(string->chars(), string->length(), exact);
}

} // namespace player
