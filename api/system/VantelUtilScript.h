// The natives of the package-level functions of vantel.utils and of the
// top level: the player clock, trace output, the multi-byte escapes, alias
// and definition lookup by name. Each takes the global object of its
// script as receiver, only to reach the core and the toplevel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vm/core/Atom.h"

namespace qvmplus {
class ByteArrayObject;
class ScriptObject;
class String;
} // namespace qvmplus

namespace player {

class VantelUtilScript {
public:
    static int32_t getTimer(qvmplus::ScriptObject* global);
    static void trace(qvmplus::ScriptObject* global, qvmplus::Atom* argv, uint32_t argc,
                      qvmplus::ScriptObject* rest);
    // Always false: no key number is fixed for this system.
    static bool compatibilityCheck(qvmplus::ScriptObject* global, int32_t value);
    static qvmplus::String* escapeMultiByte(qvmplus::ScriptObject* global, qvmplus::String* value);
    static qvmplus::String* unescapeMultiByte(qvmplus::ScriptObject* global, qvmplus::String* value);
    static qvmplus::String* getAliasName(qvmplus::ScriptObject* global, qvmplus::Atom value);
    static qvmplus::Atom getDefinitionByName(qvmplus::ScriptObject* global, qvmplus::String* name);

    // The rules themselves, over UTF-8 text. codePage 0: the text's own
    // bytes; else the Windows code page the bytes are in. Escaping copies
    // ASCII letters and digits and writes every other byte as "%" and two
    // upper-case hex digits (text the code page cannot hold is escaped as
    // UTF-8).
    static std::string escapeText(std::string_view utf8, int codePage);
    // Unescaping decodes runs of "%XX"; a broken escape drops the "%" and
    // what it covered, and each run ends at its first zero byte. With a code
    // page, each run is read in it (wholeText false) or the whole result is
    // (wholeText true).
    static std::string unescapeText(std::string_view escaped, int codePage, bool wholeText);
};

// Random bytes only from the platform's secure generator: there is no
// weaker fallback, and a generator that fails raises Error 3699.
class VantelCryptoScript {
public:
    // Null for 0; Error 2004 above 1024.
    static qvmplus::ByteArrayObject* generateRandomBytes(qvmplus::ScriptObject* global, uint32_t count);
};

// The authoring tool's bridge, which this player does not have: both
// raise IllegalOperationError 2013.
class HalvexUtilScript {
public:
    static qvmplus::String* HXExecute(qvmplus::ScriptObject* global, qvmplus::String* command);
    static void HXEndCommand(qvmplus::ScriptObject* global, bool success, qvmplus::String* result);
};

class VantelDebuggerScript {
public:
    // Breaks into an attached debugger; nothing without one.
    static void enterDebugger(qvmplus::ScriptObject* global);
};

class VantelProfilerScript {
public:
    static void profile(qvmplus::ScriptObject* global, bool on);
    // Every display list outlines its redrawn regions in color (made
    // opaque) while on; turning it off repaints every whole stage.
    static void showRedrawRegions(qvmplus::ScriptObject* global, bool on, uint32_t color);
};

} // namespace player
