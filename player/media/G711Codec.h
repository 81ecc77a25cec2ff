// The G.711 A-law and mu-law conversions between bytes and 16-bit samples.
#pragma once

#include <cstdint>

namespace player {

int16_t alawToLinear(uint8_t a);
int16_t ulawToLinear(uint8_t u);
uint8_t linearToAlaw(int16_t sample);
uint8_t linearToUlaw(int16_t sample);

} // namespace player
