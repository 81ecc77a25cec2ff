// What the interpreter's handler files share: the handler type, stack and
// range checks, wrapping arithmetic, the oversampled-mode grid and the
// recognised instruction sequences. Internal to the engine.
#pragma once

#include <cstdint>
#include <cstring>

#include "player/fonts/engine/TrueTypeHinting.h"

namespace fonts::hint {

using Handler = const uint8_t* (*)(HintContext*, const uint8_t* pos, uint8_t opcode);

// Wrapping 32-bit arithmetic: programs are outside input, and overflow is
// theirs to have, never undefined behaviour.
inline int32_t wadd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wsub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wneg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}
inline int32_t trunc32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
inline int32_t iabs(int32_t v) {
    return v < 0 ? wneg(v) : v;
}

inline const uint8_t* fail(HintContext* ctx, uint16_t status) {
    if (ctx->status == 0) ctx->status = status;
    return ctx->end;
}

inline int64_t depth(const HintContext* ctx) {
    return ctx->sp - ctx->globals->stackBase;
}
inline int64_t room(const HintContext* ctx) {
    return ctx->globals->stackEnd - ctx->sp;
}
// True when the stack holds `n` entries; else the status is set.
inline bool need(HintContext* ctx, int64_t n) {
    if (depth(ctx) >= n) return true;
    fail(ctx, HintStackUnderflow);
    return false;
}
inline bool roomFor(HintContext* ctx, int64_t n) {
    if (room(ctx) >= n) return true;
    fail(ctx, HintStackOverflow);
    return false;
}
inline int32_t pop(HintContext* ctx) {
    return *--ctx->sp;
}
inline void push(HintContext* ctx, int32_t v) {
    *ctx->sp++ = v;
}

inline bool validPoint(const HintZone* zone, uint32_t point) {
    return point < zone->pointCount;
}
inline bool checkPoint(HintContext* ctx, const HintZone* zone, int64_t point) {
    if (point >= 0 && point < zone->pointCount) return true;
    fail(ctx, HintBadPoint);
    return false;
}
inline int zoneIndex(const HintContext* ctx, const HintZone* zone) {
    return zone == &ctx->zones[0] ? 0 : 1;
}
inline bool inGlyphProgram(const HintContext* ctx) {
    return ctx->globals->programKind == ProgramGlyph;
}

// The grid unit of the oversampled mode: 4 (1/16 pixel) along a diagonal
// projection or an oversampled axis during glyph programs, else 64.
inline int32_t gridUnit(const HintContext* ctx) {
    if (ctx->mode != 7 || !inGlyphProgram(ctx)) return 64;
    int32_t px = ctx->projection.x, py = ctx->projection.y;
    if (px != 0 && py != 0) return 4;
    if (px != 0) return ctx->xFactor != 1 ? 4 : 64;
    return ctx->yFactor != 1 ? 4 : 64;
}
inline int32_t fineFactor(const HintContext* ctx) {
    return gridUnit(ctx) == 4 ? 16 : 1;
}

// The original distance from point b (zone zb) to point a (zone za) along
// the dual projection: the scaled originals when a twilight zone is
// involved or the scaled-originals flag is set, else the font-unit
// originals scaled.
F26Dot6 originalDistance(HintContext* ctx, HintZone* za, uint32_t a, HintZone* zb, uint32_t b);
inline F26Dot6 currentDistance(HintContext* ctx, HintZone* za, uint32_t a, HintZone* zb, uint32_t b) {
    return ctx->project(ctx, wsub(za->x[a], zb->x[b]), wsub(za->y[a], zb->y[b]));
}

// Axis movers and projections installed by the vector instructions.
void installAxisFunctions(HintContext* ctx, bool xAxis);
void installGeneralFunctions(HintContext* ctx);
void installCvtFunctions(HintContext* ctx, bool stretched);
F26Dot6 projectX(HintContext*, F26Dot6 dx, F26Dot6);

// Rounds with a round state on a grid of g units (64, or 4 for the
// oversampled mode's fine grid).
F26Dot6 roundOnGrid(HintContext* ctx, HintRoundState state, F26Dot6 d, F26Dot6 c, int32_t g);

// Shifts `point` by (dx, dy), touching each axis the freedom vector moves.
void shiftPoint(HintContext* ctx, HintZone* zone, uint32_t point, F26Dot6 dx, F26Dot6 dy, bool touch);
// The displacement along the freedom vector for a distance measured along
// the projection.
void freedomDisplacement(HintContext* ctx, F26Dot6 d, F26Dot6* dx, F26Dot6* dy);

// Raises result flag 0x800 when the projection has a component along an
// axis whose factor is 1.
void raiseAxisPlaced(HintContext* ctx);
// The same for MDRP, MIRP and ALIGNRP: only in glyph programs with rp0 the
// horizontal origin or advance phantom point of zp0.
void raiseAxisPlacedFromPhantom(HintContext* ctx);

// Recognised instruction sequences of the oversampled mode.
enum RecognisedCode : int {
    RecognisedS8,
    RecognisedS12,
    RecognisedS21,
    RecognisedS27,
    RecognisedR22,
    RecognisedR24a,
    RecognisedR24b,
    RecognisedI18,
    RecognisedI17,
    RecognisedM23,
    RecognisedC21,
    RecognisedCount,
};
// The range [start, end) is exactly the sequence.
bool rangeIs(const uint8_t* start, const uint8_t* end, RecognisedCode code);
// The range is at least `minimum` bytes long and begins with the sequence.
bool rangeBegins(const uint8_t* start, const uint8_t* end, RecognisedCode code, int64_t minimum);
const char* recognisedName(RecognisedCode code);

// Handler tables filled by each handler file.
void fillControlHandlers(Handler* table);
void fillGeometryHandlers(Handler* table);

} // namespace fonts::hint
