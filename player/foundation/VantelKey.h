// The key record the platform input layer fills and the view's key handling
// reads, and its translation into the content's key codes.
#pragma once

#include <cstdint>

namespace player {

class SecurityContext;

struct VantelKey {
    VantelKey(int key, bool special, bool shift, uint8_t flag1, uint8_t flag2, uint8_t flag3, uint8_t keypad,
              uint8_t flag5, uint8_t flag6, int location)
        : key(key), special(special), shift(shift), flags{flag1, flag2, flag3, keypad, flag5, flag6},
          location(location) {}

    // The character, or the platform's special-key number when special.
    int key;
    // -1 until translateKeyCode computes it.
    int keyCode = -1;
    bool special;
    bool shift;
    // Set by the platform; flags[3] marks a key of the numeric keypad.
    uint8_t flags[6];
    int location;
    SecurityContext* securityContext = nullptr;
    // The modifier keys down with this one.
    bool control = false;
    bool alt = false;
    bool command = false;

    bool isKeypad() const { return flags[3] != 0; }
};

// The content key code, cached in the record (an unknown special key gives
// -1 and is not cached).
int translateKeyCode(VantelKey* key);

} // namespace player
