// The table of character-set names with the Windows code page each one
// means, built from CharacterSets.def. Names are matched without regard to
// ASCII case.
#pragma once

#include "player/foundation/HashTable.h"

namespace player {

class CharacterSetHandler {
public:
    // A new table of every name.
    static CharacterSetHandler* create();
    // The process's table, made on first use and kept.
    static CharacterSetHandler& shared();

    // The code page for the name, or -1 when the table does not know it.
    int codePageForName(const char* name) const;
    // The first name of the table with that code page, or null.
    const char* nameForCodePage(int codePage) const;

    // Entries of the table (names repeat) and distinct names.
    static int entryCount();
    int nameCount() const { return codePages_.entryCount(); }

private:
    CharacterSetHandler();

    // Keys are the table's own names, compared without case; values the
    // code pages.
    StringHashTable codePages_;
    // Code page to the first name the table gives it.
    HashTable firstNames_;
};

} // namespace player
