#include "player/foundation/CharacterSetHandler.h"

namespace player {

namespace {

struct CharacterSet {
    const char* name;
    int codePage;
};

constexpr CharacterSet kCharacterSets[] = {
#define CHARACTER_SET(name, codePage) {name, codePage},
#include "player/foundation/CharacterSets.def"
#undef CHARACTER_SET
};

} // namespace

CharacterSetHandler::CharacterSetHandler()
    : codePages_(HashTable::kDefaultBuckets, 0), firstNames_(HashTable::kDefaultBuckets) {
    for (const CharacterSet& set : kCharacterSets) {
        // A name that repeats keeps its first entry, as does a code page.
        if (!codePages_.lookup(set.name, nullptr)) codePages_.insert(set.name, uintptr_t(set.codePage));
        uintptr_t page = uintptr_t(uint32_t(set.codePage));
        if (!firstNames_.lookup(page, nullptr))
            firstNames_.insert(page, reinterpret_cast<uintptr_t>(set.name));
    }
}

CharacterSetHandler* CharacterSetHandler::create() {
    return new CharacterSetHandler();
}

CharacterSetHandler& CharacterSetHandler::shared() {
    static CharacterSetHandler* table = create();
    return *table;
}

int CharacterSetHandler::codePageForName(const char* name) const {
    uintptr_t codePage = 0;
    return codePages_.lookup(name, &codePage) ? int(codePage) : -1;
}

const char* CharacterSetHandler::nameForCodePage(int codePage) const {
    uintptr_t name = 0;
    return firstNames_.lookup(uintptr_t(uint32_t(codePage)), &name) ? reinterpret_cast<const char*>(name)
                                                                    : nullptr;
}

int CharacterSetHandler::entryCount() {
    return int(sizeof(kCharacterSets) / sizeof(kCharacterSets[0]));
}

} // namespace player
