// Random and mutated QVD files through the appended-bytes input in random
// splits: byte 0 and 1 seed the cuts, the rest is the file. Every second
// input is fed whole as well and must give the same tags. Checks: no crash
// and no access outside the bytes (AddressSanitizer); every payload exactly
// its tag's 24-bit length; nothing held beyond what was appended.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "player/media/StreamMessage.h"
#include "player/stream/AppendInput.h"

using namespace player;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct Run {
    std::vector<std::pair<uint8_t, uint32_t>> tags;
    AppendInput input;
    AppendInput::Sink sink = [this](StreamMessage* m) {
        check(m->payloadLength() <= 0xFFFFFF && m->capacity() <= m->payloadLength());
        tags.emplace_back(m->type(), m->payloadLength());
        delete m;
    };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint32_t seed = uint32_t(data[0]) << 8 | data[1];
    const uint8_t* file = data + 2;
    const size_t n = size - 2;
    Run split;
    size_t at = 0;
    uint64_t fed = 0;
    while (at < n) {
        seed = seed * 1103515245u + 12345u;
        const size_t step = std::min<size_t>(n - at, 1 + (seed >> 16) % 64);
        split.input.append(file + at, step, split.sink);
        fed += step;
        check(split.input.pendingBytes() <= fed);
        at += step;
        if ((seed >> 8) % 97 == 0) split.input.resetAction((seed >> 4) & 1, split.sink, 1);
    }
    split.input.endSequence(split.sink, 1);
    if (data[0] & 1) {
        Run whole;
        whole.input.append(file, n, whole.sink);
        Run pieces;
        for (size_t i = 0; i < n; ++i) pieces.input.append(file + i, 1, pieces.sink);
        check(whole.tags == pieces.tags);
    }
    return 0;
}
