// The font engine's error word. Every operation that can fail reports into
// an int32_t owned by the caller; the first non-zero code stays and later
// ones are dropped, and the operation carries on with neutral values. A
// code is site << 16 | module << 8 | kind: the kind says what went wrong,
// the module and site only where (for diagnosis).
#pragma once

#include <cstdint>

namespace fonts {

enum FontErrorKind : int32_t {
    FontErrOutOfMemory = 1,
    FontErrRange = 2,
    FontErrBadArgument = 3,
    FontErrUnsupported = 4,
    FontErrMissingTable = 5,
    FontErrTruncated = 6,
    FontErrBadData = 7,
    FontErrOutputGrow = 14,
    FontErrGlyphLimit = 15,
    FontErrPlatform = 16,
    FontErrOverflow = 17,
};

// The modules that report (bits 15..8 of a code).
enum FontErrorModule : int32_t {
    FontModuleTableStream = 2,
    FontModuleBaseTable = 4,
    FontModuleCharacterMap = 5,
    FontModuleFace = 6,
    FontModuleMemorySource = 10,
    FontModuleGlyphLocator = 15,
    FontModuleHead = 16,
    FontModuleHhea = 17,
    FontModuleMetrics = 18,
    FontModuleKern = 19,
    FontModuleLayout = 20,
    FontModuleVorg = 26,
    FontModuleShaping = 31,
    FontModuleFontSet = 28,
    FontModuleLineStream = 34,
    FontModuleArray = 43,
    FontModuleCharstring = 44,
    FontModuleCff = 45,
    FontModuleCffScaling = 46,
    FontModuleScanConverter = 47,
    FontModuleGlyphScaler = 49,
    FontModuleCharstringReader = 50,
    FontModuleOperandStack = 51,
    FontModuleTrueTypeGlue = 52,
    FontModuleHintInstance = 53,
    FontModuleDeviceFont = 60,
    FontModuleDeviceNameMap = 61,
    FontModuleLineMeasure = 70,
    FontModuleNameTable = 74,
};

// Every reporting site of the engine, by name.
enum class FontErrorCode : int32_t {
#define FONT_ERROR(name, code) name = static_cast<int32_t>(code),
#include "player/fonts/engine/FontErrors.def"
#undef FONT_ERROR
};

inline int32_t fontErrorKind(int32_t code) {
    return code & 0xFF;
}
inline int32_t fontErrorModule(int32_t code) {
    return (code >> 8) & 0xFF;
}
inline int32_t fontErrorSite(int32_t code) {
    return static_cast<int32_t>(static_cast<uint32_t>(code) >> 16);
}

// Stores `code` when the word is still 0; 0 as the code changes nothing.
inline void setFontError(int32_t* err, int32_t code) {
    if (err && *err == 0) *err = code;
}
inline void setFontError(int32_t* err, FontErrorCode code) {
    setFontError(err, static_cast<int32_t>(code));
}

// The row name of a code the engine reports, or null for another value.
const char* fontErrorName(int32_t code);

} // namespace fonts
