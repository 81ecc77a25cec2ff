#include "player/core/PlayerErrorTexts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace player {

namespace {

struct PlayerErrorRow {
    int32_t number;
    const char* text;
};

constexpr PlayerErrorRow kPlayerErrorRows[] = {
#define PLAYER_ERROR(number, text) {number, text},
#include "player/core/PlayerErrors.def"
#undef PLAYER_ERROR
};

constexpr bool playerErrorRowsSorted() {
    for (size_t i = 1; i < std::size(kPlayerErrorRows); i++)
        if (kPlayerErrorRows[i - 1].number >= kPlayerErrorRows[i].number) return false;
    return true;
}
static_assert(playerErrorRowsSorted(), "PlayerErrors.def must be sorted by number");

const char* const kPlayerLanguages[PlayerErrorTexts::kLanguageCount] = {"en"};

} // namespace

int32_t PlayerErrorTexts::count() {
    return int32_t(std::size(kPlayerErrorRows));
}

int32_t PlayerErrorTexts::numberAt(int32_t row) {
    return kPlayerErrorRows[row].number;
}

const char* PlayerErrorTexts::find(int32_t number, int32_t language) {
    if (language < 0 || language >= kLanguageCount) return nullptr;
    const auto* end = std::end(kPlayerErrorRows);
    const auto* it = std::lower_bound(std::begin(kPlayerErrorRows), end, number,
                                      [](const PlayerErrorRow& row, int32_t n) { return row.number < n; });
    return it != end && it->number == number ? it->text : nullptr;
}

int32_t PlayerErrorTexts::languageIndex(const char* tag) {
    for (int32_t i = 0; tag && i < kLanguageCount; i++)
        if (std::strcmp(kPlayerLanguages[i], tag) == 0) return i;
    return -1;
}

std::string PlayerErrorTexts::expand(const std::string& text, const char* const* args, int32_t argc) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (c != '%' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[++i];
        if (next >= '1' && next <= '8') {
            const int32_t k = next - '1';
            if (k < argc && args[k]) out += args[k];
        }
    }
    return out;
}

} // namespace player
