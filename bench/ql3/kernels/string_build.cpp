// String building by +=: texts of two thousand small pieces (a number and
// a few characters each) grown one piece at a time, then read once.
#include <cstdio>
#include <string>

int main() {
    long total = 0;
    int check = 0;
    for (int round = 0; round < 300; round++) {
        std::string text;
        for (int i = 0; i < 2000; i++) {
            text += "<" + std::to_string(i % 97) + ">";
            if ((i & 15) == 0) text += "\n";
        }
        total += long(text.size());
        check = (check + (unsigned char)text[text.size() - 2 - (round % 3)]) % 65536;
    }
    std::printf("%ld %d\n", total, check);
}
