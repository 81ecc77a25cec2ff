// The TrueType interpreter run on small programs that fontTools assembled
// (make-hint-programs.py), each doing one thing: the test sets up the
// zones, runs the font, control value and glyph programs and reads back
// stack, storage, CVT, graphics state and points.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "player/fonts/engine/TrueTypeHinting.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

using Bytes = std::vector<uint8_t>;

const std::map<std::string, Bytes>& programs() {
    static const std::map<std::string, Bytes> all = [] {
        std::map<std::string, Bytes> m;
        std::ifstream in(HINT_PROGRAMS);
        std::string name, hex;
        while (in >> name >> hex) {
            Bytes b;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                b.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            m[name] = b;
        }
        return m;
    }();
    return all;
}

Bytes program(const std::string& name) {
    auto it = programs().find(name);
    EXPECT_NE(it, programs().end()) << "no assembled program " << name;
    return it == programs().end() ? Bytes{} : it->second;
}

HintMaxp smallMaxp() {
    HintMaxp m{};
    m.numGlyphs = 4;
    m.maxPoints = 16;
    m.maxContours = 2;
    m.maxZones = 2;
    m.maxTwilightPoints = 4;
    m.maxStorage = 32;
    m.maxFunctionDefs = 8;
    m.maxInstructionDefs = 4;
    m.maxStackElements = 64;
    m.maxSizeOfInstructions = 512;
    return m;
}

// One font instance at 12 ppem (1000 units per em) with a glyph zone of
// four outline points in one contour plus the eight phantom points.
struct Rig {
    test::CountingAllocator allocator;
    HintInstance* instance = nullptr;
    HintModeSettings mode{};
    Bytes fpgm, prep;
    uint32_t scan = 0;
    bool scanChanged = false;

    explicit Rig(HintMaxp maxp = smallMaxp(), uint32_t cvtCount = 50) {
        int32_t err = 0;
        instance = createHintInstance(&allocator, &err, maxp, cvtCount, 12, 1);
        EXPECT_EQ(err, 0);
        instance->glyph.contourStarts[0] = 0;
        instance->glyph.contourEnds[0] = 3;
        mode.xFactor = mode.yFactor = mode.largerFactor = 1;
    }
    ~Rig() {
        destroyHintInstance(instance);
        EXPECT_EQ(allocator.live, 0);
    }
    HintGlobals& g() { return instance->globals; }
    HintZone& glyph() { return instance->glyph; }
    void oversampleX() {
        mode.mode = 7;
        mode.xFactor = mode.largerFactor = mode.oversampling = 8;
        mode.yFactor = 1;
    }
    uint32_t font(const std::string& name) {
        fpgm = program(name);
        g().programs[ProgramFont] = fpgm.data();
        g().programLengths[ProgramFont] = static_cast<uint32_t>(fpgm.size());
        return runFontProgram(&instance->twilight, &instance->glyph, &g(), &mode);
    }
    uint32_t cvt(const std::string& name) {
        prep = program(name);
        g().programs[ProgramControlValue] = prep.data();
        g().programLengths[ProgramControlValue] = static_cast<uint32_t>(prep.size());
        return runCvtProgram(&instance->twilight, &instance->glyph, &g(), &mode);
    }
    uint32_t glyphBytes(const Bytes& code) {
        return runGlyphProgram(&instance->twilight, &instance->glyph, code.data(), code.data() + code.size(),
                               &g(), &scan, &scanChanged, &mode);
    }
    uint32_t run(const std::string& name) {
        Bytes code = program(name);
        return glyphBytes(code);
    }
    int32_t storage(int i) { return g().storage[i]; }
};

TEST(HintRuns, FontProgramOfDefinitionsAndPushesRunsAndAStrayInstructionTurnsHintingOff) {
    Rig ok;
    EXPECT_EQ(ok.font("fpgm_defs"), 0u);
    EXPECT_EQ(ok.g().functionDefs[0].kind, ProgramFont);
    EXPECT_EQ(ok.g().functionDefs[0].length, 3); // PUSHB 1, POP
    EXPECT_EQ(ok.g().functionDefs[1].length, 0);
    EXPECT_EQ(ok.g().functionDefs[2].kind, ProgramGlyph);
    EXPECT_FALSE(ok.g().hintingOff);
    EXPECT_EQ(ok.run("store_9"), 0u);
    EXPECT_EQ(ok.storage(0), 9);

    Rig bad;
    EXPECT_EQ(bad.font("fpgm_svtca"), HintFontProgramTopLevel);
    EXPECT_TRUE(bad.g().hintingOff);
    EXPECT_EQ(bad.mode.resultFlags & (HintFlagGridFitOff | HintFlagSetupFailed),
              uint32_t(HintFlagGridFitOff | HintFlagSetupFailed));
    // Later programs of the instance are not run.
    EXPECT_EQ(bad.run("store_9"), 0u);
    EXPECT_EQ(bad.storage(0), 0);
}

TEST(HintRuns, JumpsEndAtTheEndAndFailBeforeTheStart) {
    Rig rig;
    rig.g().storage[0] = 3;
    EXPECT_EQ(rig.run("jump_past_end"), 0u);
    EXPECT_EQ(rig.storage(0), 3); // the store after the jump was skipped
    EXPECT_EQ(rig.run("jump_before_start"), HintJumpBeforeStart);
    EXPECT_TRUE(rig.mode.resultFlags & HintFlagGlyphFailed);
}

TEST(HintRuns, BudgetsOfJumpsAndCallsStopARunAndTurnHintingOffForJumps) {
    Rig loop;
    EXPECT_EQ(loop.run("jump_loop"), HintJumpBudget);
    EXPECT_EQ(loop.storage(0), 10000); // 9,999 jumps taken, the 10,000th refused
    EXPECT_TRUE(loop.g().hintingOff);
    EXPECT_TRUE(loop.mode.resultFlags & HintFlagGridFitOff);

    Rig calls;
    EXPECT_EQ(calls.font("fpgm_recursive"), 0u);
    EXPECT_EQ(calls.run("call_0"), HintCallDepth);
    EXPECT_EQ(calls.storage(0), 99); // the 100th nested call is refused
    EXPECT_FALSE(calls.g().hintingOff);
}

TEST(HintRuns, InstructionBudgetStopsAHostileLoopAndLaterGlyphsLoadUnhinted) {
    HintMaxp maxp = smallMaxp();
    Rig rig(maxp);
    // Calls do not take jumps: a function looping through LOOPCALL spends the
    // instruction budget instead.
    Bytes fpgm = {0xB0, 0x00, 0x2C, 0xB0, 0x00, 0x21, 0x2D}; // FDEF 0: PUSHB 0, POP
    rig.g().programs[ProgramFont] = fpgm.data();
    rig.g().programLengths[ProgramFont] = static_cast<uint32_t>(fpgm.size());
    ASSERT_EQ(runFontProgram(&rig.instance->twilight, &rig.instance->glyph, &rig.g(), &rig.mode), 0u);
    Bytes glyph = {0xB8, 0x7F, 0xFF, 0xB0, 0x00, 0x2A, // LOOPCALL fn 0 32767 times
                   0xB8, 0xFF, 0xF7, 0x1C};            // and back: each pass 65,536 instructions
    EXPECT_EQ(rig.glyphBytes(glyph), HintInstructionBudget);
    EXPECT_TRUE(rig.g().hintingOff);
    EXPECT_EQ(rig.run("store_9"), 0u);
    EXPECT_EQ(rig.storage(0), 0);
}

TEST(HintRuns, ControlValueGraphicsStateHoldsForGlyphsUnlessInstructionControlBitOne) {
    Rig rig;
    EXPECT_EQ(rig.cvt("prep_cutin"), 0u);
    EXPECT_EQ(rig.g().defaultState.controlValueCutIn, 100);
    EXPECT_EQ(rig.run("depth"), 0u);
    EXPECT_EQ(rig.g().currentState.controlValueCutIn, 100);
    // Each run starts with an empty stack: the five values prep left are gone.
    EXPECT_EQ(rig.storage(0), 1);

    Rig kept;
    EXPECT_EQ(kept.cvt("prep_cutin_kept"), 0u);
    EXPECT_EQ(kept.g().defaultState.controlValueCutIn, 68);
    EXPECT_EQ(kept.run("depth"), 0u);
    EXPECT_EQ(kept.g().currentState.controlValueCutIn, 68);
}

TEST(HintInstructions, SwapOnOneEntryUnderflowsAndKeepsIt) {
    Rig rig;
    EXPECT_EQ(rig.run("swap_one"), HintStackUnderflow);
    EXPECT_EQ(rig.g().lastStackDepth, 1);
    EXPECT_EQ(rig.g().stackBase[0], 7);
}

TEST(HintInstructions, RcvtPastTheTableReadsZeroUpTo256) {
    Rig rig(smallMaxp(), 50);
    rig.g().storage[0] = 5;
    EXPECT_EQ(rig.run("rcvt_200"), 0u);
    EXPECT_EQ(rig.storage(0), 0);
    EXPECT_EQ(rig.run("rcvt_300"), HintBadCvt);
}

TEST(HintInstructions, MdMeasuresFittedOrDesignedDistances) {
    Rig rig;
    HintZone& z = rig.glyph();
    z.unscaledX[1] = 100; // 100 units at 12 ppem / 1000 = 76.8 → 77
    z.originalX[1] = 70;  // a scaled original that differs from the design
    z.x[1] = 128;
    // As fonts are written (and the reference engine runs them): opcode
    // 0x49, MD[0], measures the fitted outline and 0x4A, MD[1], the design.
    EXPECT_EQ(rig.run("md"), 0u);
    EXPECT_EQ(rig.storage(0), 77);  // MD[1]: font units scaled
    EXPECT_EQ(rig.storage(1), 128); // MD[0]: current
    rig.g().scaledOriginals = 1;
    EXPECT_EQ(rig.run("md"), 0u);
    EXPECT_EQ(rig.storage(0), 70);
}

TEST(HintInstructions, OddAndEvenRoundToGridWhateverTheRoundState) {
    Rig rig;
    EXPECT_EQ(rig.run("odd_round_down"), 0u);
    EXPECT_EQ(rig.storage(0), 1); // ODD(40): 40 rounds to 64
    EXPECT_EQ(rig.storage(1), 0); // ROUND under round-down: 0
}

TEST(HintInstructions, UnimplementedOpcodesFailEvenWithAnIdef) {
    Rig rig;
    EXPECT_EQ(rig.font("fpgm_idefs"), 0u);
    EXPECT_EQ(rig.g().instructionDefCount, 2);
    for (uint8_t op : {0x82, 0x6C, 0x6E, 0x7E, 0x7F, 0x4F, 0x7B, 0x2D}) {
        SCOPED_TRACE(op);
        Bytes code = {0xB1, 0x00, 0x00, op};
        EXPECT_EQ(rig.glyphBytes(code), HintUnimplemented);
    }
    EXPECT_EQ(rig.storage(0), 0); // the IDEF of 0x7B never ran
    // An unassigned opcode runs its definition.
    EXPECT_EQ(rig.glyphBytes({0x91}), 0u);
    EXPECT_EQ(rig.storage(1), 6);
    EXPECT_EQ(rig.glyphBytes({0x92}), HintUnimplemented);
}

// Every pair of the current ppem applies, whatever order the pairs were
// pushed in: fonts push them so that they pop in ascending ppem, which is
// descending from the deepest.
TEST(HintGeometry, DeltapAppliesThePpemsPairsInEitherOrder) {
    for (const char* name : {"deltap_descending", "deltap_ascending"}) {
        SCOPED_TRACE(name);
        Rig rig; // 12 ppem, delta base 9: nibble 3
        EXPECT_EQ(rig.run(name), 0u);
        EXPECT_EQ(rig.glyph().x[0], 64); // step 15: +8 / 8 pixels; the 13-ppem pair not
        EXPECT_EQ(rig.glyph().touch[0] & 1, 1);
    }
}

TEST(HintGeometry, SdpvtlRotatedOnAHorizontalUnitGivesAVerticalVector) {
    Rig rig;
    HintZone& z = rig.glyph();
    z.x[1] = z.originalX[1] = 1;
    EXPECT_EQ(rig.run("sdpvtl_rotated"), 0u);
    EXPECT_EQ(rig.storage(0), 0);
    EXPECT_EQ(rig.storage(1), 0x4000);
}

// A diagonal projection rounds the whole dot product once: (-101, -29)
// onto (0.3033, 0.9529) is -58.27, where rounding each term gave -59.
TEST(HintGeometry, DiagonalProjectionRoundsOnce) {
    Rig rig;
    HintZone& z = rig.glyph();
    z.x[1] = -101;
    z.y[1] = -29;
    EXPECT_EQ(rig.run("project_diagonal"), 0u);
    EXPECT_EQ(rig.storage(0), -58);
}

// ISECT puts the point at the nearest grid unit to the lines' crossing,
// whichever way the lines run: the crossings are (224, 346.84) and
// (186.06, 43.27).
TEST(HintGeometry, IsectRoundsTheCrossingToTheNearestUnit) {
    const struct {
        F26Dot6 a[4], b[4];
        F26Dot6 x, y;
    } cases[] = {
        {{0, 0, 372, 576}, {448, 0, 76, 576}, 224, 347},
        {{384, 448, 71, -192}, {241, -123, 91, 331}, 186, 43},
    };
    for (const auto& c : cases) {
        Rig rig;
        HintZone& z = rig.glyph();
        for (int i = 0; i < 2; ++i) {
            z.x[i] = c.a[2 * i];
            z.y[i] = c.a[2 * i + 1];
            z.x[2 + i] = c.b[2 * i];
            z.y[2 + i] = c.b[2 * i + 1];
        }
        EXPECT_EQ(rig.run("isect"), 0u);
        EXPECT_EQ(z.x[4], c.x) << c.a[2];
        EXPECT_EQ(z.y[4], c.y) << c.a[2];
    }
}

// IP keeps the design's ratio: 100 of 1000 units between the references
// stretched to 1024 is 102.4, where the scaled distances 77 of 768 gave
// 102.67; with scaled originals asked for, those are what it uses.
TEST(HintGeometry, InterpolationTakesTheRatioInFontUnits) {
    for (bool scaled : {false, true}) {
        Rig rig;
        HintZone& z = rig.glyph();
        const int32_t units[] = {0, 100, 1000}, originals[] = {0, 77, 768};
        for (int i = 0; i < 3; ++i) {
            z.unscaledX[i] = units[i];
            z.originalX[i] = z.x[i] = originals[i];
        }
        z.x[2] = 1024;
        rig.g().scaledOriginals = scaled;
        EXPECT_EQ(rig.run("ip_x"), 0u);
        EXPECT_EQ(z.x[1], scaled ? 103 : 102);
    }
}

TEST(HintGeometry, SroundSelectorC0HasPeriod999) {
    Rig rig;
    EXPECT_EQ(rig.run("sround_c0"), 0u);
    const HintGraphicsState& s = rig.g().currentState;
    EXPECT_EQ(s.roundState, RoundSuper);
    EXPECT_EQ(s.superPeriod, 999);
    EXPECT_EQ(s.superPhase, 0);
    EXPECT_EQ(s.superThreshold, 998);
}

TEST(HintGeometry, VectorNormalisationAndSuperRoundDecoding) {
    struct Case {
        int32_t x, y;
        int16_t ux, uy;
    } cases[] = {
        {0, 0, 0x4000, 0},
        {1, 0, 0x4000, 0},
        {0, -3, 0, -0x4000},
        {3, 4, 9830, 13107},
        {-640, 640, -11585, 11585},
        {1 << 30, 1 << 30, 11585, 11585},
        {32766, -32767, 11585, -11585},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        HintVector v = normalizeVector(c.x, c.y);
        EXPECT_EQ(v.x, c.ux);
        EXPECT_EQ(v.y, c.uy);
    }
    // Selector 0x5D: period 64, phase 16, threshold (64 * 9 + 4) >> 3.
    HintGraphicsState s{};
    setSuperRound(&s, 0x5D, false);
    EXPECT_EQ(s.superPeriod, 64);
    EXPECT_EQ(s.superPhase, 16);
    EXPECT_EQ(s.superThreshold, 72);
    setSuperRound(&s, 0x41, false); // threshold below zero: (64 * -3 + 4) >> 3
    EXPECT_EQ(s.superThreshold, -24);
    setSuperRound(&s, 0x68, true); // S45ROUND: 45-degree period 11591, phase of 45
    EXPECT_EQ(s.super45Period, 11591);
    EXPECT_EQ(s.superPhase, 23);
}

TEST(HintGeometry, RoundStatesOnTheWholeGrid) {
    Rig rig;
    HintContext ctx{};
    ctx.globals = &rig.g();
    struct Case {
        HintRoundState state;
        F26Dot6 d, compensation, want;
    } cases[] = {
        {RoundToGrid, 95, 0, 64},       {RoundToGrid, 96, 0, 128},        {RoundToGrid, -95, 0, -64},
        {RoundToGrid, 1, 0, 0},         {RoundToGrid, 10, -60, 0},        {RoundToHalfGrid, 70, 0, 96},
        {RoundToHalfGrid, 10, -60, 32}, {RoundToHalfGrid, -10, -60, -32}, {RoundToDoubleGrid, 50, 0, 64},
        {RoundToDoubleGrid, 40, 0, 32}, {RoundUpToGrid, 1, 0, 64},        {RoundDownToGrid, 127, 0, 64},
        {RoundOff, -10, 3, -13},        {RoundOff, 10, -20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " " << c.d << " " << c.compensation);
        EXPECT_EQ(roundDistance(&ctx, c.state, c.d, c.compensation), c.want);
    }
    // SROUND period 64, phase 16, threshold 32: 16 + ((d + 16) down to 64).
    setSuperRound(&rig.g().currentState, 0x58, false);
    EXPECT_EQ(roundDistance(&ctx, RoundSuper, 50, 0), 80);
    EXPECT_EQ(roundDistance(&ctx, RoundSuper, -50, 0), -80);
}

TEST(HintGeometry, IupInterpolatesBetweenTouchedPoints) {
    Rig rig;
    HintZone& z = rig.glyph();
    // x originals 0, 100, 200, 300 units at 12 ppem: 0, 77, 154, 230.
    const int32_t units[4] = {0, 100, 200, 300};
    for (int i = 0; i < 4; ++i) {
        z.unscaledX[i] = units[i];
        z.originalX[i] = z.x[i] = scaleAxisValue(rig.g().cvtScaler, units[i]);
    }
    EXPECT_EQ(rig.run("iup_x"), 0u);
    // MDAP[1] rounds 0 → 0 and 154 → 128; point 1 interpolates half-way, and
    // point 3 (past the pair) moves as point 2 did.
    EXPECT_EQ(z.x[0], 0);
    EXPECT_EQ(z.x[2], 128);
    EXPECT_EQ(z.x[1], 64);
    EXPECT_EQ(z.x[3], 230 - 26);
}

TEST(HintGeometry, MirpAlongAnAxisRoundsWithTheDefaultRoundState) {
    // CVT 3 holds 100 (1.56 px); the control value program leaves round
    // down to grid as the default, which MIRP's axis path must keep.
    for (bool roundDown : {false, true}) {
        SCOPED_TRACE(roundDown);
        Rig rig;
        rig.g().cvt[3] = 100;
        if (roundDown) {
            EXPECT_EQ(rig.cvt("prep_round_down"), 0u);
        }
        rig.glyph().originalX[1] = 100;
        EXPECT_EQ(rig.run("mirp_round"), 0u);
        EXPECT_EQ(rig.glyph().x[1], roundDown ? 64 : 128);
    }
}

TEST(HintOversampled, RecognisedShiftBodiesShiftNothingInModeSeven) {
    Rig plain;
    EXPECT_EQ(plain.font("fpgm_s8"), 0u);
    EXPECT_EQ(plain.run("s8_shift"), 0u);
    EXPECT_EQ(plain.glyph().x[0], 64);

    Rig fine;
    fine.oversampleX();
    EXPECT_EQ(fine.font("fpgm_s8"), 0u);
    EXPECT_EQ(fine.run("s8_shift"), 0u);
    EXPECT_EQ(fine.glyph().x[0], 0);

    struct Case {
        const char* program;
        int mode;
        F26Dot6 x, y;
    } cases[] = {
        {"s12_y80", 7, 0, 0},       {"s12_y80", 0, 0, 80},       {"s12_y40", 7, 0, 40},
        {"s12_diagonal", 7, 0, 28}, {"s12_diagonal", 0, 28, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << " mode " << c.mode);
        Rig rig;
        if (c.mode == 7) rig.oversampleX();
        EXPECT_EQ(rig.font("fpgm_s12"), 0u);
        EXPECT_EQ(rig.run(c.program), 0u);
        EXPECT_EQ(rig.glyph().x[0], c.x);
        EXPECT_EQ(rig.glyph().y[0], c.y);
    }
}

TEST(HintOversampled, StorageReadsOfRecognisedBodies) {
    for (int mode : {0, 7}) {
        SCOPED_TRACE(mode);
        Rig rig;
        if (mode == 7) rig.oversampleX();
        EXPECT_EQ(rig.font("fpgm_r22"), 0u);
        rig.g().storage[22] = 5;
        // A 4-byte body that is just the prefix reads entry 22 as it is: the
        // IF is true and the body ends (a 0 would look for a missing EIF).
        EXPECT_EQ(rig.run("call_0"), 0u);
        // A longer body beginning with it reads 0 in mode 7.
        EXPECT_EQ(rig.run("call_1"), 0u);
        EXPECT_EQ(rig.storage(1), mode == 7 ? 0 : 7);
    }
}

TEST(HintOversampled, FineGridForMinimumDistanceDeltasAndRounding) {
    struct Case {
        const char* program;
        int mode;
        int point;
        bool yAxis;
        F26Dot6 moved;
    } cases[] = {
        {"mdrp_minimum", 7, 1, false, 4}, // 64 / 16 along the oversampled x axis
        {"mdrp_minimum", 0, 1, false, 64},
        {"deltap_eighth", 7, 0, true, 0}, // a sub-pixel delta is dropped
        {"deltap_eighth", 0, 0, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << " mode " << c.mode);
        Rig rig;
        if (c.mode == 7) rig.oversampleX();
        EXPECT_EQ(rig.run(c.program), 0u);
        EXPECT_EQ(c.yAxis ? rig.glyph().y[c.point] : rig.glyph().x[c.point], c.moved);
    }
    Rig rig;
    rig.oversampleX();
    EXPECT_EQ(rig.run("rtg_70"), 0u);
    EXPECT_EQ(rig.storage(0), 72); // x, oversampled: 1/16 pixel
    EXPECT_EQ(rig.storage(1), 64); // y: whole pixels
}

TEST(HintOversampled, RecognisedControlValueCodeTurnsHintingOffInModeSeven) {
    Rig plain;
    EXPECT_EQ(plain.cvt("prep_c21"), 0u);
    EXPECT_EQ(plain.g().cvt[0], scaleAxisValue(plain.g().cvtScaler, 100));
    EXPECT_FALSE(plain.g().hintingOff);

    Rig fine;
    fine.oversampleX();
    EXPECT_EQ(fine.cvt("prep_c21"), HintBadCvt);
    EXPECT_TRUE(fine.mode.resultFlags & HintFlagGridFitOff);
    EXPECT_TRUE(fine.g().hintingOff);
}

TEST(HintOversampled, PlacingAlongAWholePixelAxisRaisesTheFlag) {
    Rig plain;
    EXPECT_EQ(plain.run("mdap_round"), 0u);
    EXPECT_TRUE(plain.mode.resultFlags & HintFlagAxisPlaced);
    Rig fine;
    fine.oversampleX();
    EXPECT_EQ(fine.run("mdap_round"), 0u); // along x, which is oversampled
    EXPECT_FALSE(fine.mode.resultFlags & HintFlagAxisPlaced);
}

TEST(HintRuns, StackAndRangeErrorsLeaveAStatus) {
    struct Case {
        Bytes code;
        uint32_t status;
    } cases[] = {
        {{0x21}, HintStackUnderflow},             // POP on empty
        {{0xB0, 0x00, 0x62}, HintStackUnderflow}, // DIV with one value
        {{0xB1, 0x05, 0x00, 0x62}, HintDivideByZero},
        {{0xB0, 0x63, 0x2E}, HintBadPoint},    // MDAP of point 99
        {{0xB0, 0x07, 0x13}, HintBadZone},     // SZP0 7
        {{0xB0, 0x40, 0x43}, HintBadStorage},  // RS 64
        {{0xB0, 0x09, 0x2B}, HintBadFunction}, // CALL 9 of 8
        {{0xB0, 0x03, 0x2B}, HintUndefinedFunction},
        {{0xB0, 0x01, 0x58}, HintOk}, // IF true, no EIF needed
        {{0xB0, 0x00, 0x58, 0x21}, HintNoEif},
        {{0xB0, 0x00, 0x58, 0xC0, 0xE0, 0x59}, HintOk},       // MDRP and MIRP carry no data when skipped
        {{0xB0, 0x00, 0x58, 0xB1, 0x59, 0x59, 0x59}, HintOk}, // push data is skipped
        {{0xB0, 0x00, 0x2C}, HintFdefPlace},                  // FDEF in a glyph program
        {{0xB0, 0x41, 0x26}, HintBadStackIndex},              // MINDEX past the stack area
        {{0xB1, 0x01, 0x03, 0x25}, HintStackUnderflow},       // CINDEX 3 of 1
        {{0x40, 0x41}, HintStackOverflow},                    // NPUSHB of 65 values
        {{0x40, 0x05, 0x01}, HintOk},                         // truncated push data
        {{0xB0, 0x05, 0x34}, HintBadContour},                 // SHC contour 5
        {{0x28, 0x21}, HintOk},                               // the advance pushed and popped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.code));
        Rig rig;
        EXPECT_EQ(rig.glyphBytes(c.code), c.status);
    }
    Rig rig;
    EXPECT_EQ(rig.cvt("call_0"), HintUndefinedFunction);
    Bytes iup = {0x30};
    rig.prep = iup;
    rig.g().programs[ProgramControlValue] = rig.prep.data();
    rig.g().programLengths[ProgramControlValue] = 1;
    rig.g().hintingOff = 0;
    EXPECT_EQ(runCvtProgram(&rig.instance->twilight, &rig.instance->glyph, &rig.g(), &rig.mode),
              HintKindNotAllowed);
}

} // namespace
} // namespace fonts
