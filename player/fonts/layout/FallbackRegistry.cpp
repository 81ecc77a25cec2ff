// The font fallback registry's buckets and its iteration over the default
// list, the script bucket and the character group bucket, each searched
// along the locale chain (the locale, its language, the default record).
#include "player/fonts/layout/FallbackRegistry.h"

#include "player/fonts/layout/UnicodeData.h"

namespace fonts {
namespace {

constexpr int32_t kRegistryModule = 54;
constexpr int32_t registryNoMemory(int32_t site) {
    return (site << 16) | (kRegistryModule << 8) | FontErrOutOfMemory;
}

enum Phase : int32_t { kPhaseDefaults, kPhaseScript, kPhaseGroup, kPhaseDone };

void freeValues(FontAllocator* allocator, FallbackValue* v, FallbackValueRelease release) {
    while (v) {
        FallbackValue* next = v->next;
        if (release) release(v->value);
        fontFree(allocator, v);
        v = next;
    }
}

FallbackValue* newValue(FontAllocator* allocator, void* value) {
    auto* node = static_cast<FallbackValue*>(allocator->alloc(allocator, sizeof(FallbackValue)));
    if (node) *node = {value, nullptr};
    return node;
}

void addTo(FontAllocator* allocator, FallbackEntry** bucket, const LocaleRecord* locale, void* value,
           int32_t* err, int32_t site) {
    if (!locale) locale = defaultLocale();
    FallbackValue* node = newValue(allocator, value);
    if (!node) {
        setFontError(err, registryNoMemory(site));
        return;
    }
    for (FallbackEntry* e = *bucket; e; e = e->next) {
        if (e->key != locale) continue;
        FallbackValue** tail = &e->values;
        while (*tail) tail = &(*tail)->next;
        *tail = node;
        return;
    }
    auto* entry = static_cast<FallbackEntry*>(allocator->alloc(allocator, sizeof(FallbackEntry)));
    if (!entry) {
        fontFree(allocator, node);
        setFontError(err, registryNoMemory(site + 1));
        return;
    }
    *entry = {locale, node, *bucket};
    *bucket = entry;
}

FallbackValue* findList(FallbackEntry* bucket, const LocaleRecord* key) {
    for (FallbackEntry* e = bucket; e; e = e->next) {
        if (e->key == key) return e->values;
    }
    return nullptr;
}

// The next record of the locale chain after record (null at the end).
const LocaleRecord* nextInChain(const LocaleRecord* record) {
    return parentLocale(record);
}

} // namespace

FallbackRegistry* FallbackRegistry::create(FontAllocator* allocator, int32_t* err, void* owner,
                                           FallbackFaceProvider provider) {
    auto* r = fontAllocZeroed<FallbackRegistry>(allocator, err, FontErrorCode{registryNoMemory(0x20)});
    if (!r) return nullptr;
    r->allocator = allocator;
    r->owner = owner;
    r->provider = provider;
    return r;
}

void FallbackRegistry::destroy(FallbackValueRelease release) {
    freeValues(allocator, defaults, release);
    auto freeBucket = [&](FallbackEntry* e) {
        while (e) {
            FallbackEntry* next = e->next;
            freeValues(allocator, e->values, release);
            fontFree(allocator, e);
            e = next;
        }
    };
    for (FallbackEntry* e : scripts) freeBucket(e);
    for (FallbackEntry* e : groups) freeBucket(e);
    fontFree(allocator, this);
}

void FallbackRegistry::addForScript(int32_t script, const LocaleRecord* locale, void* value, int32_t* err) {
    if (script < 0 || script >= kFallbackScripts) return;
    addTo(allocator, &scripts[script], locale, value, err, 0x40);
}

void FallbackRegistry::addForGroup(int32_t group, const LocaleRecord* locale, void* value, int32_t* err) {
    if (group < 0 || group >= kFallbackGroups) return;
    addTo(allocator, &groups[group], locale, value, err, 0x50);
}

void FallbackRegistry::addDefault(void* value, int32_t* err) {
    FallbackValue* node = newValue(allocator, value);
    if (!node) {
        setFontError(err, registryNoMemory(0x60));
        return;
    }
    FallbackValue** tail = &defaults;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
}

FallbackIteration* FallbackRegistry::begin(int32_t script, uint32_t firstCharacter,
                                           const LocaleRecord* locale, const void* formatBlock,
                                           int32_t* err) {
    auto* it = fontAllocZeroed<FallbackIteration>(allocator, err, FontErrorCode{registryNoMemory(0x70)});
    if (!it) return nullptr;
    it->allocator = allocator;
    it->err = err;
    it->registry = this;
    it->script = (script >= 0 && script < kFallbackScripts) ? script : kFallbackScripts;
    it->group = characterGroup(firstCharacter);
    it->requested = locale ? locale : defaultLocale();
    it->trying = it->requested;
    it->formatBlock = formatBlock;
    it->phase = kPhaseDefaults;
    it->current = defaults;
    return it;
}

bool FallbackIteration::hasNext() {
    // Moves on to the next non-empty list: the defaults, then the script
    // bucket, then the group bucket, each along the locale chain.
    while (!current && phase != kPhaseDone) {
        if (phase == kPhaseDefaults) {
            phase = kPhaseScript;
            trying = requested;
            continue;
        }
        if (phase == kPhaseScript && script >= kFallbackScripts) {
            phase = kPhaseGroup;
            trying = requested;
            continue;
        }
        if (!trying) {
            if (phase == kPhaseScript) script = kFallbackScripts;
            phase = phase == kPhaseScript ? kPhaseGroup : kPhaseDone;
            trying = requested;
            continue;
        }
        FallbackEntry* bucket = phase == kPhaseScript                     ? registry->scripts[script]
                                : (group >= 0 && group < kFallbackGroups) ? registry->groups[group]
                                                                          : nullptr;
        current = findList(bucket, trying);
        trying = nextInChain(trying);
    }
    return current != nullptr;
}

void* FallbackIteration::nextValue() {
    if (!hasNext()) return nullptr;
    void* value = current->value;
    current = current->next;
    return value;
}

FontFace* FallbackIteration::next() {
    if (!hasNext()) return nullptr;
    void* value = nextValue();
    if (!registry->provider) return nullptr;
    return registry->provider(registry->owner, allocator, err, value, formatBlock);
}

void FallbackIteration::release() {
    fontFree(registry->allocator, this);
}

} // namespace fonts
