// Pixel-shader programs and images of any content: the first 16 bytes choose
// the run (lanes, pixels, rows), the highest register and up to three input
// images with their formats, sizes, strides and slot flags; the rest are
// instruction records whose opcodes mostly map onto known ones and whose
// registers mostly lie in range, so that most programs pass the checks and
// run. Every image is its own exact heap block, so that a read or write past
// one is caught. Each program is refused or finishes within its budget.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "player/render/soft/shader/ShaderExecution.h"

namespace {

using player::ShaderExecution;
using player::ShaderImage;

constexpr uint8_t kKnown[] = {
#define X(name, code, a, b, c, d, slot) code,
#include "player/render/soft/shader/ShaderOpcodes.def"
#undef X
};

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int32_t i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    Input in{data, size};
    const int32_t lanes = 1 + in.byte() % 4;
    const int32_t pixels = in.byte() % 24;
    const int32_t rows = in.byte() % 6;
    const uint32_t highest = in.byte() % 24;
    const int32_t inputs = in.byte() % 4;

    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    ShaderImage images[player::kShaderImageCount];
    uint32_t flags[player::kShaderImageCount] = {};
    for (int32_t i = 0; i <= inputs; ++i) {
        const uint8_t kind = in.byte();
        const int32_t w = 1 + in.byte() % 30, h = 1 + in.byte() % 8;
        const uint32_t type = i == 0 ? kind % 3 : kind % 4;
        const int32_t channels = type == ShaderImage::kFloat ? 1 + (kind >> 2) % 4 : 4;
        ShaderImage& image = images[i];
        image.width = uint16_t(w), image.height = uint16_t(h);
        const int32_t bpp = channels * (type == ShaderImage::kFloat     ? 4
                                        : type == ShaderImage::kBytes16 ? 2
                                                                        : 1);
        const int32_t stride = w * bpp + (kind & 0x40 ? bpp : 0);
        const size_t bytes = size_t(stride) * size_t(h);
        blocks.emplace_back(new uint8_t[bytes]);
        for (size_t b = 0; b < bytes; ++b) blocks.back()[b] = uint8_t(b * 31 + kind);
        const bool bottomUp = kind & 0x80;
        image.pixels = blocks.back().get() + (bottomUp ? size_t(stride) * size_t(h - 1) : 0);
        image.format = ShaderImage::formatOf(type, channels, bottomUp ? -stride : stride);
        flags[i] = i == 0 ? 0 : (kind >> 4) & 7;
    }

    // The records: the header, then one per 8 bytes of input (12 with a
    // full word).
    std::vector<uint8_t> program(20, 0);
    while (in.at + 8 <= in.size && program.size() < 20 * 200) {
        uint8_t record[20] = {};
        const uint8_t op = in.byte();
        record[0] = op & 0x80 ? op : kKnown[op % sizeof kKnown];
        record[1] = in.byte();
        record[2] = in.byte();
        record[3] = in.byte() % 18;
        for (int32_t k = 0; k < 4; ++k) {
            const uint8_t v = in.byte();
            const uint32_t word = v == 0xFF ? in.word() : v % (highest + 2);
            std::memcpy(record + 4 + 4 * k, &word, 4);
        }
        program.insert(program.end(), record, record + 20);
    }
    program[0] = player::kShaderHeaderOpcode;
    const uint32_t count = uint32_t(program.size() / 20);
    std::memcpy(program.data() + 4, &count, 4);
    std::memcpy(program.data() + 12, &highest, 4);

    player::ShaderProgramRef shader = player::ShaderProgramRef::adopt(new player::ShaderProgram(program));
    ShaderExecution* e = player::createShaderExecution(shader.get(), images, false);
    if (!e) return 0;
    for (int32_t i = 0; i < player::kShaderImageCount; ++i) {
        player::ShaderSlot& s = e->slots[i];
        s.flags = flags[i];
        s.stepX = float(int32_t(data[i % (size ? size : 1)] % 5) - 2) * 0.75f;
        s.stepY = 0.5f;
        s.rowStepY = 1;
        s.placeLanes(float(i) - 3.5f, -1.25f);
    }
    if (e->run(pixels, rows, lanes) && e->budgetExceeded()) std::abort();
    // A second run on the same state starts from what the first left.
    if (e->run(pixels, rows, lanes) && e->budgetExceeded()) std::abort();
    player::destroyShaderExecution(e);
    return 0;
}
