// The TrueType bytecode interpreter: the records a font instance keeps for
// hinting (globals, graphics state, definitions, zones), the per-run
// context, and the three program runs. Every run is bounded by budgets of
// instructions, taken jumps and call depth and ends with a status code; a
// failing font or control value program, or a run that exhausts a budget,
// turns hinting off for the font instance.
#pragma once

#include <cstdint>

#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/engine/FontAllocator.h"
#include "player/fonts/engine/TrueTypeScaling.h"

namespace fonts {

enum ProgramKind : uint8_t {
    ProgramControlValue = 0,
    ProgramFont = 1,
    ProgramGlyph = 2, // also marks an undefined FunctionDef
};

// Status codes of a run.
enum HintStatus : uint16_t {
    HintOk = 0,
    HintUnimplemented = 0x1101,
    HintDivideByZero = 0x1103,
    HintNoEndf = 0x1104,
    HintNoEif = 0x1105,
    HintCallDepth = 0x1106,
    HintJumpBudget = 0x1107,
    HintFdefPlace = 0x1108,
    HintIdefPlace = 0x1109,
    HintJumpBeforeStart = 0x110B,
    HintFontProgramTopLevel = 0x110C,
    HintAdvanceOutsideGlyph = 0x110D,
    HintStackUnderflow = 0x1110,
    HintStackOverflow = 0x1111,
    HintBadPoint = 0x1112,
    HintBadStackIndex = 0x1113,
    HintBadFunction = 0x1114,
    HintUndefinedFunction = 0x1115,
    HintBadZone = 0x1116,
    HintBadIdefOpcode = 0x1117,
    HintTooManyIdefs = 0x1118,
    HintBadStorage = 0x1119,
    HintBadContour = 0x111A,
    HintBadCvt = 0x111B,
    HintKindNotAllowed = 0x111C,
    HintInstructionBudget = 0x111D,
};

// Result flags a run ORs into HintModeSettings::resultFlags.
enum HintResultFlag : uint32_t {
    HintFlagGridFitOff = 0x400,   // grid fitting inhibited, or hinting turned off
    HintFlagAxisPlaced = 0x800,   // a point was placed along a whole-pixel axis
    HintFlagSetupFailed = 0x1000, // a font or control value program failed
    HintFlagGlyphFailed = 0x2000, // a glyph program failed
};

enum HintRoundState : uint8_t {
    RoundToGrid,
    RoundToHalfGrid,
    RoundToDoubleGrid,
    RoundDownToGrid,
    RoundUpToGrid,
    RoundOff,
    RoundSuper,
    RoundSuper45,
};

// One zone: 0 is the twilight zone, 1 the glyph zone (outline points then
// eight phantom points).
struct HintZone {
    F26Dot6* x;
    F26Dot6* y;
    F26Dot6* originalX; // scaled
    F26Dot6* originalY;
    int32_t* unscaledX; // font units; not used in the twilight zone
    int32_t* unscaledY;
    uint8_t* onCurve; // bit 0
    uint16_t* contourStarts;
    uint16_t* contourEnds;
    uint8_t* touch; // bit 0 x, bit 1 y
    uint8_t* contourFlags;
    int16_t contourCount;
    uint16_t pointCount;
};

struct FunctionDef {
    int32_t offset;
    uint16_t length;
    uint8_t kind; // ProgramKind of the defining program; ProgramGlyph = undefined
};

struct InstructionDef {
    int32_t offset;
    uint16_t length;
    uint8_t kind;
    uint8_t opcode;
};

struct HintGraphicsState {
    F26Dot6 controlValueCutIn;
    F26Dot6 singleWidthCutIn;
    F26Dot6 singleWidthValue;
    uint16_t scanControl;
    uint16_t scanType;
    uint32_t instructControl;
    F26Dot6 minimumDistance;
    HintRoundState roundState;
    int32_t superNegPeriod;
    int16_t super45Period; // F2Dot14
    uint16_t superPeriod;
    int16_t superPhase;
    int16_t superThreshold;
    uint16_t deltaBase;
    uint16_t deltaShift;
    int16_t singleWidthFontUnits;
    uint8_t autoFlip;
};

// The graphics state a new font instance starts from.
HintGraphicsState defaultGraphicsState();

// A host-order copy of the maxp table.
struct HintMaxp {
    uint16_t numGlyphs;
    uint16_t maxPoints;
    uint16_t maxContours;
    uint16_t maxCompositePoints;
    uint16_t maxCompositeContours;
    uint16_t maxZones;
    uint16_t maxTwilightPoints;
    uint16_t maxStorage;
    uint16_t maxFunctionDefs;
    uint16_t maxInstructionDefs;
    uint16_t maxStackElements;
    uint16_t maxSizeOfInstructions;
    uint16_t maxComponentElements;
    uint16_t maxComponentDepth;
};

constexpr int32_t kHintJumpBudget = 10000;
constexpr int32_t kHintCallBudget = 100;
constexpr int32_t kHintInstructionBudget = 10000000;

struct HintGlobals {
    int32_t* stackBase;
    int32_t* storage;
    F26Dot6* cvt;
    uint16_t ppem;
    uint16_t pointSize;
    F26Dot6 engineCompensation[4]; // gray, black, white, reserved
    HintGraphicsState defaultState;
    HintGraphicsState currentState;
    FunctionDef* functionDefs;
    InstructionDef* instructionDefs;
    // 16.16 pixels per em on each axis (rounded to whole pixels when the
    // font asks for integer ppem) and their unrounded values.
    Fixed xScale, yScale;
    Fixed xScaleUnrounded, yScaleUnrounded;
    AxisScaler cvtScaler;
    AxisScaler xScaler, yScaler;
    AxisScaler xUnrounded, yUnrounded;
    // The control value program and the font program, indexed by ProgramKind.
    const uint8_t* programs[2];
    uint32_t programLengths[2];
    Fixed xRatio, yRatio;
    uint8_t getInfoAnswers; // bit 0 rotated, bit 1 stretched
    uint8_t programKind;
    uint8_t notGlyphProgram;
    uint8_t squareScaling;
    HintMaxp maxp;
    uint32_t cvtCount;
    uint16_t instructionDefCount;
    uint8_t hintedScalers;
    uint8_t scaledOriginals;
    // Set when a font or control value program failed or a run exhausted a
    // budget: later programs of this instance are not run.
    uint8_t hintingOff;
    int32_t jumpBudget;
    int32_t callBudget;
    int32_t instructionBudget;
    int32_t* stackEnd;
    // The stack depth the last run ended with (for diagnosis).
    int32_t lastStackDepth;
    // The instructions the last run executed, its calls' included.
    int32_t lastInstructionCount;
    // Where the last failing run failed: the opcode and its offset in the
    // range it was in (-1 when the run did not fail at an instruction).
    uint8_t failedOpcode;
    int32_t failedOffset;
};

struct HintModeSettings {
    uint16_t oversampling; // horizontal oversampling factor
    int32_t mode;          // 0 normal, 7 oversampled
    uint16_t xFactor;      // 1: not oversampled
    uint16_t yFactor;
    uint16_t largerFactor;
    uint32_t resultFlags;
    uint16_t storageCount;
};

struct HintContext;
using HintMoveFn = void (*)(HintContext*, HintZone*, uint32_t point, F26Dot6 distance);
using HintProjectFn = F26Dot6 (*)(HintContext*, F26Dot6 dx, F26Dot6 dy);
using HintRunFn = uint32_t (*)(HintContext*, const uint8_t* start, const uint8_t* end);
using HintCvtReadFn = F26Dot6 (*)(HintContext*, uint32_t index);
using HintSingleWidthFn = F26Dot6 (*)(HintContext*);
using HintCvtAddFn = void (*)(HintContext*, uint32_t index, F26Dot6 value);

struct HintVector {
    int16_t x, y; // F2Dot14
};

struct HintContext {
    HintZone* zp0;
    HintZone* zp1;
    HintZone* zp2;
    HintVector projection, freedom, dualProjection;
    int32_t* sp;
    HintZone zones[2];
    HintGlobals* globals;
    uint32_t rp0, rp1, rp2;
    int32_t loop; // count - 1
    int32_t projFreeDot;
    HintMoveFn move;
    HintProjectFn project;
    HintProjectFn dualProject;
    HintRunFn run;
    HintCvtReadFn readCvt;
    HintSingleWidthFn singleWidth;
    HintCvtAddFn addCvt;
    Fixed projectionScaleCache; // 0: not computed since the vectors changed
    uint16_t axisFastPath;      // 0 off, 1 x, 2 y
    uint16_t status;
    const uint8_t* end;
    const uint8_t* start;
    int32_t jumpBudget;
    int32_t instructionBudget;
    int32_t callBudget;
    int32_t mode;
    uint32_t resultFlags;
    uint16_t oversampling;
    uint16_t xFactor, yFactor, largerFactor;
    uint8_t dualFromLine; // the dual vector was set by SDPVTL
    const uint8_t* failedAt;
    const uint8_t* failedStart;
};

// The runs. Each answers the run's status (0 = success).
uint32_t runFontProgram(HintZone* twilight, HintZone* glyph, HintGlobals* globals, HintModeSettings* mode);
uint32_t runCvtProgram(HintZone* twilight, HintZone* glyph, HintGlobals* globals, HintModeSettings* mode);
uint32_t runGlyphProgram(HintZone* twilight, HintZone* glyph, const uint8_t* start, const uint8_t* end,
                         HintGlobals* globals, uint32_t* scanTypeControl, bool* scanChanged,
                         HintModeSettings* mode);
uint32_t runHintProgram(HintZone* twilight, HintZone* glyph, const uint8_t* start, const uint8_t* end,
                        HintGlobals* globals, HintModeSettings* mode);
// The dispatch loop over one range: 0 when run to its end, else the
// context's result flags with 0x2000 or 0x1000 ORed in.
uint32_t runTrueTypeProgram(HintContext* ctx, const uint8_t* start, const uint8_t* end);

// The position after the instruction at `pos` with its inline data, never
// past `end`.
const uint8_t* skipInstruction(const uint8_t* pos, const uint8_t* end);

// The helpers the handlers share with the scaler.
void setSuperRound(HintGraphicsState* state, uint32_t selector, bool diagonal);
F26Dot6 roundDistance(HintContext* ctx, HintRoundState state, F26Dot6 d, F26Dot6 compensation);
HintVector normalizeVector(int32_t x, int32_t y);
void updateProjFreeDot(HintContext* ctx);
Fixed projectionScale(HintContext* ctx);

// Fills the globals' fields from maxp and the CVT count (defaults, budgets,
// undefined functions, a 12 ppem scale); the stack, storage, CVT and
// definition arrays must be set already, the stack with room for
// max(1, maxStackElements) entries.
void initHintGlobals(HintGlobals* globals, const HintMaxp& maxp, uint32_t cvtCount);

// Memory for a font instance's hinting records, sized from maxp and the
// CVT count, from one block of `allocator`. The programs are the caller's
// bytes and must outlive the block. Null (and `err` set) when maxp asks for
// more than the allocator gives.
struct HintInstance {
    FontAllocator* allocator;
    HintGlobals globals;
    HintZone twilight;
    HintZone glyph;
    void* block;
};
HintInstance* createHintInstance(FontAllocator* allocator, int32_t* err, const HintMaxp& maxp,
                                 uint32_t cvtCount, uint32_t glyphPoints, uint32_t glyphContours);
void destroyHintInstance(HintInstance* instance);

// Where an instance's arrays lie in two blocks that a caller provides: the
// font's (storage, control values, definitions and the twilight zone, kept
// from glyph to glyph) and the glyph's (the stack and the glyph zone).
// Offsets are multiples of 8 from each block's start.
struct HintLayout {
    size_t storageAt, cvtAt, functionsAt, instructionDefsAt, twilightAt, fontBytes;
    size_t stackAt, glyphZoneAt, glyphBytes;
};
HintLayout hintLayout(const HintMaxp& maxp, uint32_t cvtCount, uint32_t glyphPoints, uint32_t glyphContours);
// Points the instance's arrays into the two blocks. `fresh`: the blocks are
// new (zeroed), the globals take their defaults and the zones their counts;
// otherwise the blocks were moved with their contents and only the
// pointers follow them.
void layHintInstance(HintInstance* instance, const HintLayout& layout, uint8_t* fontBlock,
                     uint8_t* glyphBlock, const HintMaxp& maxp, uint32_t cvtCount, uint32_t glyphPoints,
                     uint32_t glyphContours, bool fresh);
// Sets the scale (16.16 pixels per em on each axis) and the units per em:
// the axis scalers, ratios, ppem and square-scaling flag.
void setHintScale(HintGlobals* globals, Fixed xScale, Fixed yScale, int32_t unitsPerEm, uint16_t pointSize);

struct TableStream;
// The maxp table of a TrueType font (version 1.0, 32 bytes) into `out`;
// false with `err` set when it is short or of another version.
bool readHintMaxp(TableStream* maxp, int32_t* err, HintMaxp* out);
// The CVT entries of a cvt table (its length / 2).
uint32_t cvtEntryCount(TableStream* cvt, int32_t* err);
// Every CVT entry = the control value scaler of its font-unit value.
void scaleCvt(HintGlobals* globals, TableStream* cvt, int32_t* err);

} // namespace fonts
