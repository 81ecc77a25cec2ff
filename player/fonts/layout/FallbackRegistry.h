// The font fallback registry: opaque font values filed by script,
// character group and locale, handed back in order of preference for a
// cluster that its own font cannot map. The registry's owner (the text
// engine context) fills it and turns each value into a face.
#pragma once

#include <cstdint>

#include "player/fonts/engine/FontAllocator.h"

namespace fonts {

struct FontFace;
struct LocaleRecord;

// The owner's face for a value (null lets the caller try the next one).
using FallbackFaceProvider = FontFace* (*)(void* owner, FontAllocator* allocator, int32_t* err, void* value,
                                           const void* formatBlock);
// Called for every value when the registry is destroyed.
using FallbackValueRelease = void (*)(void* value);

constexpr int32_t kFallbackScripts = 78;
constexpr int32_t kFallbackGroups = 97;

struct FallbackValue {
    void* value;
    FallbackValue* next;
};
struct FallbackEntry {
    const LocaleRecord* key;
    FallbackValue* values;
    FallbackEntry* next;
};

struct FallbackIteration;

struct FallbackRegistry {
    FallbackValue* defaults;
    FontAllocator* allocator;
    void* owner;
    FallbackFaceProvider provider;
    FallbackEntry* scripts[kFallbackScripts];
    FallbackEntry* groups[kFallbackGroups];

    static FallbackRegistry* create(FontAllocator* allocator, int32_t* err, void* owner,
                                    FallbackFaceProvider provider);
    void destroy(FallbackValueRelease release);
    // Script codes above 77 and groups above 96 are ignored.
    void addForScript(int32_t script, const LocaleRecord* locale, void* value, int32_t* err = nullptr);
    void addForGroup(int32_t group, const LocaleRecord* locale, void* value, int32_t* err = nullptr);
    // The values tried first for every query.
    void addDefault(void* value, int32_t* err = nullptr);
    // Null (with an out-of-memory code) when the iteration cannot be made.
    FallbackIteration* begin(int32_t script, uint32_t firstCharacter, const LocaleRecord* locale,
                             const void* formatBlock, int32_t* err);
};

struct FallbackIteration {
    FontAllocator* allocator;
    int32_t* err;
    FallbackRegistry* registry;
    int32_t script; // 78 once the script buckets are done
    int32_t group;
    FallbackValue* current;
    const LocaleRecord* requested;
    const LocaleRecord* trying;
    const void* formatBlock;
    int32_t phase;

    bool hasNext();
    // The next value's face (null when the provider has none for it).
    FontFace* next();
    // The next value itself, or null at the end.
    void* nextValue();
    void release();
};

} // namespace fonts
