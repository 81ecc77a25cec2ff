// The player's reading of a text as a boolean: a text that is a number is
// true when the number is not zero; any other text is true when it is
// "true" or "yes" in any letter case; null is false.
#pragma once

namespace player {

bool textToBoolean(const char* text);

} // namespace player
