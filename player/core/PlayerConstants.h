// The player core's constant strings named by their text:
// playerConstant("resize") is the index PlayerQvmCore::constant takes, found
// while compiling, so that no use site types a number and a text that is not
// in the table does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace player {

namespace player_constants_detail {

inline constexpr std::string_view kTexts[] = {
#define PLAYER_CONSTANT(index, text) text,
#include "player/core/PlayerConstants.def"
#undef PLAYER_CONSTANT
};

inline constexpr int32_t kIndexes[] = {
#define PLAYER_CONSTANT(index, text) index,
#include "player/core/PlayerConstants.def"
#undef PLAYER_CONSTANT
};

constexpr bool rowsInIndexOrder() {
    for (size_t i = 0; i < std::size(kIndexes); ++i)
        if (kIndexes[i] != int32_t(i)) return false;
    return true;
}
static_assert(rowsInIndexOrder(), "the constant strings are listed in index order");

} // namespace player_constants_detail

// The index of the first constant string whose text is text. A repeated
// text interns to the same string, so each of its entries compares alike.
consteval int32_t playerConstant(std::string_view text) {
    for (size_t i = 0; i < std::size(player_constants_detail::kTexts); ++i)
        if (player_constants_detail::kTexts[i] == text) return int32_t(i);
    throw "not one of the player's constant strings";
}

} // namespace player
