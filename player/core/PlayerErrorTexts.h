// The player's error texts beside the VM's own: a table sorted by number,
// one column per message language (only English, 0), and the expansion of
// a text's %1 to %8 argument places.
#pragma once

#include <cstdint>
#include <string>

namespace player {

class PlayerErrorTexts {
public:
    static constexpr int32_t kLanguageCount = 1;
    // The table's rows.
    static int32_t count();
    static int32_t numberAt(int32_t row);
    // The text of number in a language, by halving search; null when the
    // table lacks the number or the language. A number of the bare form has
    // the empty text.
    static const char* find(int32_t number, int32_t language = 0);
    // The supported languages' index of a platform language tag, -1 when
    // none matches.
    static int32_t languageIndex(const char* tag);

    // Expands argument places: "%" and "1" to "8" becomes that argument
    // (nothing for a null one), "%" and any other character vanishes with
    // the character, a trailing "%" stays.
    static std::string expand(const std::string& text, const char* const* args, int32_t argc);
};

} // namespace player
