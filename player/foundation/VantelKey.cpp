#include "player/foundation/VantelKey.h"

namespace player {

namespace {

int specialKeyCode(int number) {
    switch (number) {
    case 1:
        return 37;
    case 2:
        return 39;
    case 3:
        return 36;
    case 4:
        return 35;
    case 5:
        return 45;
    case 6:
        return 46;
    case 7:
        return 12;
    case 8:
        return 8;
    case 13:
        return 13;
    case 14:
        return 38;
    case 15:
        return 40;
    case 16:
        return 33;
    case 17:
        return 34;
    case 18:
        return 9;
    case 19:
        return 27;
    case 22:
        return 19;
    case 23:
        return 20;
    case 24:
        return 144;
    case 25:
        return 145;
    case 32:
        return 32;
    case 56:
        return 91;
    case 57:
        return 92;
    case 58:
        return 93;
    case 59:
        return 0x1000000;
    case 101:
        return 16;
    case 102:
        return 17;
    case 103:
        return 15;
    case 104:
        return 18;
    default:
        break;
    }
    if (number >= 41 && number <= 55) return number + 71;
    if (number >= 60 && number <= 90) return 0x1000000 + (number - 59);
    return -1;
}

// The US-keyboard key of a printable ASCII character.
int characterKeyCode(int c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    switch (c) {
    case '!':
        return 49;
    case '@':
        return 50;
    case '#':
        return 51;
    case '$':
        return 52;
    case '%':
        return 53;
    case '^':
        return 54;
    case '&':
        return 55;
    case '*':
        return 56;
    case '(':
        return 57;
    case ')':
        return 48;
    case ';':
    case ':':
        return 186;
    case '=':
    case '+':
        return 187;
    case ',':
    case '<':
        return 188;
    case '-':
    case '_':
        return 189;
    case '.':
    case '>':
        return 190;
    case '/':
    case '?':
        return 191;
    case '`':
    case '~':
        return 192;
    case '[':
    case '{':
        return 219;
    case '\\':
    case '|':
        return 220;
    case ']':
    case '}':
        return 221;
    case '\'':
    case '"':
        return 222;
    default:
        return c;
    }
}

} // namespace

int translateKeyCode(VantelKey* key) {
    if (key->keyCode != -1) return key->keyCode;
    int code;
    const int c = key->key;
    if (key->special) {
        code = specialKeyCode(c);
        if (code == -1) return -1;
    } else if (key->isKeypad()) {
        if (c >= '0' && c <= '9')
            code = 96 + (c - '0');
        else if (c >= 42 && c <= 47)
            code = 106 + (c - 42);
        else
            code = 0;
    } else if (c == 19) {
        code = 19;
    } else if (c >= 33 && c <= 126) {
        code = characterKeyCode(c);
    } else {
        code = c;
    }
    key->keyCode = code;
    return code;
}

} // namespace player
