#include "player/foundation/CharacterSetHandler.h"

#include "player/foundation/CStringUtils.h"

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

std::string foldedKey(const char* name) {
    std::string key;
    for (const char* p = name; *p; ++p) key.push_back(char(foldLower(uint8_t(*p))));
    return key;
}

} // namespace

CharacterSetHandler::CharacterSetHandler() {
    for (const CharacterSet& set : kCharacterSets) {
        codePages_.emplace(foldedKey(set.name), set.codePage);
        firstNames_.emplace(set.codePage, set.name);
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
    if (!name) return -1;
    auto found = codePages_.find(foldedKey(name));
    return found == codePages_.end() ? -1 : found->second;
}

const char* CharacterSetHandler::nameForCodePage(int codePage) const {
    auto found = firstNames_.find(codePage);
    return found == firstNames_.end() ? nullptr : found->second;
}

int CharacterSetHandler::entryCount() {
    return int(sizeof(kCharacterSets) / sizeof(kCharacterSets[0]));
}

} // namespace player
