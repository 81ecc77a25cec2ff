// Which character of loaded content a script class stands for, and which
// class a character is linked to: searched through the class links of the
// content files a toplevel keeps as its symbol owners, in the order they
// were added.
#pragma once

#include <cstdint>

namespace qvmplus {
class ClassClosure;
class Toplevel;
class Traits;
} // namespace qvmplus

namespace player {

struct CharacterRecord;

// Any kind of character.
inline constexpr int32_t kAnySymbolKind = -1;

// The character linked to the type or its nearest linked base, or null.
// When kind is not kAnySymbolKind and that character is of another kind
// (a movie root counts as a sprite), the content is marked failed and error
// 2136 is raised with the calling content's URL.
CharacterRecord* findSymbolForClass(qvmplus::Toplevel* toplevel, qvmplus::Traits* instanceTraits,
                                    int32_t kind);
// The live class the first owner links to the character, or null.
qvmplus::ClassClosure* findClassForSymbol(qvmplus::Toplevel* toplevel, CharacterRecord* character);

} // namespace player
