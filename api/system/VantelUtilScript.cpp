#include "api/system/VantelUtilScript.h"

#include <memory>

#include "api/system/PlayerToplevel.h"
#include "gc/SystemAlloc.h"
#include "player/core/CorePlayer.h"
#include "player/core/DisplayListManager.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/DisplayList.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/SecureRandom.h"
#include "player/foundation/TextEncodings.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/Debugger.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

using qvmplus::Atom;
using qvmplus::String;

namespace {

constexpr int32_t kAuthoringOnlyError = 2013;
constexpr int32_t kRandomFailedError = 3699;
constexpr uint32_t kMaxRandomBytes = 1024;

bool isAsciiAlphanumeric(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int hexDigitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The player of the toplevel's core; null for a core without one.
CorePlayer* playerOfGlobal(qvmplus::ScriptObject* global) {
    auto* core = dynamic_cast<PlayerQvmCore*>(global->core());
    return core ? core->player() : nullptr;
}

std::string utf8Of(String* s) {
    if (!s) return "null";
    qvmplus::UTF8StringCopy copy(s);
    return std::string(copy.c_str(), size_t(copy.length));
}

String* stringOfUtf8(qvmplus::QvmCore* core, const std::string& text) {
    return core->stringFromUTF8(text.c_str(), int32_t(text.size()));
}

// Bytes of a Windows code page as UTF-8 (what the platform makes of them).
std::string codePageBytesToUtf8(const std::string& bytes, int codePage) {
    if (bytes.empty()) return bytes;
    std::unique_ptr<char16_t, void (*)(void*)> units(windowsCodePageToUtf16(bytes.c_str(), codePage),
                                                     HXgc::systemFree);
    if (!units) return bytes;
    std::unique_ptr<char, void (*)(void*)> utf8(utf16ToUtf8Heap(units.get(), 0), HXgc::systemFree);
    return utf8 ? std::string(utf8.get()) : bytes;
}

// UTF-8 text in a Windows code page; the UTF-8 itself when the code page
// cannot hold it.
std::string utf8ToCodePageBytes(const std::string& text, int codePage) {
    if (isAsciiText(text.c_str())) return text;
    std::unique_ptr<char16_t, void (*)(void*)> units(utf8ToUtf16Heap(text.c_str()), HXgc::systemFree);
    if (!units) return text;
    size_t count = 0;
    while (units.get()[count]) count++;
    std::string native;
    return utf16ToWindowsCodePageExact(units.get(), count, codePage, &native) ? native : text;
}

} // namespace

// ---- The clock and trace

int32_t VantelUtilScript::getTimer(qvmplus::ScriptObject* global) {
    if (auto* toplevel = dynamic_cast<PlayerToplevel*>(global->toplevel())) return toplevel->timerMs();
    return getTimerMs();
}

void VantelUtilScript::trace(qvmplus::ScriptObject* global, Atom* argv, uint32_t argc,
                             qvmplus::ScriptObject*) {
    qvmplus::QvmCore* core = global->core();
    for (uint32_t i = 0; i < argc; i++) {
        if (i) core->console.writeChar(' ');
        core->console.writeString(core->atomToString(argv[i]));
    }
    core->console.writeChar('\n');
}

bool VantelUtilScript::compatibilityCheck(qvmplus::ScriptObject*, int32_t) {
    return false;
}

// ---- The multi-byte escapes

std::string VantelUtilScript::escapeText(std::string_view utf8, int codePage) {
    const std::string bytes = codePage ? utf8ToCodePageBytes(std::string(utf8), codePage) : std::string(utf8);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto c = uint8_t(ch);
        if (isAsciiAlphanumeric(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string VantelUtilScript::unescapeText(std::string_view s, int codePage, bool wholeText) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        if (s[i] != '%') {
            out += s[i++];
            continue;
        }
        std::string run;
        bool atEnd = false;
        while (i < n && s[i] == '%') {
            if (i + 1 >= n || (hexDigitValue(uint8_t(s[i + 1])) >= 0 && i + 2 >= n)) {
                atEnd = true; // "%" or "%X" closing the text
                break;
            }
            const int high = hexDigitValue(uint8_t(s[i + 1]));
            if (high < 0) {
                i += 2; // the "%" and the byte after it
                break;
            }
            const int low = hexDigitValue(uint8_t(s[i + 2]));
            if (low < 0) {
                i += 3; // the "%", the digit and the byte after it
                break;
            }
            run += char(high * 16 + low);
            i += 3;
        }
        // A decoded zero byte ends the run's text.
        const size_t zero = run.find('\0');
        if (zero != std::string::npos) run.resize(zero);
        out += codePage && !wholeText ? codePageBytesToUtf8(run, codePage) : run;
        if (atEnd) break;
    }
    return codePage && wholeText ? codePageBytesToUtf8(out, codePage) : out;
}

String* VantelUtilScript::escapeMultiByte(qvmplus::ScriptObject* global, String* value) {
    CorePlayer* player = playerOfGlobal(global);
    const bool codePage = player && player->rootContentVersion() >= contentversion::kUnicodeText &&
                          player->legacy().codePageFlag();
    return stringOfUtf8(global->core(), escapeText(utf8Of(value), codePage ? systemCodePage() : 0));
}

String* VantelUtilScript::unescapeMultiByte(qvmplus::ScriptObject* global, String* value) {
    CorePlayer* player = playerOfGlobal(global);
    const bool codePage = player && player->legacy().codePageFlag();
    const bool wholeText = player && player->rootContentVersion() >= contentversion::kWholeTextEscapes;
    return stringOfUtf8(global->core(),
                        unescapeText(utf8Of(value), codePage ? systemCodePage() : 0, wholeText));
}

// ---- Aliases and definitions

String* VantelUtilScript::getAliasName(qvmplus::ScriptObject* global, Atom value) {
    qvmplus::Toplevel* toplevel = global->toplevel();
    if (value == qvmplus::undefinedAtom) toplevel->raiseTypeError(qvmplus::kConvertUndefinedToObjectError);
    if (qvmplus::atomIsNull(value)) return nullptr;
    qvmplus::Traits* type = toplevel->traitsOfAtom(value);
    if (!type) return nullptr;
    String* alias = toplevel->getAliasName(type);
    if ((!alias || alias->length() == 0) && type->itraits) alias = toplevel->getAliasName(type->itraits);
    return alias && alias->length() ? alias : nullptr;
}

Atom VantelUtilScript::getDefinitionByName(qvmplus::ScriptObject* global, String* name) {
    auto* toplevel = dynamic_cast<PlayerToplevel*>(global->toplevel());
    if (!toplevel) return qvmplus::nullObjectAtom;
    return toplevel->getDefinitionByName(name);
}

// ---- Random bytes

qvmplus::ByteArrayObject* VantelCryptoScript::generateRandomBytes(qvmplus::ScriptObject* global,
                                                                  uint32_t count) {
    qvmplus::Toplevel* toplevel = global->toplevel();
    if (count == 0) return nullptr;
    if (count > kMaxRandomBytes) toplevel->raiseError(qvmplus::kInvalidParameterError);
    auto* bytes = static_cast<qvmplus::ByteArrayObject*>(
        toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
    SecureRandom::Outcome outcome;
    {
        std::unique_ptr<SecureRandom> source = newSecureRandom();
        if (!source) toplevel->raiseError(qvmplus::kOutOfMemoryError);
        bytes->byteArray().setLength(count, false);
        outcome = source->fill(bytes->byteArray().data(), count);
    }
    if (outcome == SecureRandom::kFilled) return bytes;
    // The array never reaches the script: its bytes are cleared before the
    // error leaves.
    bytes->byteArray().setLength(0, false);
    if (outcome == SecureRandom::kNoBuffer) toplevel->raiseError(qvmplus::kInvalidParameterError);
    toplevel->raiseError(kRandomFailedError);
}

// ---- The authoring bridge, the debugger and the profiler

String* HalvexUtilScript::HXExecute(qvmplus::ScriptObject* global, String*) {
    global->toplevel()->raiseIllegalOperationError(kAuthoringOnlyError);
}

void HalvexUtilScript::HXEndCommand(qvmplus::ScriptObject* global, bool, String*) {
    global->toplevel()->raiseIllegalOperationError(kAuthoringOnlyError);
}

void VantelDebuggerScript::enterDebugger(qvmplus::ScriptObject* global) {
    if (qvmplus::Debugger* debugger = global->core()->debugger()) debugger->enterDebugger();
}

void VantelProfilerScript::profile(qvmplus::ScriptObject*, bool) {}

void VantelProfilerScript::showRedrawRegions(qvmplus::ScriptObject* global, bool on, uint32_t color) {
    CorePlayer* player = playerOfGlobal(global);
    if (!player) return;
    const uint32_t opaque = color | 0xFF000000u;
    const bool wasOn = player->showRedrawRegions();
    CoreListIterator lists;
    lists.init(&player->displayLists(), false);
    while (DisplayList* list = lists.next()) {
        list->outlineColor[0] = uint8_t(opaque);
        list->outlineColor[1] = uint8_t(opaque >> 8);
        list->outlineColor[2] = uint8_t(opaque >> 16);
        list->outlineColor[3] = uint8_t(opaque >> 24);
    }
    player->setShowRedrawRegions(on);
    if (wasOn && !on) {
        lists.restart();
        while (DisplayList* list = lists.next()) list->invalidateStage();
    }
}

} // namespace player
