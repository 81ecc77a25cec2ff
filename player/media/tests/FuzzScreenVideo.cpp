// Arbitrary screen video messages through the codec of video nodes: the
// first byte picks the version (low bit: screen video 2), then messages
// each preceded by a 16-bit length, decoded after a frame byte taken from
// the data and rendered into a buffer of the grid's size; the key-frame
// test of embedded frames runs over each message too.
// Checks: no crash and no access outside the data, the blocks or the
// output (AddressSanitizer); a decoded message leaves a grid of its sizes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/media/ScreenVideoCodec.h"

using namespace player;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t codec = (data[0] & 1) ? 6 : 3;
    ScreenVideoCodec decoder(nullptr, nullptr, 0);
    size_t at = 1;
    while (at + 3 <= size) {
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        const uint8_t frameType = uint8_t(data[at + 2] & 0xF0);
        at += 3;
        const size_t n = std::min(length, size - at);
        std::vector<uint8_t> message(n + 1); // exactly sized for the sanitizer
        message[0] = uint8_t(frameType | codec);
        std::copy(data + at, data + at + n, message.begin() + 1);
        at += n;
        decoder.isKeyFrame(nullptr, message.data() + 1, int32_t(n));
        if (!decoder.decodeMessage(nullptr, message.data(), int32_t(message.size()), false)) continue;
        const int32_t width = (message[1] & 0x0F) << 8 | message[2];
        const int32_t height = (message[3] & 0x0F) << 8 | message[4];
        if (decoder.grid().width() != width || decoder.grid().height() != height) std::abort();
        std::vector<uint32_t> out(size_t(width) * size_t(height));
        decoder.grid().render(out.data(), width);
    }
    return 0;
}
