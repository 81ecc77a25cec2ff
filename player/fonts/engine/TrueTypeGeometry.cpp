// The interpreter's geometric handlers: the projection, freedom and dual
// vectors with the movers and projections they choose, the round states,
// the instructions that move, align, shift and interpolate points, and the
// delta engine. The oversampled mode's finer grid hooks in through
// gridUnit and fineFactor.
#include <utility>

#include "player/fonts/engine/TrueTypeInterpreterParts.h"

namespace fonts {
namespace hint {

// Movers and projections.

namespace {

void moveX(HintContext*, HintZone* z, uint32_t p, F26Dot6 d) {
    z->x[p] = wadd(z->x[p], d);
    z->touch[p] |= 1;
}
void moveY(HintContext*, HintZone* z, uint32_t p, F26Dot6 d) {
    z->y[p] = wadd(z->y[p], d);
    z->touch[p] |= 2;
}

F26Dot6 alongFreedom(int32_t d, int32_t f, int32_t dot) {
    if (dot == 0x4000) return f2dot14Mul(d, f);
    if (f == dot) return d;
    return longMulDiv(d, f, dot);
}

void moveGeneral(HintContext* ctx, HintZone* z, uint32_t p, F26Dot6 d) {
    if (ctx->freedom.x != 0) {
        z->x[p] = wadd(z->x[p], alongFreedom(d, ctx->freedom.x, ctx->projFreeDot));
        z->touch[p] |= 1;
    }
    if (ctx->freedom.y != 0) {
        z->y[p] = wadd(z->y[p], alongFreedom(d, ctx->freedom.y, ctx->projFreeDot));
        z->touch[p] |= 2;
    }
}

F26Dot6 projectY(HintContext*, F26Dot6, F26Dot6 dy) {
    return dy;
}
// The dot product of a distance with a unit vector, rounded once.
F26Dot6 dotProduct(F26Dot6 dx, F26Dot6 dy, const HintVector& v) {
    int64_t sum = static_cast<int64_t>(dx) * v.x + static_cast<int64_t>(dy) * v.y;
    return trunc32((sum + 0x2000) >> 14);
}
F26Dot6 projectGeneral(HintContext* ctx, F26Dot6 dx, F26Dot6 dy) {
    return dotProduct(dx, dy, ctx->projection);
}
F26Dot6 projectDual(HintContext* ctx, F26Dot6 dx, F26Dot6 dy) {
    return dotProduct(dx, dy, ctx->dualProjection);
}

F26Dot6 readCvtPlain(HintContext* ctx, uint32_t i) {
    return i < ctx->globals->cvtCount ? ctx->globals->cvt[i] : 0;
}
F26Dot6 readCvtStretched(HintContext* ctx, uint32_t i) {
    return i < ctx->globals->cvtCount ? fixedMul(ctx->globals->cvt[i], projectionScale(ctx)) : 0;
}
F26Dot6 singleWidthPlain(HintContext* ctx) {
    return ctx->globals->currentState.singleWidthValue;
}
F26Dot6 singleWidthStretched(HintContext* ctx) {
    return fixedMul(ctx->globals->currentState.singleWidthValue, projectionScale(ctx));
}
void addCvtPlain(HintContext* ctx, uint32_t i, F26Dot6 v) {
    ctx->globals->cvt[i] = wadd(ctx->globals->cvt[i], v);
}
void addCvtStretched(HintContext* ctx, uint32_t i, F26Dot6 v) {
    ctx->globals->cvt[i] = wadd(ctx->globals->cvt[i], fixedDiv(v, projectionScale(ctx)));
}

} // namespace

F26Dot6 projectX(HintContext*, F26Dot6 dx, F26Dot6) {
    return dx;
}

void installAxisFunctions(HintContext* ctx, bool xAxis) {
    ctx->move = xAxis ? moveX : moveY;
    ctx->project = ctx->dualProject = xAxis ? projectX : projectY;
}

void installGeneralFunctions(HintContext* ctx) {
    ctx->move = moveGeneral;
    ctx->project = projectGeneral;
    ctx->dualProject = ctx->dualFromLine ? projectDual : projectGeneral;
}

void installCvtFunctions(HintContext* ctx, bool stretched) {
    ctx->readCvt = stretched ? readCvtStretched : readCvtPlain;
    ctx->singleWidth = stretched ? singleWidthStretched : singleWidthPlain;
    ctx->addCvt = stretched ? addCvtStretched : addCvtPlain;
}

F26Dot6 originalDistance(HintContext* ctx, HintZone* za, uint32_t a, HintZone* zb, uint32_t b) {
    HintGlobals* g = ctx->globals;
    if (zoneIndex(ctx, za) == 0 || zoneIndex(ctx, zb) == 0 || g->scaledOriginals)
        return ctx->dualProject(ctx, wsub(za->originalX[a], zb->originalX[b]),
                                wsub(za->originalY[a], zb->originalY[b]));
    int32_t dx = wsub(za->unscaledX[a], zb->unscaledX[b]);
    int32_t dy = wsub(za->unscaledY[a], zb->unscaledY[b]);
    if (g->squareScaling) return scaleAxisValue(g->cvtScaler, ctx->dualProject(ctx, dx, dy));
    return ctx->dualProject(ctx, scaleAxisValue(g->xScaler, dx), scaleAxisValue(g->yScaler, dy));
}

// The dual-projected distance between two points' unscaled originals, in
// font units.
int32_t unitDistance(HintContext* ctx, HintZone* za, uint32_t a, HintZone* zb, uint32_t b) {
    return ctx->dualProject(ctx, wsub(za->unscaledX[a], zb->unscaledX[b]),
                            wsub(za->unscaledY[a], zb->unscaledY[b]));
}

void freedomDisplacement(HintContext* ctx, F26Dot6 d, F26Dot6* dx, F26Dot6* dy) {
    *dx = ctx->freedom.x ? alongFreedom(d, ctx->freedom.x, ctx->projFreeDot) : 0;
    *dy = ctx->freedom.y ? alongFreedom(d, ctx->freedom.y, ctx->projFreeDot) : 0;
}

void shiftPoint(HintContext* ctx, HintZone* z, uint32_t p, F26Dot6 dx, F26Dot6 dy, bool touch) {
    if (ctx->freedom.x != 0) {
        z->x[p] = wadd(z->x[p], dx);
        if (touch) z->touch[p] |= 1;
    }
    if (ctx->freedom.y != 0) {
        z->y[p] = wadd(z->y[p], dy);
        if (touch) z->touch[p] |= 2;
    }
}

namespace {

bool alongWholePixelAxis(const HintContext* ctx) {
    return (ctx->projection.x != 0 && ctx->xFactor == 1) || (ctx->projection.y != 0 && ctx->yFactor == 1);
}

} // namespace

void raiseAxisPlaced(HintContext* ctx) {
    if (alongWholePixelAxis(ctx)) ctx->resultFlags |= HintFlagAxisPlaced;
}

void raiseAxisPlacedFromPhantom(HintContext* ctx) {
    if (!inGlyphProgram(ctx) || !alongWholePixelAxis(ctx)) return;
    const HintZone* z = ctx->zp0;
    if (z->contourCount < 0 || z->contourCount > ctx->globals->maxp.maxContours) return;
    int64_t lastEnd = z->contourCount > 0 ? z->contourEnds[z->contourCount - 1] : -1;
    if (ctx->rp0 == lastEnd + 1 || ctx->rp0 == lastEnd + 2) ctx->resultFlags |= HintFlagAxisPlaced;
}

} // namespace hint

using namespace hint;

// Vectors.

HintVector normalizeVector(int32_t x, int32_t y) {
    if (x == 0 && y == 0) return HintVector{0x4000, 0};
    int64_t a = x, b = y;
    int32_t length;
    if (a >= -32767 && a <= 32766 && b >= -32767 && b <= 32766) {
        int64_t sum = a * a + b * b;
        int shift = 15;
        while (sum < (int64_t(1) << 29)) {
            sum *= 4;
            ++shift;
        }
        length = fracSqrt(static_cast<Frac>(sum));
        a <<= shift;
        b <<= shift;
    } else {
        const int64_t limit = int64_t(1) << 29;
        while ((a > limit || a < -limit || b > limit || b < -limit)) {
            a /= 2;
            b /= 2;
        }
        while (a * 2 <= limit && a * 2 >= -limit && b * 2 <= limit && b * 2 >= -limit && (a || b)) {
            a *= 2;
            b *= 2;
        }
        Frac sum = fracMul(static_cast<Frac>(a), static_cast<Frac>(a)) +
                   fracMul(static_cast<Frac>(b), static_cast<Frac>(b));
        length = fracSqrt(sum);
    }
    if (length <= 0) return HintVector{0x4000, 0};
    auto unit = [&](int64_t c) {
        int64_t q = fracDiv(static_cast<Frac>(c), length);
        return static_cast<int16_t>((q + 0x8000) >> 16);
    };
    return HintVector{unit(a), unit(b)};
}

void updateProjFreeDot(HintContext* ctx) {
    int64_t dot = (static_cast<int64_t>(ctx->projection.x) * ctx->freedom.x +
                   static_cast<int64_t>(ctx->projection.y) * ctx->freedom.y + 0x2000) >>
                  14;
    if (dot > -0x400 && dot < 0x400) dot = dot < 0 ? -0x4000 : 0x4000;
    ctx->projFreeDot = static_cast<int32_t>(dot);
    ctx->projectionScaleCache = 0;
}

Fixed projectionScale(HintContext* ctx) {
    if (ctx->projectionScaleCache != 0) return ctx->projectionScaleCache;
    HintGlobals* g = ctx->globals;
    Fixed scale;
    if (ctx->projection.y == 0) {
        scale = g->xRatio;
    } else if (ctx->projection.x == 0) {
        scale = g->yRatio;
    } else {
        int64_t px = static_cast<int64_t>(ctx->projection.x) * g->xRatio; // 30 fraction bits
        int64_t py = static_cast<int64_t>(ctx->projection.y) * g->yRatio;
        uint64_t sum =
            static_cast<uint64_t>((px >> 8) * (px >> 8) + (py >> 8) * (py >> 8)); // 44 fraction bits
        int32_t root =
            wideSqrt(static_cast<uint32_t>(sum), static_cast<int32_t>(sum >> 32)); // 22 fraction bits
        scale = root >> 6;
        if (scale > kFixedOne) scale = kFixedOne;
    }
    if (scale <= 0) scale = kFixedOne;
    ctx->projectionScaleCache = scale;
    return scale;
}

// Rounding.

void setSuperRound(HintGraphicsState* s, uint32_t selector, bool diagonal) {
    static const int32_t periods[4] = {32, 64, 128, 999};
    static const int32_t periods45[4] = {5795, 11591, 23182, 999};
    static const int32_t periods45Pixels[4] = {23, 45, 91, 4};
    uint32_t pick = (selector >> 6) & 3;
    int32_t period = diagonal ? periods45Pixels[pick] : periods[pick];
    int32_t phase = 0;
    switch ((selector >> 4) & 3) {
    case 1:
        phase = (period + 2) >> 2;
        break;
    case 2:
        phase = (period + 1) >> 1;
        break;
    case 3:
        phase = (3 * period + 2) >> 2;
        break;
    default:
        break;
    }
    uint32_t t = selector & 15;
    int32_t threshold = t == 0 ? period - 1 : (period * (static_cast<int32_t>(t) - 4) + 4) >> 3;
    s->superPeriod = static_cast<uint16_t>(period);
    s->superNegPeriod = -period;
    s->super45Period = static_cast<int16_t>(periods45[pick]);
    s->superPhase = static_cast<int16_t>(phase);
    s->superThreshold = static_cast<int16_t>(threshold);
}

namespace hint {
namespace {

int64_t floorTo(int64_t v, int64_t g) {
    int64_t q = v / g;
    if (v % g != 0 && v < 0) --q;
    return q * g;
}

int64_t roundPlain(HintRoundState state, int64_t d, int64_t c, int64_t g) {
    bool negative = d < 0;
    int64_t m = negative ? -d : d;
    int64_t r;
    switch (state) {
    case RoundToGrid:
        r = floorTo(m + c + g / 2, g);
        break;
    case RoundToHalfGrid:
        r = floorTo(m + c, g) + g / 2;
        break;
    case RoundToDoubleGrid:
        r = floorTo(m + c + g / 4, g / 2);
        break;
    case RoundUpToGrid:
        r = floorTo(m + c + g - 1, g);
        break;
    case RoundDownToGrid:
        r = floorTo(m + c, g);
        break;
    default:
        r = m + c;
        break;
    }
    if (d != 0 && r < 0) r = state == RoundToHalfGrid ? g / 2 : 0;
    return negative ? -r : r;
}

int64_t roundSuper(const HintGraphicsState& s, int64_t d, int64_t c, int64_t f) {
    bool negative = d < 0;
    int64_t m = (negative ? -d : d);
    int64_t v = (m + c) * f + s.superThreshold - s.superPhase;
    int64_t r =
        s.superPhase + static_cast<int64_t>(static_cast<uint64_t>(v) &
                                            static_cast<uint64_t>(static_cast<int64_t>(s.superNegPeriod)));
    if (d != 0 && r < 0) r = s.superPhase;
    r /= f;
    return negative ? -r : r;
}

int64_t roundSuper45(const HintGraphicsState& s, int64_t d, int64_t c, int64_t f) {
    bool negative = d < 0;
    int64_t m = (negative ? -d : d);
    int16_t v = static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint64_t>((m + c) * f + s.superThreshold - s.superPhase)));
    int32_t q = f2dot14Ratio(v, s.super45Period) & ~63;
    int64_t r = static_cast<int64_t>(f2dot14Mul(q, s.super45Period)) + s.superPhase;
    if (d != 0 && r < 0) r = s.superPhase;
    r /= f;
    return negative ? -r : r;
}

} // namespace

F26Dot6 roundOnGrid(HintContext* ctx, HintRoundState state, F26Dot6 d, F26Dot6 c, int32_t g) {
    const HintGraphicsState& s = ctx->globals->currentState;
    int64_t f = g == 4 ? 16 : 1;
    if (state == RoundSuper) return trunc32(roundSuper(s, d, c, f));
    if (state == RoundSuper45) return trunc32(roundSuper45(s, d, c, f));
    return trunc32(roundPlain(state, d, c, g));
}

} // namespace hint

F26Dot6 roundDistance(HintContext* ctx, HintRoundState state, F26Dot6 d, F26Dot6 c) {
    return roundOnGrid(ctx, state, d, c, gridUnit(ctx));
}

namespace hint {
namespace {

// No rounding: the compensation away from zero; a sign change gives 0.
F26Dot6 roundNone(F26Dot6 d, F26Dot6 c) {
    int64_t r = d >= 0 ? static_cast<int64_t>(d) + c : static_cast<int64_t>(d) - c;
    if (d != 0 && (r < 0) != (d < 0)) r = 0;
    return trunc32(r);
}

F26Dot6 currentRound(HintContext* ctx, F26Dot6 d, int type) {
    return roundDistance(ctx, ctx->globals->currentState.roundState, d,
                         ctx->globals->engineCompensation[type & 3]);
}

// The vector instructions.

void axisVectors(HintContext* ctx, bool xAxis, bool projection, bool freedom) {
    HintVector axis = xAxis ? HintVector{0x4000, 0} : HintVector{0, 0x4000};
    if (projection) ctx->projection = axis;
    if (freedom) ctx->freedom = axis;
}

const uint8_t* opSvtca(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    bool x = op & 1;
    axisVectors(ctx, x, true, true);
    ctx->projFreeDot = 0x4000;
    ctx->dualFromLine = 0;
    installAxisFunctions(ctx, x);
    ctx->projectionScaleCache = 0;
    if (ctx->axisFastPath) ctx->axisFastPath = x ? 1 : 2;
    return pos;
}

int32_t dotFromComponent(int32_t c) {
    if (c > -0x400 && c < 0x400) return c < 0 ? -0x4000 : 0x4000;
    return c;
}

const uint8_t* opSpvtca(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    bool x = op & 1;
    axisVectors(ctx, x, true, false);
    ctx->dualFromLine = 0;
    ctx->projFreeDot = dotFromComponent(x ? ctx->freedom.x : ctx->freedom.y);
    ctx->move = moveGeneral;
    ctx->project = ctx->dualProject = x ? projectX : projectY;
    ctx->projectionScaleCache = 0;
    ctx->axisFastPath = 0;
    return pos;
}

const uint8_t* opSfvtca(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    bool x = op & 1;
    axisVectors(ctx, x, false, true);
    ctx->projFreeDot = dotFromComponent(x ? ctx->projection.x : ctx->projection.y);
    ctx->move = moveGeneral;
    ctx->projectionScaleCache = 0;
    ctx->axisFastPath = 0;
    return pos;
}

void vectorsChanged(HintContext* ctx) {
    updateProjFreeDot(ctx);
    installGeneralFunctions(ctx);
    ctx->axisFastPath = 0;
}

// The line from the top point (zp2) to the one below it (zp1).
bool linePoints(HintContext* ctx, uint32_t* top, uint32_t* below) {
    if (!need(ctx, 2)) return false;
    int64_t a = ctx->sp[-1], b = ctx->sp[-2];
    if (!checkPoint(ctx, ctx->zp2, a) || !checkPoint(ctx, ctx->zp1, b)) return false;
    ctx->sp -= 2;
    *top = static_cast<uint32_t>(a);
    *below = static_cast<uint32_t>(b);
    return true;
}

HintVector lineVector(int32_t dx, int32_t dy, bool rotate) {
    HintVector v = normalizeVector(dx, dy);
    if (rotate) v = HintVector{static_cast<int16_t>(-v.y), v.x};
    return v;
}

const uint8_t* opSpvtl(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    uint32_t a, b;
    if (!linePoints(ctx, &a, &b)) return ctx->end;
    HintVector v =
        lineVector(wsub(ctx->zp1->x[b], ctx->zp2->x[a]), wsub(ctx->zp1->y[b], ctx->zp2->y[a]), op & 1);
    if (op == 0x06 || op == 0x07) {
        ctx->projection = ctx->dualProjection = v;
        ctx->dualFromLine = 0;
    } else if (op == 0x08 || op == 0x09) {
        ctx->freedom = v;
    } else { // SDPVTL
        ctx->projection = v;
        ctx->dualProjection = lineVector(wsub(ctx->zp1->originalX[b], ctx->zp2->originalX[a]),
                                         wsub(ctx->zp1->originalY[b], ctx->zp2->originalY[a]), op & 1);
        ctx->dualFromLine = 1;
    }
    vectorsChanged(ctx);
    return pos;
}

const uint8_t* opSetVectorFromStack(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 2)) return ctx->end;
    int16_t y = static_cast<int16_t>(pop(ctx));
    int16_t x = static_cast<int16_t>(pop(ctx));
    if (op == 0x0A) {
        ctx->projection = ctx->dualProjection = HintVector{x, y};
        ctx->dualFromLine = 0;
    } else {
        ctx->freedom = HintVector{x, y};
    }
    vectorsChanged(ctx);
    return pos;
}

const uint8_t* opGetVector(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!roomFor(ctx, 2)) return ctx->end;
    HintVector v = op == 0x0C ? ctx->projection : ctx->freedom;
    push(ctx, v.x);
    push(ctx, v.y);
    return pos;
}

const uint8_t* opSfvtpv(HintContext* ctx, const uint8_t* pos, uint8_t) {
    ctx->freedom = ctx->projection;
    installGeneralFunctions(ctx);
    ctx->projFreeDot = 0x4000;
    ctx->projectionScaleCache = 0;
    ctx->axisFastPath = 0;
    return pos;
}

// Round states.

const uint8_t* opRoundState(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    HintRoundState s = RoundToGrid;
    switch (op) {
    case 0x19:
        s = RoundToHalfGrid;
        break;
    case 0x3D:
        s = RoundToDoubleGrid;
        break;
    case 0x7A:
        s = RoundOff;
        break;
    case 0x7C:
        s = RoundUpToGrid;
        break;
    case 0x7D:
        s = RoundDownToGrid;
        break;
    default:
        break;
    }
    ctx->globals->currentState.roundState = s;
    if (s != RoundToGrid) ctx->axisFastPath = 0;
    return pos;
}

const uint8_t* opSround(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    HintGraphicsState& s = ctx->globals->currentState;
    setSuperRound(&s, static_cast<uint32_t>(pop(ctx)), op == 0x77);
    s.roundState = op == 0x77 ? RoundSuper45 : RoundSuper;
    ctx->axisFastPath = 0;
    return pos;
}

// Point movement.

const uint8_t* opMdap(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    int64_t p = ctx->sp[-1];
    HintZone* z = ctx->zp0;
    if (!checkPoint(ctx, z, p)) return ctx->end;
    pop(ctx);
    uint32_t point = static_cast<uint32_t>(p);
    F26Dot6 distance = 0;
    if (op & 1) {
        F26Dot6 d = ctx->project(ctx, z->x[point], z->y[point]);
        distance = wsub(currentRound(ctx, d, 0), d);
    }
    ctx->move(ctx, z, point, distance);
    ctx->rp0 = ctx->rp1 = point;
    raiseAxisPlaced(ctx);
    return pos;
}

bool cutInExceeded(HintContext* ctx, F26Dot6 a, F26Dot6 b) {
    int64_t diff = static_cast<int64_t>(a) - b;
    if (diff < 0) diff = -diff;
    return diff * fineFactor(ctx) > ctx->globals->currentState.controlValueCutIn;
}

const uint8_t* opMiap(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 2)) return ctx->end;
    int64_t index = ctx->sp[-1], p = ctx->sp[-2];
    HintZone* z = ctx->zp0;
    if (index < 0 || index >= ctx->globals->cvtCount) return fail(ctx, HintBadCvt);
    if (!checkPoint(ctx, z, p)) return ctx->end;
    ctx->sp -= 2;
    uint32_t point = static_cast<uint32_t>(p);
    F26Dot6 distance = ctx->readCvt(ctx, static_cast<uint32_t>(index));
    if (zoneIndex(ctx, z) == 0) {
        z->originalX[point] = z->x[point] = f2dot14Mul(distance, ctx->projection.x);
        z->originalY[point] = z->y[point] = f2dot14Mul(distance, ctx->projection.y);
    }
    F26Dot6 now = ctx->project(ctx, z->x[point], z->y[point]);
    if (op & 1) {
        if (cutInExceeded(ctx, distance, now)) distance = now;
        distance = currentRound(ctx, distance, 0);
    }
    ctx->move(ctx, z, point, wsub(distance, now));
    ctx->rp0 = ctx->rp1 = point;
    raiseAxisPlaced(ctx);
    return pos;
}

F26Dot6 singleWidthTest(HintContext* ctx, F26Dot6 d) {
    const HintGraphicsState& s = ctx->globals->currentState;
    if (s.singleWidthCutIn == 0) return d;
    F26Dot6 width = ctx->singleWidth(ctx);
    int64_t diff = static_cast<int64_t>(d >= 0 ? d : -static_cast<int64_t>(d)) - width;
    if (diff < 0) diff = -diff;
    if (diff < s.singleWidthCutIn) return d >= 0 ? width : wneg(width);
    return d;
}

F26Dot6 keepMinimum(HintContext* ctx, F26Dot6 original, F26Dot6 d) {
    int64_t minimum = ctx->globals->currentState.minimumDistance / fineFactor(ctx);
    if (original >= 0) {
        if (d < minimum) d = trunc32(minimum);
    } else if (d > -minimum) {
        d = trunc32(-minimum);
    }
    return d;
}

void afterRelative(HintContext* ctx, uint32_t point, uint8_t op) {
    ctx->rp1 = ctx->rp0;
    ctx->rp2 = point;
    if (op & 0x10) ctx->rp0 = point;
}

const uint8_t* opMdrp(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    int64_t p = ctx->sp[-1];
    if (!checkPoint(ctx, ctx->zp1, p) || !checkPoint(ctx, ctx->zp0, ctx->rp0)) return ctx->end;
    pop(ctx);
    uint32_t point = static_cast<uint32_t>(p);
    raiseAxisPlacedFromPhantom(ctx);
    F26Dot6 original = originalDistance(ctx, ctx->zp1, point, ctx->zp0, ctx->rp0);
    original = singleWidthTest(ctx, original);
    F26Dot6 d = op & 0x04 ? currentRound(ctx, original, op)
                          : roundNone(original, ctx->globals->engineCompensation[op & 3]);
    if (op & 0x08) d = keepMinimum(ctx, original, d);
    F26Dot6 now = currentDistance(ctx, ctx->zp1, point, ctx->zp0, ctx->rp0);
    ctx->move(ctx, ctx->zp1, point, wsub(d, now));
    afterRelative(ctx, point, op);
    return pos;
}

// MIRP along one axis with both vectors on it: no vector arithmetic, the
// CVT read directly, round to grid without compensation.
void mirpAxis(HintContext* ctx, uint32_t point, uint32_t index, uint8_t op) {
    bool x = ctx->axisFastPath == 1;
    HintZone* z1 = ctx->zp1;
    HintZone* z0 = ctx->zp0;
    uint32_t r = ctx->rp0;
    F26Dot6* cur1 = x ? z1->x : z1->y;
    F26Dot6* cur0 = x ? z0->x : z0->y;
    F26Dot6* org1 = x ? z1->originalX : z1->originalY;
    F26Dot6* org0 = x ? z0->originalX : z0->originalY;
    F26Dot6 cvt = index < ctx->globals->cvtCount ? ctx->globals->cvt[index] : 0;
    if (zoneIndex(ctx, z1) == 0) {
        F26Dot6* otherOrg = x ? z1->originalY : z1->originalX;
        F26Dot6* otherCur = x ? z1->y : z1->x;
        F26Dot6* otherOrg0 = x ? z0->originalY : z0->originalX;
        org1[point] = wadd(org0[r], cvt);
        otherOrg[point] = otherOrg0[r];
        cur1[point] = org1[point];
        otherCur[point] = otherOrg[point];
    }
    F26Dot6 original = wsub(org1[point], org0[r]);
    F26Dot6 now = wsub(cur1[point], cur0[r]);
    const HintGraphicsState& s = ctx->globals->currentState;
    if (s.autoFlip && (original ^ cvt) < 0) cvt = wneg(cvt);
    F26Dot6 d;
    if (op & 0x04) {
        if (cutInExceeded(ctx, cvt, original)) cvt = original;
        d = roundOnGrid(ctx, RoundToGrid, cvt, 0, gridUnit(ctx));
    } else {
        if (fineFactor(ctx) == 16 && !(op == 0xE0 && rangeIs(ctx->start, ctx->end, RecognisedM23)) &&
            cutInExceeded(ctx, cvt, original))
            cvt = original;
        d = cvt;
    }
    if (op & 0x08) d = keepMinimum(ctx, original, d);
    cur1[point] = wadd(cur1[point], wsub(d, now));
    z1->touch[point] |= x ? 1 : 2;
}

const uint8_t* opMirp(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 2)) return ctx->end;
    int64_t index = ctx->sp[-1], p = ctx->sp[-2];
    if (index < 0 || index >= ctx->globals->cvtCount) return fail(ctx, HintBadCvt);
    if (!checkPoint(ctx, ctx->zp1, p) || !checkPoint(ctx, ctx->zp0, ctx->rp0)) return ctx->end;
    ctx->sp -= 2;
    uint32_t point = static_cast<uint32_t>(p);
    raiseAxisPlacedFromPhantom(ctx);
    // A known font's MIRP that must not move at small sizes.
    if (op == 0xE4 && ctx->globals->ppem <= 10 && ctx->end - ctx->start == 231 &&
        pos - 1 - ctx->start == 177) {
        afterRelative(ctx, point, op);
        return ctx->start + 178;
    }
    if (ctx->axisFastPath) {
        mirpAxis(ctx, point, static_cast<uint32_t>(index), op);
        afterRelative(ctx, point, op);
        return pos;
    }
    HintZone* z1 = ctx->zp1;
    HintZone* z0 = ctx->zp0;
    uint32_t r = ctx->rp0;
    F26Dot6 cvt = ctx->readCvt(ctx, static_cast<uint32_t>(index));
    if (zoneIndex(ctx, z1) == 0) {
        z1->originalX[point] = wadd(z0->originalX[r], f2dot14Mul(cvt, ctx->projection.x));
        z1->originalY[point] = wadd(z0->originalY[r], f2dot14Mul(cvt, ctx->projection.y));
        z1->x[point] = z1->originalX[point];
        z1->y[point] = z1->originalY[point];
    }
    F26Dot6 original = ctx->dualProject(ctx, wsub(z1->originalX[point], z0->originalX[r]),
                                        wsub(z1->originalY[point], z0->originalY[r]));
    F26Dot6 now = currentDistance(ctx, z1, point, z0, r);
    cvt = singleWidthTest(ctx, cvt);
    const HintGraphicsState& s = ctx->globals->currentState;
    if (s.autoFlip && (original ^ cvt) < 0) cvt = wneg(cvt);
    F26Dot6 d;
    if (op & 0x04) {
        if (cutInExceeded(ctx, cvt, original)) cvt = original;
        d = currentRound(ctx, cvt, op);
    } else {
        if (fineFactor(ctx) == 16 && !(op == 0xE0 && rangeIs(ctx->start, ctx->end, RecognisedM23)) &&
            cutInExceeded(ctx, cvt, original))
            cvt = original;
        d = roundNone(cvt, ctx->globals->engineCompensation[op & 3]);
    }
    if (op & 0x08) d = keepMinimum(ctx, original, d);
    ctx->move(ctx, z1, point, wsub(d, now));
    afterRelative(ctx, point, op);
    return pos;
}

const uint8_t* opMsirp(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 2)) return ctx->end;
    int32_t distance = ctx->sp[-1];
    int64_t p = ctx->sp[-2];
    if (!checkPoint(ctx, ctx->zp1, p) || !checkPoint(ctx, ctx->zp0, ctx->rp0)) return ctx->end;
    ctx->sp -= 2;
    uint32_t point = static_cast<uint32_t>(p);
    HintZone* z1 = ctx->zp1;
    if (zoneIndex(ctx, z1) == 0) {
        z1->originalX[point] = ctx->zp0->originalX[ctx->rp0];
        z1->originalY[point] = ctx->zp0->originalY[ctx->rp0];
        z1->x[point] = z1->originalX[point];
        z1->y[point] = z1->originalY[point];
    }
    F26Dot6 now = currentDistance(ctx, z1, point, ctx->zp0, ctx->rp0);
    ctx->move(ctx, z1, point, wsub(distance, now));
    ctx->rp1 = ctx->rp0;
    ctx->rp2 = point;
    if (op & 1) ctx->rp0 = point;
    return pos;
}

// Loop instructions: the stack holds loop + 1 point numbers (plus
// `extra` values above them); answers the count, or -1 on underflow.
int64_t loopCount(HintContext* ctx, int64_t extra) {
    int64_t count = static_cast<int64_t>(ctx->loop) + 1;
    if (count < 0) count = 0;
    if (!need(ctx, count + extra)) return -1;
    return count;
}

void resetLoop(HintContext* ctx) {
    ctx->loop = 0;
}

const uint8_t* opAlignrp(HintContext* ctx, const uint8_t* pos, uint8_t) {
    int64_t count = loopCount(ctx, 0);
    if (count < 0) return ctx->end;
    if (count > 0 && !checkPoint(ctx, ctx->zp0, ctx->rp0)) return ctx->end;
    if (count > 0) raiseAxisPlacedFromPhantom(ctx);
    for (int64_t i = 0; i < count; ++i) {
        int64_t p = pop(ctx);
        if (!checkPoint(ctx, ctx->zp1, p)) return ctx->end;
        uint32_t point = static_cast<uint32_t>(p);
        F26Dot6 d = currentDistance(ctx, ctx->zp1, point, ctx->zp0, ctx->rp0);
        ctx->move(ctx, ctx->zp1, point, wneg(d));
    }
    resetLoop(ctx);
    return pos;
}

const uint8_t* opAlignpts(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 2)) return ctx->end;
    int64_t second = ctx->sp[-1], first = ctx->sp[-2];
    if (!checkPoint(ctx, ctx->zp1, first) || !checkPoint(ctx, ctx->zp0, second)) return ctx->end;
    ctx->sp -= 2;
    uint32_t p1 = static_cast<uint32_t>(first), p2 = static_cast<uint32_t>(second);
    F26Dot6 d = currentDistance(ctx, ctx->zp0, p2, ctx->zp1, p1);
    F26Dot6 half = d >> 1;
    ctx->move(ctx, ctx->zp1, p1, half);
    ctx->move(ctx, ctx->zp0, p2, wneg(wsub(d, half)));
    return pos;
}

const uint8_t* opIp(HintContext* ctx, const uint8_t* pos, uint8_t) {
    int64_t count = loopCount(ctx, 0);
    if (count < 0) return ctx->end;
    if (count > 0 && (!checkPoint(ctx, ctx->zp0, ctx->rp1) || !checkPoint(ctx, ctx->zp1, ctx->rp2)))
        return ctx->end;
    // Under square scaling, distances of the glyph's unscaled originals
    // keep their ratio exactly in font units, so the ratio is taken there,
    // without the rounding of scaling each distance first.
    HintGlobals* g = ctx->globals;
    const bool inUnits = g->squareScaling && !g->scaledOriginals && zoneIndex(ctx, ctx->zp0) != 0 &&
                         zoneIndex(ctx, ctx->zp1) != 0 && zoneIndex(ctx, ctx->zp2) != 0;
    F26Dot6 oldRange = 0, curRange = 0;
    int32_t unitRange = 0;
    if (count > 0) {
        oldRange = originalDistance(ctx, ctx->zp1, ctx->rp2, ctx->zp0, ctx->rp1);
        curRange = currentDistance(ctx, ctx->zp1, ctx->rp2, ctx->zp0, ctx->rp1);
        if (inUnits) unitRange = unitDistance(ctx, ctx->zp1, ctx->rp2, ctx->zp0, ctx->rp1);
    }
    for (int64_t i = 0; i < count; ++i) {
        int64_t p = pop(ctx);
        if (!checkPoint(ctx, ctx->zp2, p)) return ctx->end;
        uint32_t point = static_cast<uint32_t>(p);
        F26Dot6 org = originalDistance(ctx, ctx->zp2, point, ctx->zp0, ctx->rp1);
        F26Dot6 cur = currentDistance(ctx, ctx->zp2, point, ctx->zp0, ctx->rp1);
        F26Dot6 wanted = 0;
        if (inUnits && unitRange != 0)
            wanted = longMulDiv(unitDistance(ctx, ctx->zp2, point, ctx->zp0, ctx->rp1), curRange, unitRange);
        else if (org != 0)
            wanted = oldRange != 0 ? longMulDiv(org, curRange, oldRange) : org;
        ctx->move(ctx, ctx->zp2, point, wsub(wanted, cur));
    }
    resetLoop(ctx);
    return pos;
}

// The reference point of SHP, SHC and SHZ: rp2 of zp1 (a = 0) or rp1 of zp0.
bool shiftReference(HintContext* ctx, uint8_t op, HintZone** zone, uint32_t* ref) {
    *zone = op & 1 ? ctx->zp0 : ctx->zp1;
    *ref = op & 1 ? ctx->rp1 : ctx->rp2;
    return checkPoint(ctx, *zone, *ref);
}

void shiftDisplacement(HintContext* ctx, HintZone* zone, uint32_t ref, F26Dot6* dx, F26Dot6* dy) {
    F26Dot6 d =
        ctx->project(ctx, wsub(zone->x[ref], zone->originalX[ref]), wsub(zone->y[ref], zone->originalY[ref]));
    freedomDisplacement(ctx, d, dx, dy);
}

const uint8_t* opShp(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    int64_t count = loopCount(ctx, 0);
    if (count < 0) return ctx->end;
    HintZone* zone;
    uint32_t ref;
    if (count > 0 && !shiftReference(ctx, op, &zone, &ref)) return ctx->end;
    F26Dot6 dx = 0, dy = 0;
    if (count > 0) shiftDisplacement(ctx, zone, ref, &dx, &dy);
    for (int64_t i = 0; i < count; ++i) {
        int64_t p = pop(ctx);
        if (!checkPoint(ctx, ctx->zp2, p)) return ctx->end;
        shiftPoint(ctx, ctx->zp2, static_cast<uint32_t>(p), dx, dy, true);
    }
    resetLoop(ctx);
    return pos;
}

bool shiftAllowed(HintContext* ctx, const HintZone* zone) {
    if (inGlyphProgram(ctx)) return true;
    if (ctx->globals->programKind == ProgramControlValue && zoneIndex(ctx, zone) == 0) return true;
    fail(ctx, HintKindNotAllowed);
    return false;
}

const uint8_t* opShc(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    HintZone* z = ctx->zp2;
    if (!shiftAllowed(ctx, z)) return ctx->end;
    int64_t contour = ctx->sp[-1];
    if (contour < 0 || contour >= z->contourCount) return fail(ctx, HintBadContour);
    HintZone* zone;
    uint32_t ref;
    if (!shiftReference(ctx, op, &zone, &ref)) return ctx->end;
    pop(ctx);
    F26Dot6 dx, dy;
    shiftDisplacement(ctx, zone, ref, &dx, &dy);
    uint32_t first = z->contourStarts[contour], last = z->contourEnds[contour];
    for (uint32_t p = first; p <= last && p < z->pointCount; ++p)
        if (zone != z || p != ref) shiftPoint(ctx, z, p, dx, dy, true);
    return pos;
}

const uint8_t* opShz(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    int32_t e = ctx->sp[-1];
    if (e != 0 && e != 1) return fail(ctx, HintBadZone);
    HintZone* z = &ctx->zones[e];
    if (!shiftAllowed(ctx, z)) return ctx->end;
    HintZone* zone;
    uint32_t ref;
    if (!shiftReference(ctx, op, &zone, &ref)) return ctx->end;
    pop(ctx);
    F26Dot6 dx, dy;
    shiftDisplacement(ctx, zone, ref, &dx, &dy);
    uint32_t points = 0;
    if (e == 0)
        points = z->pointCount;
    else if (z->contourCount > 0)
        points = z->contourEnds[z->contourCount - 1] + 1u;
    if (points > z->pointCount) points = z->pointCount;
    for (uint32_t p = 0; p < points; ++p)
        if (zone != z || p != ref) shiftPoint(ctx, z, p, dx, dy, false);
    return pos;
}

const uint8_t* opShpix(HintContext* ctx, const uint8_t* pos, uint8_t) {
    int64_t count = loopCount(ctx, 1);
    if (count < 0) return ctx->end;
    int32_t amount = pop(ctx);
    HintGlobals* g = ctx->globals;
    F26Dot6 dx = fixedMul(f2dot14Mul(amount, ctx->freedom.x), g->xRatio);
    F26Dot6 dy = fixedMul(f2dot14Mul(amount, ctx->freedom.y), g->yRatio);
    if (ctx->mode == 7 && inGlyphProgram(ctx)) {
        if (rangeIs(ctx->start, ctx->end, RecognisedS8) || rangeIs(ctx->start, ctx->end, RecognisedS21) ||
            rangeIs(ctx->start, ctx->end, RecognisedS27)) {
            dx = dy = 0;
        } else if (rangeIs(ctx->start, ctx->end, RecognisedS12)) {
            dx = 0;
            if (dy < -64 || dy > 64) dy = 0;
        }
    }
    for (int64_t i = 0; i < count; ++i) {
        int64_t p = pop(ctx);
        if (!checkPoint(ctx, ctx->zp2, p)) return ctx->end;
        shiftPoint(ctx, ctx->zp2, static_cast<uint32_t>(p), dx, dy, true);
    }
    resetLoop(ctx);
    return pos;
}

const uint8_t* opIsect(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 5)) return ctx->end;
    int64_t b1 = ctx->sp[-1], b0 = ctx->sp[-2], a1 = ctx->sp[-3], a0 = ctx->sp[-4], p = ctx->sp[-5];
    HintZone *za = ctx->zp1, *zb = ctx->zp0, *zp = ctx->zp2;
    if (!checkPoint(ctx, zb, b1) || !checkPoint(ctx, zb, b0) || !checkPoint(ctx, za, a1) ||
        !checkPoint(ctx, za, a0) || !checkPoint(ctx, zp, p))
        return ctx->end;
    ctx->sp -= 5;
    int64_t ax0 = za->x[a0], ay0 = za->y[a0], ax1 = za->x[a1], ay1 = za->y[a1];
    int64_t bx0 = zb->x[b0], by0 = zb->y[b0], bx1 = zb->x[b1], by1 = zb->y[b1];
    int64_t dax = ax1 - ax0, day = ay1 - ay0, dbx = bx1 - bx0, dby = by1 - by0;
    int64_t x, y;
    if (day == 0 && dbx == 0 && dax != 0 && dby != 0) {
        x = bx0;
        y = ay0;
    } else if (dax == 0 && dby == 0 && day != 0 && dbx != 0) {
        x = ax0;
        y = by0;
    } else {
        __int128 discriminant = static_cast<__int128>(dax) * dby - static_cast<__int128>(day) * dbx;
        if (discriminant == 0) {
            x = (ax0 + ax1 + bx0 + bx1) / 4;
            y = (ay0 + ay1 + by0 + by1) / 4;
        } else {
            // The crossing's offset from the first line's start, to the
            // nearest unit (halves away from zero).
            __int128 t = static_cast<__int128>(bx0 - ax0) * dby - static_cast<__int128>(by0 - ay0) * dbx;
            if (discriminant < 0) {
                discriminant = -discriminant;
                t = -t;
            }
            auto nearestQuotient = [discriminant](__int128 n) {
                return n >= 0 ? (n + discriminant / 2) / discriminant
                              : -((discriminant / 2 - n) / discriminant);
            };
            x = static_cast<int64_t>(static_cast<uint64_t>(ax0 + nearestQuotient(t * dax)));
            y = static_cast<int64_t>(static_cast<uint64_t>(ay0 + nearestQuotient(t * day)));
        }
    }
    zp->x[p] = trunc32(x);
    zp->y[p] = trunc32(y);
    zp->touch[p] |= 3;
    return pos;
}

const uint8_t* opUtp(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 1)) return ctx->end;
    int64_t p = ctx->sp[-1];
    if (!checkPoint(ctx, ctx->zp0, p)) return ctx->end;
    pop(ctx);
    if (ctx->freedom.x != 0) ctx->zp0->touch[p] &= 0xFE;
    if (ctx->freedom.y != 0) ctx->zp0->touch[p] &= 0xFD;
    return pos;
}

const uint8_t* opFlippt(HintContext* ctx, const uint8_t* pos, uint8_t) {
    int64_t count = loopCount(ctx, 0);
    if (count < 0) return ctx->end;
    for (int64_t i = 0; i < count; ++i) {
        int64_t p = pop(ctx);
        if (!checkPoint(ctx, ctx->zp0, p)) return ctx->end;
        ctx->zp0->onCurve[p] ^= 1;
    }
    resetLoop(ctx);
    return pos;
}

const uint8_t* opFliprgon(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 2)) return ctx->end;
    int64_t high = ctx->sp[-1], low = ctx->sp[-2];
    if (!checkPoint(ctx, ctx->zp0, high) || !checkPoint(ctx, ctx->zp0, low)) return ctx->end;
    ctx->sp -= 2;
    for (int64_t p = low; p <= high; ++p) ctx->zp0->onCurve[p] |= 1;
    return pos;
}

// IUP.

struct AxisArrays {
    F26Dot6* cur;
    F26Dot6* org;
    const int32_t* ref; // the reference coordinates interpolation uses
};

// Points strictly after t1 and before t2 in contour order, from the
// touched points t1 and t2.
void interpolateUntouched(const AxisArrays& a, uint32_t first, uint32_t last, uint32_t t1, uint32_t t2) {
    uint32_t lo = t1, hi = t2;
    if (a.org[lo] > a.org[hi]) std::swap(lo, hi);
    int64_t orgLo = a.org[lo], orgHi = a.org[hi];
    int64_t curLo = a.cur[lo], curHi = a.cur[hi];
    int64_t deltaLo = curLo - orgLo, deltaHi = curHi - orgHi;
    int64_t refLo = a.ref[lo], refHi = a.ref[hi];
    int64_t refSpan = refHi - refLo, curSpan = curHi - curLo;
    bool wide = refSpan >= 0x8000 || curSpan >= 0x8000 || curSpan <= -0x8000 || refSpan <= -0x8000;
    Fixed ratio = wide && refSpan != 0 ? fixedDiv(trunc32(curSpan), trunc32(refSpan)) : 0;
    for (uint32_t p = t1 + 1 == last + 1 ? first : t1 + 1; p != t2; p = p == last ? first : p + 1) {
        int64_t o = a.org[p];
        int64_t v;
        if (o <= orgLo)
            v = o + deltaLo;
        else if (o >= orgHi)
            v = o + deltaHi;
        else if (refSpan == 0)
            v = o + deltaLo;
        else if (wide)
            v = curLo + fixedMul(trunc32(a.ref[p] - refLo), ratio);
        else
            v = curLo + (refSpan / 2 + (a.ref[p] - refLo) * curSpan) / refSpan;
        a.cur[p] = trunc32(v);
    }
}

const uint8_t* opIup(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    HintZone* z = ctx->zp2;
    HintGlobals* g = ctx->globals;
    bool allowed = inGlyphProgram(ctx) || (g->programKind == ProgramControlValue && zoneIndex(ctx, z) == 0);
    if (!allowed) return fail(ctx, HintKindNotAllowed);
    bool x = op & 1;
    uint8_t bit = x ? 1 : 2;
    bool scaledRef = g->scaledOriginals || zoneIndex(ctx, z) == 0;
    AxisArrays a{x ? z->x : z->y, x ? z->originalX : z->originalY,
                 scaledRef ? (x ? z->originalX : z->originalY) : (x ? z->unscaledX : z->unscaledY)};
    for (int32_t c = 0; c < z->contourCount; ++c) {
        uint32_t first = z->contourStarts[c], last = z->contourEnds[c];
        if (last >= z->pointCount || first > last) continue;
        uint32_t firstTouched = last + 1;
        for (uint32_t p = first; p <= last; ++p)
            if (z->touch[p] & bit) {
                firstTouched = p;
                break;
            }
        if (firstTouched > last) continue;
        uint32_t t1 = firstTouched;
        bool single = true;
        for (uint32_t p = firstTouched + 1; p <= last; ++p) {
            if (!(z->touch[p] & bit)) continue;
            if (p > t1 + 1) interpolateUntouched(a, first, last, t1, p);
            t1 = p;
            single = false;
        }
        if (single) {
            int64_t delta = static_cast<int64_t>(a.cur[t1]) - a.org[t1];
            for (uint32_t p = first; p <= last; ++p)
                if (p != t1) a.cur[p] = trunc32(a.org[p] + delta);
        } else if (!(t1 == last && firstTouched == first)) {
            interpolateUntouched(a, first, last, t1, firstTouched);
        }
    }
    return pos;
}

// Deltas.

const uint8_t* applyDeltas(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    int64_t n = ctx->sp[-1];
    if (n < 0) n = 0;
    if (!need(ctx, 1 + 2 * n)) return ctx->end;
    pop(ctx);
    int32_t* pairs = ctx->sp - 2 * n; // deepest pair first: argument, then point
    ctx->sp = pairs;
    bool point = op == 0x5D || op == 0x71 || op == 0x72;
    int32_t add = op == 0x71 || op == 0x74 ? 16 : op == 0x72 || op == 0x75 ? 32 : 0;
    HintGlobals* g = ctx->globals;
    const HintGraphicsState& s = g->currentState;
    int64_t ppem = g->ppem;
    if (!g->squareScaling) ppem = static_cast<uint16_t>(fixedMul(g->ppem, projectionScale(ctx)));
    int64_t target = ppem - s.deltaBase - add;
    if (target < 0 || target > 15) return pos;
    if (point && ctx->mode == 7 && gridUnit(ctx) == 4) return pos;
    int shift = s.deltaShift > 31 ? 31 : s.deltaShift;
    // Every pair of the target ppem applies: fonts push their pairs to pop
    // in ascending ppem, descending from the deepest, so no order is assumed.
    for (int64_t i = 0; i < n; ++i) {
        int32_t argument = pairs[2 * i];
        int64_t which = pairs[2 * i + 1];
        int64_t nibble = (argument >> 4) & 15;
        if (nibble != target) continue;
        int32_t step = argument & 15;
        step = step < 8 ? step - 8 : step - 7;
        F26Dot6 amount = (step * 64) >> shift;
        if (point && ctx->mode == 7 && amount > -64 && amount < 64) continue;
        if (point) {
            if (!checkPoint(ctx, ctx->zp0, which)) return ctx->end;
            ctx->move(ctx, ctx->zp0, static_cast<uint32_t>(which), amount);
        } else {
            if (which < 0 || which >= g->cvtCount) return fail(ctx, HintBadCvt);
            ctx->addCvt(ctx, static_cast<uint32_t>(which), amount);
        }
    }
    return pos;
}

} // namespace

void fillGeometryHandlers(Handler* t) {
    t[0x00] = t[0x01] = opSvtca;
    t[0x02] = t[0x03] = opSpvtca;
    t[0x04] = t[0x05] = opSfvtca;
    for (int op : {0x06, 0x07, 0x08, 0x09, 0x86, 0x87}) t[op] = opSpvtl;
    t[0x0A] = t[0x0B] = opSetVectorFromStack;
    t[0x0C] = t[0x0D] = opGetVector;
    t[0x0E] = opSfvtpv;
    t[0x0F] = opIsect;
    for (int op : {0x18, 0x19, 0x3D, 0x7A, 0x7C, 0x7D}) t[op] = opRoundState;
    t[0x76] = t[0x77] = opSround;
    t[0x27] = opAlignpts;
    t[0x29] = opUtp;
    t[0x2E] = t[0x2F] = opMdap;
    t[0x30] = t[0x31] = opIup;
    t[0x32] = t[0x33] = opShp;
    t[0x34] = t[0x35] = opShc;
    t[0x36] = t[0x37] = opShz;
    t[0x38] = opShpix;
    t[0x39] = opIp;
    t[0x3A] = t[0x3B] = opMsirp;
    t[0x3C] = opAlignrp;
    t[0x3E] = t[0x3F] = opMiap;
    t[0x80] = opFlippt;
    t[0x81] = opFliprgon;
    for (int op : {0x5D, 0x71, 0x72, 0x73, 0x74, 0x75}) t[op] = applyDeltas;
    for (int op = 0xC0; op <= 0xDF; ++op) t[op] = opMdrp;
    for (int op = 0xE0; op <= 0xFF; ++op) t[op] = opMirp;
}

} // namespace hint
} // namespace fonts
