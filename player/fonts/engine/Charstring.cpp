#include "player/fonts/engine/Charstring.h"
#include "bytes/ByteOrder.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace fonts {

bool openCharstring(CharstringReader* r, int32_t* err, TableStream* stream, int64_t offset, int64_t length) {
    *r = CharstringReader{};
    r->stream = stream;
    r->err = err;
    r->range.offset = offset;
    r->range.length = length;
    lockRange(stream, err, &r->range);
    if (*err != 0) {
        unlockRange(stream, &r->range);
        return false;
    }
    if (r->range.length != length) {
        setFontError(err, FontErrorCode::CharstringReaderShortLock);
        unlockRange(stream, &r->range);
        return false;
    }
    r->start = r->cursor = r->range.pointer;
    r->end = r->start ? r->start + length : nullptr;
    return true;
}

void closeCharstring(CharstringReader* r) {
    if (r->stream) unlockRange(r->stream, &r->range);
    r->stream = nullptr;
}

uint32_t readCharstringByte(CharstringReader* r) {
    if (charstringAtEnd(r)) {
        setFontError(r->err, FontErrorCode::CharstringReaderAtEnd);
        return 0;
    }
    return *r->cursor++;
}

void clearHintMask(HintMask* mask, int32_t* err) {
    *mask = HintMask{};
    mask->err = err;
}

uint32_t initHintMask(HintMask* mask, uint32_t n) {
    if (n > kHintMaskMaxStems) {
        setFontError(mask->err, FontErrorCode::CharstringTooManyStems);
        return 0;
    }
    mask->valid = 1;
    mask->changed = 1;
    mask->stemCount = n;
    mask->byteCount = (n + 7) / 8;
    return n;
}

void readHintMask(HintMask* mask, CharstringReader* reader, uint32_t n) {
    if (n > kHintMaskMaxStems) {
        initHintMask(mask, n);
        return;
    }
    initHintMask(mask, n);
    for (uint32_t i = 0; i < mask->byteCount; ++i)
        mask->bytes[i] = static_cast<uint8_t>(readCharstringByte(reader));
}

void setAllHints(HintMask* mask, uint32_t n) {
    if (n > kHintMaskMaxStems) {
        initHintMask(mask, n);
        return;
    }
    initHintMask(mask, n);
    std::memset(mask->bytes, 0, sizeof mask->bytes);
    for (uint32_t i = 0; i < mask->byteCount; ++i) mask->bytes[i] = 0xFF;
    if (mask->byteCount) mask->bytes[mask->byteCount - 1] &= static_cast<uint8_t>(0xFF << ((8 - n % 8) % 8));
}

namespace {

int32_t subrBias(uint32_t count) {
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

Fixed addFixed(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The presence patterns of the flex deltas (dx1, dy1 ... dx6, dy6).
constexpr uint8_t kFlexPattern[4][12] = {
    {1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0}, // hflex
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, // flex
    {1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0}, // hflex1
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, // flex1
};

struct CharstringRun {
    CffFont* font;
    int32_t* err;
    OutlineBuilder* builder;
    CffOperandStack* stack;
    FontArray* hstems;
    FontArray* vstems;
    HintMask mask;
    CharstringReader readers[kCharstringMaxDepth + 1];
    int32_t level;
    Fixed x, y;
    int32_t widthSeen;
    Fixed* width;
    bool done;

    uint32_t count() const { return operandCount(stack); }
    Fixed at(uint32_t i) { return fixedAt(stack, i); }

    // The first stack-clearing operator takes a width when it finds one
    // operand more than it needs.
    void takeWidth(bool hasWidth) {
        if (!widthSeen && hasWidth) *width = addFixed(font->priv.nominalWidthX, at(0));
        widthSeen = 1;
    }

    void stems(FontArray* table) {
        uint32_t n = count();
        uint32_t first = n & 1;
        takeWidth(first != 0);
        Fixed position = 0;
        for (uint32_t i = first; i + 1 < n; i += 2) {
            StemHint stem{};
            stem.low = addFixed(position, at(i));
            stem.high = addFixed(stem.low, at(i + 1));
            position = stem.high;
            table->append(&stem);
        }
    }

    void lineBy(Fixed dx, Fixed dy) {
        x = addFixed(x, dx);
        y = addFixed(y, dy);
        builderLineTo(builder, x, y);
    }

    void curveBy(Fixed dx1, Fixed dy1, Fixed dx2, Fixed dy2, Fixed dx3, Fixed dy3) {
        Fixed x1 = addFixed(x, dx1), y1 = addFixed(y, dy1);
        Fixed x2 = addFixed(x1, dx2), y2 = addFixed(y1, dy2);
        x = addFixed(x2, dx3);
        y = addFixed(y2, dy3);
        builderCurveTo(builder, x1, y1, x2, y2, x, y);
    }

    void flex(int32_t kind) {
        Fixed d[12];
        uint32_t next = 0;
        for (int i = 0; i < 12; ++i) d[i] = kFlexPattern[kind][i] ? at(next++) : 0;
        Fixed px[7], py[7];
        px[0] = x;
        py[0] = y;
        for (int i = 1; i <= 6; ++i) {
            px[i] = addFixed(px[i - 1], d[2 * (i - 1)]);
            py[i] = addFixed(py[i - 1], d[2 * (i - 1) + 1]);
        }
        if (kind == 3) {
            Fixed d6 = at(10);
            int64_t ddx = std::llabs(int64_t(px[5]) - px[0]), ddy = std::llabs(int64_t(py[5]) - py[0]);
            if (ddy < ddx) {
                px[6] = addFixed(px[5], d6);
                py[6] = py[0];
            } else {
                px[6] = px[0];
                py[6] = addFixed(py[5], d6);
            }
        } else {
            if (!kFlexPattern[kind][9]) py[5] = py[0];
            if (!kFlexPattern[kind][10]) px[6] = px[0];
            if (!kFlexPattern[kind][11]) py[6] = py[0];
        }
        builderCurveTo(builder, px[1], py[1], px[2], py[2], px[3], py[3]);
        builderCurveTo(builder, px[4], py[4], px[5], py[5], px[6], py[6]);
        x = px[6];
        y = py[6];
    }

    void callSubroutine(const CffIndex* index) {
        int32_t number = popInteger(stack);
        if (*err != 0) return;
        if (level >= kCharstringMaxDepth) {
            setFontError(err, FontErrorCode::CharstringSubroutineNesting);
            return;
        }
        int64_t i = int64_t(number) + subrBias(index->count);
        int64_t offset, length;
        cffIndexEntry(&offset, &length, font, index, i < 0 || i > UINT32_MAX ? UINT32_MAX : uint32_t(i));
        if (*err != 0) return;
        if (!openCharstring(&readers[level + 1], err, font->cursor.stream, offset, length)) {
            setFontError(err, FontErrorCode::CharstringSubroutineCannotOpen);
            return;
        }
        ++level;
    }

    void endGlyph() {
        uint32_t n = count();
        takeWidth(n == 1 || n == 5);
        builderClose(builder);
        if (n > 1) setFontError(err, FontErrorCode::CharstringAccentEndchar);
        done = true;
    }

    int32_t readNumberByte() { return static_cast<int32_t>(readCharstringByte(&readers[level])); }

    void step(uint32_t v) {
        CharstringReader* r = &readers[level];
        if (v >= 32 && v <= 246) {
            pushInteger(stack, int32_t(v) - 139);
            return;
        }
        if (v >= 247 && v <= 250) {
            pushInteger(stack, (int32_t(v) - 247) * 256 + readNumberByte() + 108);
            return;
        }
        if (v >= 251 && v <= 254) {
            pushInteger(stack, -(int32_t(v) - 251) * 256 - readNumberByte() - 108);
            return;
        }
        if (v == 28) {
            int32_t hi = readNumberByte();
            pushInteger(stack, static_cast<int16_t>(hi << 8 | readNumberByte()));
            return;
        }
        if (v == 255) {
            uint8_t field[4];
            for (uint8_t& b : field) b = uint8_t(readNumberByte());
            pushFixed(stack, static_cast<Fixed>(bytes::loadBe32(field)));
            return;
        }
        uint32_t n = count();
        switch (v) {
        case 1:
        case 18:
            stems(hstems);
            break;
        case 3:
        case 23:
            stems(vstems);
            break;
        case 19:
        case 20: {
            stems(vstems);
            uint32_t total = hstems->size() + vstems->size();
            if (v == 19) {
                readHintMask(&mask, r, total);
            } else {
                HintMask counters;
                clearHintMask(&counters, err);
                readHintMask(&counters, r, total);
                if (*err == 0) builderCounterMask(builder, &counters);
            }
            break;
        }
        case 21: {
            Fixed dy = popFixed(stack), dx = popFixed(stack);
            takeWidth(n == 3);
            x = addFixed(x, dx);
            y = addFixed(y, dy);
            builderMoveTo(builder, x, y);
            break;
        }
        case 22: {
            Fixed dx = popFixed(stack);
            takeWidth(n == 2);
            x = addFixed(x, dx);
            builderMoveTo(builder, x, y);
            break;
        }
        case 4: {
            Fixed dy = popFixed(stack);
            takeWidth(n == 2);
            y = addFixed(y, dy);
            builderMoveTo(builder, x, y);
            break;
        }
        case 5:
            for (uint32_t i = 0; i + 1 < n; i += 2) lineBy(at(i), at(i + 1));
            break;
        case 6:
        case 7: {
            bool horizontal = v == 6;
            for (uint32_t i = 0; i < n; ++i, horizontal = !horizontal) {
                if (horizontal) {
                    lineBy(at(i), 0);
                } else {
                    lineBy(0, at(i));
                }
            }
            break;
        }
        case 8:
            for (uint32_t i = 0; i + 6 <= n; i += 6)
                curveBy(at(i), at(i + 1), at(i + 2), at(i + 3), at(i + 4), at(i + 5));
            break;
        case 24: {
            uint32_t i = 0;
            for (; n - i >= 6 + 2; i += 6)
                curveBy(at(i), at(i + 1), at(i + 2), at(i + 3), at(i + 4), at(i + 5));
            lineBy(at(i), at(i + 1));
            break;
        }
        case 25: {
            uint32_t i = 0;
            for (; n - i > 6; i += 2) lineBy(at(i), at(i + 1));
            for (; n - i >= 6; i += 6) curveBy(at(i), at(i + 1), at(i + 2), at(i + 3), at(i + 4), at(i + 5));
            break;
        }
        case 26:
        case 27: {
            uint32_t i = 0;
            Fixed extra = 0;
            if (n & 1) extra = at(i++);
            for (; i + 4 <= n; i += 4) {
                if (v == 26) {
                    curveBy(extra, at(i), at(i + 1), at(i + 2), 0, at(i + 3));
                } else {
                    curveBy(at(i), extra, at(i + 1), at(i + 2), at(i + 3), 0);
                }
                extra = 0;
            }
            break;
        }
        case 30:
        case 31: {
            bool vertical = v == 30;
            for (uint32_t i = 0; i + 4 <= n; i += 4, vertical = !vertical) {
                Fixed last = n - i == 5 ? at(i + 4) : 0;
                if (vertical) {
                    curveBy(0, at(i), at(i + 1), at(i + 2), at(i + 3), last);
                } else {
                    curveBy(at(i), 0, at(i + 1), at(i + 2), last, at(i + 3));
                }
            }
            break;
        }
        case 10:
            callSubroutine(&font->priv.localSubrs);
            return;
        case 29:
            callSubroutine(&font->globalSubrs);
            return;
        case 11:
            if (level == 0) {
                setFontError(err, FontErrorCode::CharstringReturnAtTop);
                return;
            }
            closeCharstring(&readers[level]);
            --level;
            return;
        case 14:
            endGlyph();
            break;
        case 12: {
            uint32_t escape = readCharstringByte(r);
            if (escape >= 34 && escape <= 37) flex(static_cast<int32_t>(escape - 34));
            break;
        }
        default:
            break; // reserved operators do nothing but clear the stack
        }
        clearOperands(stack);
    }
};

} // namespace

void runCharstring(CffFont* font, int32_t* err, OutlineBuilder* builder, Fixed* width, int64_t offset,
                   int64_t length, Fixed xStart, Fixed yStart) {
    CharstringRun run{};
    run.font = font;
    run.err = err;
    run.builder = builder;
    run.width = width;
    run.x = xStart;
    run.y = yStart;
    *width = font->priv.defaultWidthX;
    if (!font->runStorage) {
        font->runHstems.init(font->allocator, err, sizeof(StemHint));
        font->runVstems.init(font->allocator, err, sizeof(StemHint));
        font->runMoves.init(font->allocator, err, sizeof(HintMove));
        font->runStorage = 1;
    }
    for (FontArray* a : {&font->runHstems, &font->runVstems, &font->runMoves}) {
        a->err = err;
        a->clear();
    }
    run.hstems = &font->runHstems;
    run.vstems = &font->runVstems;
    clearHintMask(&run.mask, err);
    attachBuilderHints(builder, run.hstems, run.vstems, &run.mask);
    if (!font->runStack) font->runStack = createOperandStack(font->allocator, err);
    run.stack = font->runStack;
    if (run.stack) {
        run.stack->err = err;
        clearOperands(run.stack);
    }
    int32_t code = 0;
    bool opened = false;
    if (!run.stack) {
        code = static_cast<int32_t>(FontErrorCode::CharstringStackNoMemory);
    } else if (font->hostileGlyphCode) {
        code = font->hostileGlyphCode;
    } else if (*err == 0) {
        opened = openCharstring(&run.readers[0], err, font->cursor.stream, offset, length);
        if (!opened) code = static_cast<int32_t>(FontErrorCode::CharstringCannotOpen);
    }
    if (opened) {
        int32_t budget = kCharstringTokenBudget;
        while (!run.done) {
            CharstringReader* r = &run.readers[run.level];
            uint32_t token;
            if (charstringAtEnd(r)) {
                token = run.level > 0 ? 11 : 14;
            } else {
                token = *r->cursor++;
            }
            if (*err != 0) break;
            if (budget == 0) {
                code = static_cast<int32_t>(FontErrorCode::CharstringTokenBudget);
                break;
            }
            run.step(token);
            --budget;
        }
        if (*err == static_cast<int32_t>(FontErrorCode::CharstringSubroutineNesting)) code = *err;
        if (code == static_cast<int32_t>(FontErrorCode::CharstringTokenBudget) ||
            code == static_cast<int32_t>(FontErrorCode::CharstringSubroutineNesting))
            font->hostileGlyphCode = code;
    }
    setFontError(err, code);
    builderClose(builder);
    attachBuilderHints(builder, nullptr, nullptr, nullptr);
    if (opened) {
        for (int32_t i = 0; i <= run.level; ++i) closeCharstring(&run.readers[i]);
    }
}

void cffGlyphAdvance(CffFont* font, int32_t* err, uint32_t glyph, const CffGlyphTransform* transform,
                     OutlineSink* sink, Fixed advance[2], const CffGlyphStyle* style) {
    if (glyph >= font->charStrings.count) glyph = 0;
    int64_t offset, length;
    cffIndexEntry(&offset, &length, font, &font->charStrings, glyph);
    OutlineBuilder builder;
    initOutlineBuilder(&builder, font->allocator, err, sink, transform, style);
    if (font->runStorage) useBuilderMoves(&builder, &font->runMoves);
    Fixed width = 0;
    runCharstring(font, err, &builder, &width, offset, length, 0, style ? style->yOffset : 0);
    releaseOutlineBuilder(&builder);
    Fixed scaled = fixedMul(transform->xScale, width);
    advance[0] = fixedMul(builder.r11, scaled);
    advance[1] = fixedMul(builder.r12, scaled);
}

} // namespace fonts
