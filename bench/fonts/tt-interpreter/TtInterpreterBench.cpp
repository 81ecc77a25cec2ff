// The TrueType interpreter in instructions a second. DejaVu Sans (found
// with fc-match): its font program and its control value program at 40
// sizes (8 to 47 ppem) with the CVT scaled afresh for each; and a glyph
// program over a 1,000-point zone that places, links, interpolates and
// shifts every point, then smooths both axes. No peer runs programs
// alone; hinted glyph loads are measured beside FreeType elsewhere.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/TableStream.h"
#include "player/fonts/engine/TrueTypeHinting.h"

namespace {

using namespace fonts;

std::vector<uint8_t> dejaVuBytes() {
    std::string path;
    if (FILE* pipe = popen("fc-match -f '%{file}' 'DejaVu Sans'", "r")) {
        char buffer[4096];
        size_t n = fread(buffer, 1, sizeof buffer, pipe);
        path.assign(buffer, n);
        pclose(pipe);
    }
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void BM_DejaVuSetUpPrograms(benchmark::State& state) {
    static const std::vector<uint8_t> bytes = dejaVuBytes();
    FontAllocator* allocator = heapFontAllocator();
    int32_t err = 0;
    FontSource* source = createMemoryFontSource(allocator, &err, bytes.data(), bytes.size(), 0, nullptr);
    FontFace* face = source ? openFontFace(allocator, &err, source, 0) : nullptr;
    HintMaxp maxp{};
    if (!face || !readHintMaxp(faceMaxpTable(face), &err, &maxp)) {
        state.SkipWithError("DejaVu Sans cannot be opened");
        return;
    }
    HintInstance* instance =
        createHintInstance(allocator, &err, maxp, cvtEntryCount(faceCvtTable(face), &err),
                           maxp.maxPoints + 8u, maxp.maxContours);
    TableRange ranges[2] = {};
    TableStream* streams[2] = {facePrepTable(face), faceFpgmTable(face)};
    for (int k = 0; k < 2; ++k) {
        ranges[k].length = -1;
        lockRange(streams[k], &err, &ranges[k]);
        instance->globals.programs[k] = ranges[k].pointer;
        instance->globals.programLengths[k] = static_cast<uint32_t>(ranges[k].length);
    }
    HintGlobals& g = instance->globals;
    HintModeSettings mode{};
    mode.xFactor = mode.yFactor = mode.largerFactor = 1;
    int64_t instructions = 0;
    uint32_t failures = 0;
    for (auto _ : state) {
        failures |= runFontProgram(&instance->twilight, &instance->glyph, &g, &mode);
        instructions += g.lastInstructionCount;
        for (int ppem = 8; ppem < 48; ++ppem) {
            setHintScale(&g, ppem << 16, ppem << 16, face->unitsPerEm, static_cast<uint16_t>(ppem));
            g.defaultState = defaultGraphicsState();
            scaleCvt(&g, faceCvtTable(face), &err);
            failures |= runCvtProgram(&instance->twilight, &instance->glyph, &g, &mode);
            instructions += g.lastInstructionCount;
        }
    }
    if (failures) state.SkipWithError("a set-up program failed");
    state.SetItemsProcessed(instructions);
    state.counters["instructions_per_run"] =
        benchmark::Counter(static_cast<double>(instructions) / state.iterations());
    for (int k = 0; k < 2; ++k) unlockRange(streams[k], &ranges[k]);
    destroyHintInstance(instance);
    destroyFontFace(face);
    destroyFontSource(source);
}

void pushWord(std::vector<uint8_t>& code, int value) {
    code.push_back(0xB8);
    code.push_back(static_cast<uint8_t>(value >> 8));
    code.push_back(static_cast<uint8_t>(value));
}

void BM_GlyphProgramOver1000Points(benchmark::State& state) {
    constexpr int kPoints = 1000;
    HintMaxp maxp{};
    maxp.maxPoints = kPoints;
    maxp.maxContours = 10;
    maxp.maxStackElements = 2048;
    maxp.maxStorage = 16;
    maxp.maxFunctionDefs = 4;
    int32_t err = 0;
    HintInstance* instance = createHintInstance(heapFontAllocator(), &err, maxp, 16, kPoints + 8, 10);
    HintZone& z = instance->glyph;
    for (int c = 0; c < 10; ++c) {
        z.contourStarts[c] = static_cast<uint16_t>(c * 100);
        z.contourEnds[c] = static_cast<uint16_t>(c * 100 + 99);
    }
    for (int i = 0; i < 8; ++i) instance->globals.cvt[i] = 40 + 8 * i;
    // Per axis: every tenth point placed from the one before with MIRP or
    // MDRP, the points between interpolated with IP and shifted with SHP,
    // then IUP.
    std::vector<uint8_t> code;
    for (int axis = 1; axis >= 0; --axis) {
        code.push_back(static_cast<uint8_t>(axis)); // SVTCA
        pushWord(code, 0);
        code.push_back(0x2F); // MDAP[1]
        for (int p = 10; p < kPoints; p += 10) {
            pushWord(code, p);
            if (p % 20 == 0) {
                pushWord(code, (p / 10) % 8);
                code.push_back(0xED); // MIRP[01101]
            } else {
                code.push_back(0xD5); // MDRP[10101]
            }
        }
        pushWord(code, 0);
        code.push_back(0x11); // SRP1 0
        pushWord(code, kPoints - 10);
        code.push_back(0x12); // SRP2
        for (int p = 1; p < kPoints; ++p)
            if (p % 10 == 3) pushWord(code, p);
        pushWord(code, kPoints / 10);
        code.push_back(0x17); // SLOOP
        code.push_back(0x39); // IP
        for (int p = 1; p < kPoints; ++p)
            if (p % 10 == 5) pushWord(code, p);
        pushWord(code, kPoints / 10);
        code.push_back(0x17);
        code.push_back(0x32);                              // SHP[0]
        code.push_back(static_cast<uint8_t>(0x30 + axis)); // IUP
    }
    HintGlobals& g = instance->globals;
    HintModeSettings mode{};
    mode.xFactor = mode.yFactor = mode.largerFactor = 1;
    int64_t instructions = 0;
    uint32_t failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kPoints + 8; ++i) {
            z.unscaledX[i] = (i * 37) % 2000;
            z.unscaledY[i] = (i * 91) % 2000;
            z.x[i] = z.originalX[i] = z.unscaledX[i] * 6 / 10;
            z.y[i] = z.originalY[i] = z.unscaledY[i] * 6 / 10;
            z.touch[i] = 0;
        }
        state.ResumeTiming();
        uint32_t scan;
        bool changed;
        failures |= runGlyphProgram(&instance->twilight, &z, code.data(), code.data() + code.size(), &g,
                                    &scan, &changed, &mode);
        instructions += g.lastInstructionCount;
    }
    if (failures) state.SkipWithError("the glyph program failed");
    state.SetItemsProcessed(instructions);
    state.counters["instructions_per_run"] =
        benchmark::Counter(static_cast<double>(instructions) / state.iterations());
    destroyHintInstance(instance);
}

BENCHMARK(BM_DejaVuSetUpPrograms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphProgramOver1000Points)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
