// The interpreter's runs and dispatch loop, and the handlers for the stack,
// arithmetic, control flow, definitions, storage, control values and
// measurement. The vector, rounding, movement and delta handlers are in
// TrueTypeGeometry.cpp.
#include <cstddef>
#include <new>

#include "bytes/ByteOrder.h"
#include "player/fonts/engine/TableStream.h"
#include "player/fonts/engine/TrueTypeInterpreterParts.h"

namespace fonts {
namespace hint {
namespace {

bool isPush(uint8_t op) {
    return op == 0x40 || op == 0x41 || (op >= 0xB0 && op <= 0xBF);
}

const uint8_t* opUnimplemented(HintContext* ctx, const uint8_t*, uint8_t) {
    return fail(ctx, HintUnimplemented);
}

// Pushes and the stack.

const uint8_t* pushBytes(HintContext* ctx, const uint8_t* pos, int64_t count) {
    if (!roomFor(ctx, count)) return ctx->end;
    for (int64_t i = 0; i < count; ++i) {
        if (pos >= ctx->end) return ctx->end;
        push(ctx, *pos++);
    }
    return pos;
}

const uint8_t* pushWords(HintContext* ctx, const uint8_t* pos, int64_t count) {
    if (!roomFor(ctx, count)) return ctx->end;
    for (int64_t i = 0; i < count; ++i) {
        if (ctx->end - pos < 2) return ctx->end;
        push(ctx, static_cast<int16_t>(bytes::loadBe16(pos)));
        pos += 2;
    }
    return pos;
}

const uint8_t* opNpushb(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (pos >= ctx->end) return ctx->end;
    return pushBytes(ctx, pos + 1, *pos);
}
const uint8_t* opNpushw(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (pos >= ctx->end) return ctx->end;
    return pushWords(ctx, pos + 1, *pos);
}
const uint8_t* opPushb(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    return pushBytes(ctx, pos, (op & 7) + 1);
}
const uint8_t* opPushw(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    return pushWords(ctx, pos, (op & 7) + 1);
}

const uint8_t* opDup(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 1) || !roomFor(ctx, 1)) return ctx->end;
    int32_t v = ctx->sp[-1];
    push(ctx, v);
    return pos;
}
const uint8_t* opPop(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 1)) return ctx->end;
    pop(ctx);
    return pos;
}
const uint8_t* opClear(HintContext* ctx, const uint8_t* pos, uint8_t) {
    ctx->sp = ctx->globals->stackBase;
    return pos;
}
const uint8_t* opSwap(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 2)) return ctx->end;
    int32_t a = ctx->sp[-1];
    ctx->sp[-1] = ctx->sp[-2];
    ctx->sp[-2] = a;
    return pos;
}
const uint8_t* opDepth(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!roomFor(ctx, 1)) return ctx->end;
    push(ctx, static_cast<int32_t>(depth(ctx)));
    return pos;
}
const uint8_t* opIndex(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    int64_t k = ctx->sp[-1];
    int64_t below = depth(ctx) - 1;
    if (k < 1 || k > depth(ctx) + room(ctx)) return fail(ctx, HintBadStackIndex);
    if (k > below) return fail(ctx, HintStackUnderflow);
    pop(ctx);
    int32_t* slot = ctx->sp - k;
    int32_t v = *slot;
    if (op == 0x25) { // CINDEX
        push(ctx, v);
    } else { // MINDEX
        std::memmove(slot, slot + 1, static_cast<size_t>(k - 1) * sizeof(int32_t));
        ctx->sp[-1] = v;
    }
    return pos;
}
const uint8_t* opRoll(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 3)) return ctx->end;
    int32_t a = ctx->sp[-1], b = ctx->sp[-2], c = ctx->sp[-3];
    ctx->sp[-3] = b;
    ctx->sp[-2] = a;
    ctx->sp[-1] = c;
    return pos;
}

// Two operands: b on top, a below; the result replaces both.
const uint8_t* opBinary(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 2)) return ctx->end;
    int32_t b = ctx->sp[-1], a = ctx->sp[-2];
    int32_t r = 0;
    switch (op) {
    case 0x50:
        r = a < b;
        break;
    case 0x51:
        r = a <= b;
        break;
    case 0x52:
        r = a > b;
        break;
    case 0x53:
        r = a >= b;
        break;
    case 0x54:
        r = a == b;
        break;
    case 0x55:
        r = a != b;
        break;
    case 0x5A:
        r = a != 0 && b != 0;
        break;
    case 0x5B:
        r = a != 0 || b != 0;
        break;
    case 0x60:
        r = wadd(a, b);
        break;
    case 0x61:
        r = wsub(a, b);
        break;
    case 0x62: {
        if (b == 0) return fail(ctx, HintDivideByZero);
        if (iabs(a) > (1 << 25) || a == INT32_MIN)
            r = f26dot6Div(a, b);
        else
            r = trunc32(static_cast<int64_t>(a) * 64 / b);
        break;
    }
    case 0x63:
        r = f26dot6Mul(a, b);
        break;
    case 0x8B:
        r = a > b ? a : b;
        break;
    case 0x8C:
        r = a < b ? a : b;
        break;
    default:
        break;
    }
    pop(ctx);
    ctx->sp[-1] = r;
    return pos;
}

const uint8_t* opUnary(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    int32_t v = ctx->sp[-1];
    switch (op) {
    case 0x5C:
        v = v == 0;
        break;
    case 0x64:
        v = iabs(v);
        break;
    case 0x65:
        v = wneg(v);
        break;
    case 0x66:
        v = static_cast<int32_t>(static_cast<uint32_t>(v) & ~63u);
        break;
    case 0x67:
        v = static_cast<int32_t>(static_cast<uint32_t>(wadd(v, 63)) & ~63u);
        break;
    case 0x56:
    case 0x57: {
        int32_t rounded = roundOnGrid(ctx, RoundToGrid, v, 0, 64);
        int32_t odd = (rounded & 64) != 0;
        v = op == 0x56 ? odd : !odd;
        break;
    }
    default: // ROUND[ab]
        v = roundDistance(ctx, ctx->globals->currentState.roundState, v,
                          ctx->globals->engineCompensation[op & 3]);
        break;
    }
    ctx->sp[-1] = v;
    return pos;
}

// Control flow.

// From `pos` (just after an IF or ELSE), the position after the matching
// EIF, or after the matching ELSE when `stopAtElse`; null when there is none.
const uint8_t* scanToEif(const uint8_t* pos, const uint8_t* end, bool stopAtElse) {
    int nesting = 1;
    while (pos < end) {
        uint8_t op = *pos;
        pos = skipInstruction(pos, end);
        if (op == 0x58) {
            ++nesting;
        } else if (op == 0x59) {
            if (--nesting == 0) return pos;
        } else if (op == 0x1B && nesting == 1 && stopAtElse) {
            return pos;
        }
    }
    return nullptr;
}

const uint8_t* opIf(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 1)) return ctx->end;
    bool condition = pop(ctx) != 0;
    if (condition && ctx->mode == 7 && inGlyphProgram(ctx)) {
        if (rangeBegins(ctx->start, ctx->end, RecognisedI18, 19) ||
            rangeBegins(pos, ctx->end, RecognisedI17, 18))
            condition = false;
    }
    if (condition) return pos;
    const uint8_t* next = scanToEif(pos, ctx->end, true);
    return next ? next : fail(ctx, HintNoEif);
}

const uint8_t* opElse(HintContext* ctx, const uint8_t* pos, uint8_t) {
    const uint8_t* next = scanToEif(pos, ctx->end, false);
    return next ? next : fail(ctx, HintNoEif);
}

const uint8_t* opEif(HintContext*, const uint8_t* pos, uint8_t) {
    return pos;
}

const uint8_t* jump(HintContext* ctx, const uint8_t* pos, int32_t offset) {
    if (ctx->jumpBudget-- == 1) return fail(ctx, HintJumpBudget);
    int64_t target = (pos - 1 - ctx->start) + static_cast<int64_t>(offset);
    if (target < 0) return fail(ctx, HintJumpBeforeStart);
    if (target >= ctx->end - ctx->start) return ctx->end;
    return ctx->start + target;
}

const uint8_t* opJmpr(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 1)) return ctx->end;
    return jump(ctx, pos, pop(ctx));
}

const uint8_t* opJumpIf(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 2)) return ctx->end;
    int32_t condition = pop(ctx);
    int32_t offset = pop(ctx);
    bool taken = op == 0x78 ? condition != 0 : condition == 0;
    return taken ? jump(ctx, pos, offset) : pos;
}

// The program the definition at `pos` lies in: the running kind's program
// when it holds `pos`, else the other set-up program that does.
int definingProgram(HintContext* ctx, const uint8_t* pos) {
    HintGlobals* g = ctx->globals;
    int kind = g->programKind;
    for (int k : {kind, 1 - kind}) {
        const uint8_t* p = g->programs[k];
        if (p && pos >= p && pos <= p + g->programLengths[k]) return k;
    }
    return -1;
}

// Scans a definition body from `pos` to its ENDF; fills offset, length and
// kind and answers the position after the ENDF (null: none before the end).
const uint8_t* scanDefinition(HintContext* ctx, const uint8_t* pos, int32_t* offset, uint16_t* length,
                              uint8_t* kind) {
    int k = definingProgram(ctx, pos);
    const uint8_t* body = pos;
    const uint8_t* p = pos;
    while (p < ctx->end && *p != 0x2D) p = skipInstruction(p, ctx->end);
    int64_t len = (p < ctx->end ? p : ctx->end) - body;
    *length = static_cast<uint16_t>(len > 0xFFFF ? 0xFFFF : len);
    *kind = k < 0 ? static_cast<uint8_t>(ProgramGlyph) : static_cast<uint8_t>(k);
    *offset = k < 0 ? 0 : static_cast<int32_t>(body - ctx->globals->programs[k]);
    if (p >= ctx->end) return nullptr;
    return p + 1;
}

const uint8_t* opFdef(HintContext* ctx, const uint8_t* pos, uint8_t) {
    HintGlobals* g = ctx->globals;
    if (g->programKind == ProgramGlyph) return fail(ctx, HintFdefPlace);
    if (!need(ctx, 1)) return ctx->end;
    int32_t number = ctx->sp[-1];
    if (number < 0 || number >= g->maxp.maxFunctionDefs) return fail(ctx, HintBadFunction);
    pop(ctx);
    FunctionDef& def = g->functionDefs[number];
    const uint8_t* next = scanDefinition(ctx, pos, &def.offset, &def.length, &def.kind);
    return next ? next : fail(ctx, HintNoEndf);
}

const uint8_t* opIdef(HintContext* ctx, const uint8_t* pos, uint8_t) {
    HintGlobals* g = ctx->globals;
    if (g->programKind == ProgramGlyph) return fail(ctx, HintIdefPlace);
    if (!need(ctx, 1)) return ctx->end;
    int32_t opcode = ctx->sp[-1];
    if (opcode < 0 || opcode > 255) return fail(ctx, HintBadIdefOpcode);
    InstructionDef* def = nullptr;
    for (uint16_t i = 0; i < g->instructionDefCount; ++i)
        if (g->instructionDefs[i].opcode == opcode) def = &g->instructionDefs[i];
    if (!def) {
        if (g->instructionDefCount >= g->maxp.maxInstructionDefs) return fail(ctx, HintTooManyIdefs);
        def = &g->instructionDefs[g->instructionDefCount++];
        def->opcode = static_cast<uint8_t>(opcode);
    }
    pop(ctx);
    const uint8_t* next = scanDefinition(ctx, pos, &def->offset, &def->length, &def->kind);
    return next ? next : fail(ctx, HintNoEndf);
}

// The body of a definition, or false when it is undefined or lies outside
// its program.
bool definitionBody(HintContext* ctx, uint8_t kind, int32_t offset, uint16_t length, const uint8_t** start,
                    const uint8_t** end) {
    HintGlobals* g = ctx->globals;
    if (kind > ProgramFont || !g->programs[kind]) return false;
    if (offset < 0 || static_cast<uint64_t>(offset) + length > g->programLengths[kind]) return false;
    *start = g->programs[kind] + offset;
    *end = *start + length;
    return true;
}

// Runs a body `count` times with one unit of call depth.
const uint8_t* callBody(HintContext* ctx, const uint8_t* pos, const uint8_t* start, const uint8_t* end,
                        int64_t count) {
    if (ctx->callBudget-- == 1) {
        ++ctx->callBudget;
        return fail(ctx, HintCallDepth);
    }
    const uint8_t* savedStart = ctx->start;
    const uint8_t* savedEnd = ctx->end;
    bool failed = false;
    for (int64_t i = 0; i < count && !failed; ++i)
        failed = ctx->run(ctx, start, end) != 0 || ctx->status != 0;
    ctx->start = savedStart;
    ctx->end = savedEnd;
    ++ctx->callBudget;
    return failed ? ctx->end : pos;
}

const uint8_t* opCall(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    HintGlobals* g = ctx->globals;
    int64_t operands = op == 0x2A ? 2 : 1;
    if (!need(ctx, operands)) return ctx->end;
    int32_t number = ctx->sp[-1];
    if (number < 0 || number >= g->maxp.maxFunctionDefs) return fail(ctx, HintBadFunction);
    const FunctionDef& def = g->functionDefs[number];
    const uint8_t *start, *end;
    if (!definitionBody(ctx, def.kind, def.offset, def.length, &start, &end))
        return fail(ctx, HintUndefinedFunction);
    pop(ctx);
    int64_t count = 1;
    if (op == 0x2A) count = pop(ctx);
    if (count <= 0) return pos;
    return callBody(ctx, pos, start, end, count);
}

const uint8_t* opDefined(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    HintGlobals* g = ctx->globals;
    for (uint16_t i = 0; i < g->instructionDefCount; ++i) {
        const InstructionDef& def = g->instructionDefs[i];
        if (def.opcode != op) continue;
        const uint8_t *start, *end;
        if (!definitionBody(ctx, def.kind, def.offset, def.length, &start, &end))
            return fail(ctx, HintUnimplemented);
        return callBody(ctx, pos, start, end, 1);
    }
    return fail(ctx, HintUnimplemented);
}

// Graphics state.

const uint8_t* opSetReference(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    uint32_t p = static_cast<uint32_t>(pop(ctx));
    if (op == 0x10)
        ctx->rp0 = p;
    else if (op == 0x11)
        ctx->rp1 = p;
    else
        ctx->rp2 = p;
    return pos;
}

const uint8_t* opSetZone(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    int32_t zone = ctx->sp[-1];
    if (zone != 0 && zone != 1) return fail(ctx, HintBadZone);
    pop(ctx);
    HintZone* z = &ctx->zones[zone];
    if (op == 0x13)
        ctx->zp0 = z;
    else if (op == 0x14)
        ctx->zp1 = z;
    else if (op == 0x15)
        ctx->zp2 = z;
    else
        ctx->zp0 = ctx->zp1 = ctx->zp2 = z;
    ctx->axisFastPath = 0;
    return pos;
}

const uint8_t* opSetState(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    int32_t v = pop(ctx);
    HintGlobals* g = ctx->globals;
    HintGraphicsState& gs = g->currentState;
    switch (op) {
    case 0x17:
        ctx->loop = wsub(v, 1);
        break;
    case 0x1A:
        gs.minimumDistance = v;
        break;
    case 0x1D:
        gs.controlValueCutIn = v;
        break;
    case 0x1E:
        gs.singleWidthCutIn = v;
        ctx->axisFastPath = 0;
        break;
    case 0x1F:
        gs.singleWidthFontUnits = static_cast<int16_t>(v);
        gs.singleWidthValue = scaleAxisValue(g->cvtScaler, static_cast<int16_t>(v));
        ctx->axisFastPath = 0;
        break;
    case 0x5E:
        gs.deltaBase = static_cast<uint16_t>(v);
        break;
    case 0x5F:
        gs.deltaShift = static_cast<uint16_t>(v);
        break;
    case 0x85:
        gs.scanControl = static_cast<uint16_t>(v);
        break;
    case 0x8D:
        gs.scanType = static_cast<uint16_t>(v);
        break;
    default:
        break;
    }
    return pos;
}

const uint8_t* opFlip(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    ctx->globals->currentState.autoFlip = op == 0x4D;
    return pos;
}

// Storage and control values.

const uint8_t* opWs(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 2)) return ctx->end;
    int32_t value = ctx->sp[-1], index = ctx->sp[-2];
    if (index < 0 || index >= ctx->globals->maxp.maxStorage) return fail(ctx, HintBadStorage);
    ctx->sp -= 2;
    ctx->globals->storage[index] = value;
    return pos;
}

const uint8_t* opRs(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 1)) return ctx->end;
    int32_t index = ctx->sp[-1];
    if (index < 0 || index >= ctx->globals->maxp.maxStorage) return fail(ctx, HintBadStorage);
    int32_t v = ctx->globals->storage[index];
    if (ctx->mode == 7 && inGlyphProgram(ctx)) {
        if (index == 22 && rangeBegins(ctx->start, ctx->end, RecognisedR22, 5)) v = 0;
        if (index == 24 && (rangeBegins(ctx->start, ctx->end, RecognisedR24a, 7) ||
                            rangeBegins(ctx->start, ctx->end, RecognisedR24b, 7)))
            v = 0;
    }
    ctx->sp[-1] = v;
    return pos;
}

const uint8_t* opRcvt(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 1)) return ctx->end;
    int64_t index = ctx->sp[-1];
    int64_t limit = ctx->globals->cvtCount > 256 ? ctx->globals->cvtCount : 256;
    if (index < 0 || index >= limit) return fail(ctx, HintBadCvt);
    ctx->sp[-1] = ctx->readCvt(ctx, static_cast<uint32_t>(index));
    return pos;
}

const uint8_t* opWcvtp(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 2)) return ctx->end;
    int32_t value = ctx->sp[-1];
    int64_t index = ctx->sp[-2];
    HintGlobals* g = ctx->globals;
    if (index < 0 || index >= g->cvtCount) return fail(ctx, HintBadCvt);
    ctx->sp -= 2;
    if (!g->squareScaling && g->programKind != ProgramFont && value != 0) {
        bool allSet = ctx->projection.x && ctx->projection.y && ctx->freedom.x && ctx->freedom.y;
        if (!(allSet && ctx->projectionScaleCache == 0)) value = fixedDiv(value, projectionScale(ctx));
    }
    g->cvt[index] = value;
    return pos;
}

const uint8_t* opWcvtf(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 2)) return ctx->end;
    int32_t value = ctx->sp[-1];
    int64_t index = ctx->sp[-2];
    HintGlobals* g = ctx->globals;
    if (index < 0 || index >= g->cvtCount) return fail(ctx, HintBadCvt);
    if (ctx->mode == 7 && index == 0 && g->programKind == ProgramControlValue &&
        rangeIs(pos, ctx->end, RecognisedC21)) {
        ctx->resultFlags |= HintFlagGridFitOff;
        return fail(ctx, HintBadCvt);
    }
    ctx->sp -= 2;
    g->cvt[index] = scaleAxisValue(g->cvtScaler, value);
    return pos;
}

// Measurement.

const uint8_t* opGc(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 1)) return ctx->end;
    int64_t p = ctx->sp[-1];
    HintZone* z = ctx->zp2;
    if (!checkPoint(ctx, z, p)) return ctx->end;
    ctx->sp[-1] = op & 1 ? ctx->dualProject(ctx, z->originalX[p], z->originalY[p])
                         : ctx->project(ctx, z->x[p], z->y[p]);
    return pos;
}

const uint8_t* opScfs(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 2)) return ctx->end;
    int32_t value = ctx->sp[-1];
    int64_t p = ctx->sp[-2];
    HintZone* z = ctx->zp2;
    if (!checkPoint(ctx, z, p)) return ctx->end;
    ctx->sp -= 2;
    F26Dot6 now = ctx->project(ctx, z->x[p], z->y[p]);
    ctx->move(ctx, z, static_cast<uint32_t>(p), wsub(value, now));
    if (z == &ctx->zones[0]) {
        z->originalX[p] = z->x[p];
        z->originalY[p] = z->y[p];
    }
    return pos;
}

const uint8_t* opMd(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!need(ctx, 2)) return ctx->end;
    int64_t top = ctx->sp[-1], below = ctx->sp[-2];
    if (!checkPoint(ctx, ctx->zp1, top) || !checkPoint(ctx, ctx->zp0, below)) return ctx->end;
    uint32_t a = static_cast<uint32_t>(below), b = static_cast<uint32_t>(top);
    // 0x49 measures the fitted outline, 0x4A the outline as designed: the
    // order fonts' programs are written for.
    F26Dot6 d = op == 0x49 ? currentDistance(ctx, ctx->zp0, a, ctx->zp1, b)
                           : originalDistance(ctx, ctx->zp0, a, ctx->zp1, b);
    pop(ctx);
    ctx->sp[-1] = d;
    return pos;
}

const uint8_t* opMppem(HintContext* ctx, const uint8_t* pos, uint8_t op) {
    if (!roomFor(ctx, 1)) return ctx->end;
    HintGlobals* g = ctx->globals;
    int32_t v = op == 0x4C ? g->pointSize : g->ppem;
    if (op == 0x4B && !g->squareScaling) v = static_cast<uint16_t>(fixedMul(v, projectionScale(ctx)));
    push(ctx, v);
    return pos;
}

const uint8_t* opGetinfo(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 1)) return ctx->end;
    int32_t selector = ctx->sp[-1];
    int32_t r = 0;
    if (selector & 1) r = 37;
    if ((selector & 2) && (ctx->globals->getInfoAnswers & 1)) r |= 0x100;
    if ((selector & 4) && (ctx->globals->getInfoAnswers & 2)) r |= 0x200;
    ctx->sp[-1] = r;
    return pos;
}

const uint8_t* opInstctrl(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!need(ctx, 2)) return ctx->end;
    int32_t selector = pop(ctx);
    int32_t value = pop(ctx);
    uint32_t& flags = ctx->globals->currentState.instructControl;
    if (!inGlyphProgram(ctx)) {
        if (selector == 1)
            flags &= ~1u;
        else if (selector == 2)
            flags &= ~2u;
        flags |= static_cast<uint32_t>(value);
    }
    if (flags & 1) ctx->resultFlags |= HintFlagGridFitOff;
    return pos;
}

// The engine's own: the scaled advance width of the glyph zone.
const uint8_t* opAdvance(HintContext* ctx, const uint8_t* pos, uint8_t) {
    if (!inGlyphProgram(ctx)) return fail(ctx, HintAdvanceOutsideGlyph);
    if (!roomFor(ctx, 1)) return ctx->end;
    HintZone* z = &ctx->zones[1];
    if (z->pointCount < 8) return fail(ctx, HintBadPoint);
    uint32_t origin = z->pointCount - 8u;
    push(ctx, wsub(z->originalX[origin + 1], z->originalX[origin]));
    return pos;
}

} // namespace

void fillControlHandlers(Handler* t) {
    t[0x40] = opNpushb;
    t[0x41] = opNpushw;
    for (int op = 0xB0; op <= 0xB7; ++op) t[op] = opPushb;
    for (int op = 0xB8; op <= 0xBF; ++op) t[op] = opPushw;
    t[0x20] = opDup;
    t[0x21] = opPop;
    t[0x22] = opClear;
    t[0x23] = opSwap;
    t[0x24] = opDepth;
    t[0x25] = t[0x26] = opIndex;
    t[0x8A] = opRoll;
    for (int op : {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x5A, 0x5B, 0x60, 0x61, 0x62, 0x63, 0x8B, 0x8C})
        t[op] = opBinary;
    for (int op : {0x5C, 0x64, 0x65, 0x66, 0x67, 0x56, 0x57, 0x68, 0x69, 0x6A, 0x6B}) t[op] = opUnary;
    t[0x58] = opIf;
    t[0x1B] = opElse;
    t[0x59] = opEif;
    t[0x1C] = opJmpr;
    t[0x78] = t[0x79] = opJumpIf;
    t[0x2C] = opFdef;
    t[0x89] = opIdef;
    t[0x2A] = t[0x2B] = opCall;
    t[0x83] = t[0x84] = opDefined;
    for (int op = 0x8F; op <= 0xAF; ++op) t[op] = opDefined;
    t[0x10] = t[0x11] = t[0x12] = opSetReference;
    t[0x13] = t[0x14] = t[0x15] = t[0x16] = opSetZone;
    for (int op : {0x17, 0x1A, 0x1D, 0x1E, 0x1F, 0x5E, 0x5F, 0x85, 0x8D}) t[op] = opSetState;
    t[0x4D] = t[0x4E] = opFlip;
    t[0x42] = opWs;
    t[0x43] = opRs;
    t[0x44] = opWcvtp;
    t[0x45] = opRcvt;
    t[0x70] = opWcvtf;
    t[0x46] = t[0x47] = opGc;
    t[0x48] = opScfs;
    t[0x49] = t[0x4A] = opMd;
    t[0x4B] = t[0x4C] = opMppem;
    t[0x88] = opGetinfo;
    t[0x8E] = opInstctrl;
    t[0x28] = opAdvance;
}

namespace {

struct HandlerTable {
    Handler entries[256];
    HandlerTable() {
        for (Handler& h : entries) h = opUnimplemented;
        fillControlHandlers(entries);
        fillGeometryHandlers(entries);
        // Never run: ENDF ends a body before it, and these are not implemented.
        for (int op : {0x2D, 0x4F, 0x6C, 0x6D, 0x6E, 0x6F, 0x7B, 0x7E, 0x7F, 0x82})
            entries[op] = opUnimplemented;
    }
};

const HandlerTable& handlers() {
    static const HandlerTable table;
    return table;
}

uint32_t failureFlags(HintContext* ctx) {
    ctx->resultFlags |= ctx->globals->programKind == ProgramGlyph ? HintFlagGlyphFailed : HintFlagSetupFailed;
    return ctx->resultFlags;
}

} // namespace
} // namespace hint

using namespace hint;

const uint8_t* skipInstruction(const uint8_t* pos, const uint8_t* end) {
    if (pos >= end) return end;
    uint8_t op = *pos++;
    int64_t data = 0;
    if (op == 0x40 || op == 0x41) {
        if (pos >= end) return end;
        data = 1 + static_cast<int64_t>(*pos) * (op == 0x41 ? 2 : 1);
    } else if (op >= 0xB0 && op <= 0xB7) {
        data = (op & 7) + 1;
    } else if (op >= 0xB8 && op <= 0xBF) {
        data = 2 * ((op & 7) + 1);
    }
    return end - pos <= data ? end : pos + data;
}

uint32_t runTrueTypeProgram(HintContext* ctx, const uint8_t* start, const uint8_t* end) {
    ctx->start = start;
    ctx->end = end;
    const Handler* table = handlers().entries;
    const bool fontProgram = ctx->globals->programKind == ProgramFont;
    const uint8_t* pos = start;
    while (pos < ctx->end && ctx->status == 0) {
        if (ctx->instructionBudget-- == 1) {
            fail(ctx, HintInstructionBudget);
            break;
        }
        uint8_t op = *pos;
        if (fontProgram && op != 0x2C && op != 0x89 && !isPush(op)) {
            fail(ctx, HintFontProgramTopLevel);
            break;
        }
        const uint8_t* at = pos;
        pos = table[op](ctx, pos + 1, op);
        if (ctx->status != 0 && !ctx->failedAt) {
            ctx->failedAt = at;
            ctx->failedStart = ctx->start;
        }
    }
    if (ctx->status != 0) return failureFlags(ctx);
    return 0;
}

HintGraphicsState defaultGraphicsState() {
    HintGraphicsState s{};
    s.controlValueCutIn = 68;
    s.minimumDistance = 64;
    s.roundState = RoundToGrid;
    s.deltaBase = 9;
    s.deltaShift = 3;
    s.autoFlip = 1;
    setSuperRound(&s, 0x48, false); // a neutral super-round until SROUND sets one
    return s;
}

uint32_t runHintProgram(HintZone* twilight, HintZone* glyph, const uint8_t* start, const uint8_t* end,
                        HintGlobals* g, HintModeSettings* mode) {
    if (g->programKind != ProgramFont && g->ppem < 2) return 0;
    HintContext ctx{};
    ctx.zones[0] = *twilight;
    ctx.zones[1] = *glyph;
    ctx.zp0 = ctx.zp1 = ctx.zp2 = &ctx.zones[1];
    ctx.projection = ctx.freedom = ctx.dualProjection = HintVector{0x4000, 0};
    ctx.sp = g->stackBase;
    ctx.globals = g;
    ctx.projFreeDot = 0x4000;
    installAxisFunctions(&ctx, true);
    ctx.run = runTrueTypeProgram;
    installCvtFunctions(&ctx, g->programKind != ProgramFont && !g->squareScaling);
    HintGraphicsState& gs = g->currentState;
    ctx.axisFastPath = g->engineCompensation[1] == 0 && gs.roundState == RoundToGrid ? 1 : 0;
    if (g->programKind != ProgramFont && !g->squareScaling) ctx.axisFastPath = 0;
    if (gs.singleWidthFontUnits != 0) {
        ctx.axisFastPath = 0;
        gs.singleWidthValue = scaleAxisValue(g->cvtScaler, gs.singleWidthFontUnits);
    }
    ctx.jumpBudget = g->jumpBudget;
    ctx.instructionBudget = g->instructionBudget;
    ctx.callBudget = g->callBudget;
    ctx.mode = mode->mode;
    ctx.resultFlags = mode->resultFlags;
    ctx.oversampling = mode->oversampling;
    ctx.xFactor = mode->xFactor ? mode->xFactor : 1;
    ctx.yFactor = mode->yFactor ? mode->yFactor : 1;
    ctx.largerFactor = mode->largerFactor ? mode->largerFactor : 1;
    if (ctx.mode != 7) ctx.xFactor = ctx.yFactor = ctx.largerFactor = 1;
    runTrueTypeProgram(&ctx, start, end);
    g->lastStackDepth = static_cast<int32_t>(ctx.sp - g->stackBase);
    g->lastInstructionCount = g->instructionBudget - ctx.instructionBudget;
    g->failedOpcode = ctx.failedAt ? *ctx.failedAt : 0;
    g->failedOffset = ctx.failedAt ? static_cast<int32_t>(ctx.failedAt - ctx.failedStart) : -1;
    // A run that spends a whole budget is hostile or broken: later glyphs of
    // this instance load unhinted at once rather than spending it again.
    if (ctx.status == HintInstructionBudget || ctx.status == HintJumpBudget) {
        ctx.resultFlags |= HintFlagGridFitOff;
        g->hintingOff = 1;
    }
    mode->resultFlags |= ctx.resultFlags;
    return ctx.status;
}

namespace {

const uint8_t* programEnd(HintGlobals* g, int kind) {
    return g->programs[kind] + g->programLengths[kind];
}

// A failing font or control value program turns hinting off.
uint32_t setupFailed(HintGlobals* g, HintModeSettings* mode, uint32_t status) {
    if (status != 0) {
        g->hintingOff = 1;
        mode->resultFlags =
            (mode->resultFlags | HintFlagGridFitOff) & ~static_cast<uint32_t>(HintFlagAxisPlaced);
    }
    return status;
}

} // namespace

uint32_t runFontProgram(HintZone* twilight, HintZone* glyph, HintGlobals* g, HintModeSettings* mode) {
    g->notGlyphProgram = 1;
    g->programKind = ProgramFont;
    g->hintingOff = 0;
    for (F26Dot6& c : g->engineCompensation) c = 0;
    for (uint32_t i = 0; i < g->maxp.maxFunctionDefs; ++i) g->functionDefs[i].kind = ProgramGlyph;
    g->instructionDefCount = 0;
    if (!g->programs[ProgramFont] || g->programLengths[ProgramFont] == 0) return 0;
    uint32_t status =
        runHintProgram(twilight, glyph, g->programs[ProgramFont], programEnd(g, ProgramFont), g, mode);
    return setupFailed(g, mode, status);
}

uint32_t runCvtProgram(HintZone* twilight, HintZone* glyph, HintGlobals* g, HintModeSettings* mode) {
    g->notGlyphProgram = 1;
    g->currentState = g->defaultState;
    g->programKind = ProgramControlValue;
    if (mode->storageCount != 0) {
        uint32_t n = mode->storageCount < g->maxp.maxStorage ? mode->storageCount : g->maxp.maxStorage;
        for (uint32_t i = 0; i < n; ++i) g->storage[i] = 0;
    }
    uint32_t status = 0;
    if (g->hintingOff) return 0;
    if (g->programs[ProgramControlValue] && g->programLengths[ProgramControlValue] != 0) {
        status = runHintProgram(twilight, glyph, g->programs[ProgramControlValue],
                                programEnd(g, ProgramControlValue), g, mode);
    }
    if (!(g->currentState.instructControl & 2)) g->defaultState = g->currentState;
    return setupFailed(g, mode, status);
}

uint32_t runGlyphProgram(HintZone* twilight, HintZone* glyph, const uint8_t* start, const uint8_t* end,
                         HintGlobals* g, uint32_t* scanTypeControl, bool* scanChanged,
                         HintModeSettings* mode) {
    g->programKind = ProgramGlyph;
    g->notGlyphProgram = 0;
    g->currentState = g->defaultState;
    uint32_t status = 0;
    if (!g->hintingOff && !(g->defaultState.instructControl & 1) && start && end > start) {
        if (mode->mode == 7 && g->maxp.maxStorage >= 9) g->storage[8] = 0;
        status = runHintProgram(twilight, glyph, start, end, g, mode);
    }
    const HintGraphicsState& now = g->currentState;
    const HintGraphicsState& was = g->defaultState;
    if (scanChanged) *scanChanged = now.scanControl != was.scanControl || now.scanType != was.scanType;
    if (scanTypeControl) *scanTypeControl = static_cast<uint32_t>(now.scanType) << 16 | now.scanControl;
    return status;
}

void setHintScale(HintGlobals* g, Fixed xScale, Fixed yScale, int32_t unitsPerEm, uint16_t pointSize) {
    g->xScale = g->xScaleUnrounded = xScale;
    g->yScale = g->yScaleUnrounded = yScale;
    makeAxisScaler(&g->xScaler, xScale, unitsPerEm);
    makeAxisScaler(&g->yScaler, yScale, unitsPerEm);
    g->xUnrounded = g->xScaler;
    g->yUnrounded = g->yScaler;
    if (xScale < yScale) {
        g->cvtScaler = g->yScaler;
        g->xRatio = fixedDiv(xScale, yScale);
        g->yRatio = kFixedOne;
    } else {
        g->cvtScaler = g->xScaler;
        g->xRatio = kFixedOne;
        g->yRatio = yScale ? fixedDiv(yScale, xScale) : kFixedOne;
    }
    Fixed larger = xScale > yScale ? xScale : yScale;
    g->ppem = static_cast<uint16_t>((static_cast<int64_t>(larger) + 0x8000) >> 16);
    g->pointSize = pointSize;
    g->squareScaling = xScale == yScale;
    g->getInfoAnswers = static_cast<uint8_t>((g->getInfoAnswers & 1) | (g->squareScaling ? 0 : 2));
}

namespace {

size_t alignUp(size_t n) {
    return (n + 7) & ~size_t(7);
}

// Lays out one zone's arrays in `block` from `at`; with a null block only
// counts the bytes.
void layZone(HintZone* zone, uint8_t* block, size_t* at, uint32_t points, uint32_t contours) {
    auto take = [&](size_t bytes) -> uint8_t* {
        uint8_t* p = block ? block + *at : nullptr;
        *at += alignUp(bytes);
        return p;
    };
    zone->x = reinterpret_cast<F26Dot6*>(take(points * 4u));
    zone->y = reinterpret_cast<F26Dot6*>(take(points * 4u));
    zone->originalX = reinterpret_cast<F26Dot6*>(take(points * 4u));
    zone->originalY = reinterpret_cast<F26Dot6*>(take(points * 4u));
    zone->unscaledX = reinterpret_cast<int32_t*>(take(points * 4u));
    zone->unscaledY = reinterpret_cast<int32_t*>(take(points * 4u));
    zone->onCurve = take(points);
    zone->touch = take(points);
    zone->contourStarts = reinterpret_cast<uint16_t*>(take(contours * 2u));
    zone->contourEnds = reinterpret_cast<uint16_t*>(take(contours * 2u));
    zone->contourFlags = take(contours);
}

} // namespace

void initHintGlobals(HintGlobals* g, const HintMaxp& maxp, uint32_t cvtCount) {
    for (uint32_t i = 0; i < maxp.maxFunctionDefs; ++i) g->functionDefs[i].kind = ProgramGlyph;
    g->maxp = maxp;
    g->cvtCount = cvtCount;
    g->instructionDefCount = 0;
    g->defaultState = g->currentState = defaultGraphicsState();
    g->hintedScalers = 1;
    g->jumpBudget = kHintJumpBudget;
    g->callBudget = kHintCallBudget;
    g->instructionBudget = kHintInstructionBudget;
    g->stackEnd = g->stackBase + (maxp.maxStackElements ? maxp.maxStackElements : 1);
    setHintScale(g, 12 << 16, 12 << 16, 1000, 12);
}

HintLayout hintLayout(const HintMaxp& maxp, uint32_t cvtCount, uint32_t glyphPoints, uint32_t glyphContours) {
    HintLayout l{};
    HintZone scratch{};
    size_t at = 0;
    l.storageAt = at;
    at += alignUp(maxp.maxStorage * 4u);
    l.cvtAt = at;
    at += alignUp(static_cast<size_t>(cvtCount) * 4u);
    l.functionsAt = at;
    at += alignUp(maxp.maxFunctionDefs * sizeof(FunctionDef));
    l.instructionDefsAt = at;
    at += alignUp(maxp.maxInstructionDefs * sizeof(InstructionDef));
    l.twilightAt = at;
    layZone(&scratch, nullptr, &at, maxp.maxTwilightPoints, 1);
    l.fontBytes = at;
    at = 0;
    l.stackAt = at;
    at += alignUp((maxp.maxStackElements ? maxp.maxStackElements : 1) * 4u);
    l.glyphZoneAt = at;
    layZone(&scratch, nullptr, &at, glyphPoints, glyphContours);
    l.glyphBytes = at;
    return l;
}

void layHintInstance(HintInstance* instance, const HintLayout& l, uint8_t* fontBlock, uint8_t* glyphBlock,
                     const HintMaxp& maxp, uint32_t cvtCount, uint32_t glyphPoints, uint32_t glyphContours,
                     bool fresh) {
    HintGlobals& g = instance->globals;
    g.stackBase = reinterpret_cast<int32_t*>(glyphBlock + l.stackAt);
    g.stackEnd = g.stackBase + (maxp.maxStackElements ? maxp.maxStackElements : 1);
    g.storage = reinterpret_cast<int32_t*>(fontBlock + l.storageAt);
    g.cvt = reinterpret_cast<F26Dot6*>(fontBlock + l.cvtAt);
    g.functionDefs = reinterpret_cast<FunctionDef*>(fontBlock + l.functionsAt);
    g.instructionDefs = reinterpret_cast<InstructionDef*>(fontBlock + l.instructionDefsAt);
    size_t twilightAt = l.twilightAt, glyphAt = l.glyphZoneAt;
    layZone(&instance->twilight, fontBlock, &twilightAt, maxp.maxTwilightPoints, 1);
    layZone(&instance->glyph, glyphBlock, &glyphAt, glyphPoints, glyphContours);
    if (!fresh) return;
    initHintGlobals(&g, maxp, cvtCount);
    const uint32_t twilightPoints = maxp.maxTwilightPoints;
    instance->twilight.pointCount = static_cast<uint16_t>(twilightPoints);
    instance->twilight.contourCount = twilightPoints ? 1 : 0;
    instance->twilight.contourStarts[0] = 0;
    instance->twilight.contourEnds[0] = static_cast<uint16_t>(twilightPoints ? twilightPoints - 1 : 0);
    instance->glyph.pointCount = static_cast<uint16_t>(glyphPoints);
    instance->glyph.contourCount = static_cast<int16_t>(glyphContours);
}

HintInstance* createHintInstance(FontAllocator* allocator, int32_t* err, const HintMaxp& maxp,
                                 uint32_t cvtCount, uint32_t glyphPoints, uint32_t glyphContours) {
    if (glyphPoints > 0xFFFF || glyphContours > 0x7FFF) {
        setFontError(err, FontErrorCode::HintInstanceLimits);
        return nullptr;
    }
    const HintLayout l = hintLayout(maxp, cvtCount, glyphPoints, glyphContours);
    auto* instance = fontAllocZeroed<HintInstance>(allocator, err, FontErrorCode::HintInstanceMemory);
    if (!instance) return nullptr;
    // Both parts in one block: the font's, then the glyph's.
    const size_t bytes = l.fontBytes + l.glyphBytes;
    auto* block =
        fontAllocZeroed<uint8_t>(allocator, err, FontErrorCode::HintInstanceMemory, bytes ? bytes : 1);
    if (!block) {
        fontFree(allocator, instance);
        return nullptr;
    }
    instance->allocator = allocator;
    instance->block = block;
    layHintInstance(instance, l, block, block + l.fontBytes, maxp, cvtCount, glyphPoints, glyphContours,
                    true);
    return instance;
}

void destroyHintInstance(HintInstance* instance) {
    if (!instance) return;
    FontAllocator* allocator = instance->allocator;
    fontFree(allocator, instance->block);
    fontFree(allocator, instance);
}

bool readHintMaxp(TableStream* maxp, int32_t* err, HintMaxp* out) {
    *out = HintMaxp{};
    if (!maxp) {
        setFontError(err, FontErrorCode::HintMaxpShort);
        return false;
    }
    int32_t local = 0;
    uint32_t version = readU32(maxp, &local, 0);
    if (local != 0 || maxp->length < 32) {
        setFontError(err, FontErrorCode::HintMaxpShort);
        return false;
    }
    if (version != 0x00010000) {
        setFontError(err, FontErrorCode::HintMaxpVersion);
        return false;
    }
    uint16_t* fields[] = {&out->numGlyphs,
                          &out->maxPoints,
                          &out->maxContours,
                          &out->maxCompositePoints,
                          &out->maxCompositeContours,
                          &out->maxZones,
                          &out->maxTwilightPoints,
                          &out->maxStorage,
                          &out->maxFunctionDefs,
                          &out->maxInstructionDefs,
                          &out->maxStackElements,
                          &out->maxSizeOfInstructions,
                          &out->maxComponentElements,
                          &out->maxComponentDepth};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        *fields[i] = static_cast<uint16_t>(readU16(maxp, &local, 4 + 2 * static_cast<int64_t>(i)));
    return true;
}

uint32_t cvtEntryCount(TableStream* cvt, int32_t* err) {
    if (!cvt || (!cvt->data && !fetchStreamData(cvt, err))) return 0;
    return static_cast<uint32_t>(cvt->length / 2);
}

void scaleCvt(HintGlobals* g, TableStream* cvt, int32_t* err) {
    uint32_t n = cvtEntryCount(cvt, err);
    if (n > g->cvtCount) n = g->cvtCount;
    for (uint32_t i = 0; i < n; ++i)
        g->cvt[i] = scaleAxisValue(g->cvtScaler, readS16(cvt, err, 2 * static_cast<int64_t>(i)));
    for (uint32_t i = n; i < g->cvtCount; ++i) g->cvt[i] = 0;
}

} // namespace fonts
