// Bytes as TrueType font, control value and glyph programs over random
// maxp limits, CVT and zones. Every array the interpreter may touch is its
// own heap block of exactly its size, and the programs are copied into
// blocks of exactly their length, so that a read or write outside the
// stack, storage, CVT, zones, definitions or program bytes is caught by the
// sanitizers. Every run must end with a status inside its budgets.
//
// Input: a 16-byte header (flags, then the stack, storage, function,
// instruction-definition, twilight, point, contour and CVT counts, ppem,
// the font and control value program lengths and a seed), then the font
// program, the control value program and the glyph program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/fonts/engine/TrueTypeHinting.h"

namespace {

using namespace fonts;

struct ZoneArrays {
    std::vector<F26Dot6> x, y, ox, oy;
    std::vector<int32_t> ux, uy;
    std::vector<uint8_t> on, touch, flags;
    std::vector<uint16_t> starts, ends;

    void make(HintZone* z, uint32_t points, uint32_t contours, uint32_t* seed) {
        auto next = [seed] {
            *seed = *seed * 1103515245u + 12345u;
            return static_cast<int32_t>(*seed >> 8) % 4096 - 2048;
        };
        x.resize(points);
        y.resize(points);
        ox.resize(points);
        oy.resize(points);
        ux.resize(points);
        uy.resize(points);
        on.resize(points);
        touch.resize(points);
        for (uint32_t i = 0; i < points; ++i) {
            ux[i] = next();
            uy[i] = next();
            ox[i] = x[i] = ux[i] / 2;
            oy[i] = y[i] = uy[i] / 2;
            on[i] = static_cast<uint8_t>(i & 1);
        }
        starts.resize(contours);
        ends.resize(contours);
        flags.resize(contours);
        uint32_t at = 0;
        for (uint32_t c = 0; c < contours; ++c) {
            uint32_t left = points > at ? points - at : 0;
            uint32_t length =
                c + 1 == contours ? left : (left ? 1 + static_cast<uint32_t>(next() & 0xFFFF) % left : 0);
            starts[c] = static_cast<uint16_t>(at);
            // A hostile zone may give a contour past its points; the
            // interpreter must stay inside the arrays all the same.
            ends[c] = static_cast<uint16_t>(length ? at + length - 1 : at);
            at += length;
        }
        *z = HintZone{x.data(),
                      y.data(),
                      ox.data(),
                      oy.data(),
                      ux.data(),
                      uy.data(),
                      on.data(),
                      starts.data(),
                      ends.data(),
                      touch.data(),
                      flags.data(),
                      static_cast<int16_t>(contours),
                      static_cast<uint16_t>(points)};
    }
};

uint32_t u16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}

void checkRun(uint32_t status, const HintGlobals& g) {
    bool known = status == 0 || (status >= HintUnimplemented && status <= HintInstructionBudget);
    if (!known || g.lastStackDepth < 0 ||
        g.lastStackDepth > (g.maxp.maxStackElements ? g.maxp.maxStackElements : 1))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    const uint8_t* h = data;
    HintMaxp maxp{};
    maxp.maxStackElements = static_cast<uint16_t>(h[1] * 4);
    maxp.maxStorage = h[2];
    maxp.maxFunctionDefs = h[3];
    maxp.maxInstructionDefs = h[4];
    maxp.maxTwilightPoints = h[5];
    maxp.maxPoints = h[6];
    maxp.maxContours = static_cast<uint16_t>(h[7] % 8);
    maxp.maxZones = 2;
    uint32_t cvtCount = h[8];
    uint32_t ppem = h[9] % 64;
    size_t fpgmLength = u16(h + 10), prepLength = u16(h + 12);
    uint32_t seed = h[14] | 1u;
    size_t rest = size - 16;
    if (fpgmLength > rest) fpgmLength = rest;
    if (prepLength > rest - fpgmLength) prepLength = rest - fpgmLength;
    // Exact-size copies: reading past a program's end is caught.
    std::vector<uint8_t> fpgm(data + 16, data + 16 + fpgmLength);
    std::vector<uint8_t> prep(data + 16 + fpgmLength, data + 16 + fpgmLength + prepLength);
    std::vector<uint8_t> glyph(data + 16 + fpgmLength + prepLength, data + size);

    std::vector<int32_t> stack(maxp.maxStackElements ? maxp.maxStackElements : 1);
    std::vector<int32_t> storage(maxp.maxStorage);
    std::vector<F26Dot6> cvt(cvtCount);
    std::vector<FunctionDef> functions(maxp.maxFunctionDefs);
    std::vector<InstructionDef> idefs(maxp.maxInstructionDefs);
    HintGlobals g{};
    g.stackBase = stack.data();
    g.storage = storage.data();
    g.cvt = cvt.data();
    g.functionDefs = functions.data();
    g.instructionDefs = idefs.data();
    initHintGlobals(&g, maxp, cvtCount);
    Fixed xScale = static_cast<Fixed>(ppem << 16);
    Fixed yScale = h[0] & 2 ? xScale / 2 + 0x8000 : xScale;
    setHintScale(&g, xScale, yScale, 2048, static_cast<uint16_t>(ppem));
    g.scaledOriginals = (h[0] >> 2) & 1;
    g.getInfoAnswers = (h[0] >> 3) & 3;
    for (uint32_t i = 0; i < cvtCount; ++i) cvt[i] = static_cast<int32_t>(i * 37 % 512) - 100;
    g.programs[ProgramFont] = fpgm.empty() ? nullptr : fpgm.data();
    g.programLengths[ProgramFont] = static_cast<uint32_t>(fpgm.size());
    g.programs[ProgramControlValue] = prep.empty() ? nullptr : prep.data();
    g.programLengths[ProgramControlValue] = static_cast<uint32_t>(prep.size());

    ZoneArrays twilightArrays, glyphArrays;
    HintZone twilight, zone;
    twilightArrays.make(&twilight, maxp.maxTwilightPoints, maxp.maxTwilightPoints ? 1 : 0, &seed);
    glyphArrays.make(&zone, maxp.maxPoints + 8u, maxp.maxContours, &seed);

    HintModeSettings mode{};
    if (h[0] & 1) {
        mode.mode = 7;
        mode.xFactor = mode.largerFactor = mode.oversampling = 8;
        mode.yFactor = 1;
    }
    mode.storageCount = h[15] % 16;
    checkRun(runFontProgram(&twilight, &zone, &g, &mode), g);
    checkRun(runCvtProgram(&twilight, &zone, &g, &mode), g);
    uint32_t scan = 0;
    bool changed = false;
    g.hintingOff = 0; // run the glyph program whatever the set-up did
    checkRun(runGlyphProgram(&twilight, &zone, glyph.empty() ? nullptr : glyph.data(),
                             glyph.empty() ? nullptr : glyph.data() + glyph.size(), &g, &scan, &changed,
                             &mode),
             g);
    return 0;
}
