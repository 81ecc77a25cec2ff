// What the player asks a script toplevel about the fonts its content
// registered: the font definition of the class filed under a key ("name
// style") in the compact or the classic registry.
#pragma once

#include <string>

namespace player {

struct CharacterRecord;

class ToplevelFonts {
public:
    virtual CharacterRecord* registeredFontDefinition(const std::string& key, bool compact) = 0;

protected:
    ~ToplevelFonts() = default;
};

} // namespace player
