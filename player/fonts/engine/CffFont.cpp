#include "player/fonts/engine/CffFont.h"

#include <cstring>

namespace fonts {

uint32_t cursorReadU8(CffCursor* c) {
    uint32_t v = readU8(c->stream, c->err, c->position);
    c->position += 1;
    return v;
}
uint32_t cursorReadU16(CffCursor* c) {
    uint32_t v = readU16(c->stream, c->err, c->position);
    c->position += 2;
    return v;
}
uint32_t cursorReadU32(CffCursor* c) {
    uint32_t v = readU32(c->stream, c->err, c->position);
    c->position += 4;
    return v;
}
uint32_t cursorReadOffset(CffCursor* c, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = v << 8 | cursorReadU8(c);
    return v;
}

namespace {

constexpr Frac kCffMilli = 1073742; // 0.001 in 2.30

int32_t wrapCffSum(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// The escaped (12 x) operators of a DICT.
void runEscapedDictOperator(CffFont* f, CffOperandStack* s, uint32_t op) {
    CffPrivateDict& pv = f->priv;
    switch (op) {
    case 0:
        f->copyright = popInteger(s);
        break;
    case 1:
        f->isFixedPitch = popInteger(s);
        break;
    case 2:
        f->italicAngle = popFixed(s);
        break;
    case 3:
        f->underlinePosition = popFixed(s);
        break;
    case 4:
        f->underlineThickness = popFixed(s);
        break;
    case 5:
        pv.paintType = popInteger(s);
        break;
    case 6: {
        int32_t type = popInteger(s);
        if (type != 2 && type != 3) setFontError(f->err, FontErrorCode::CffCharstringType);
        break;
    }
    case 7:
        for (int i = 5; i >= 0; --i) f->fontMatrix[i] = popFrac(s);
        break;
    case 8:
        f->strokeWidth = popFixed(s);
        break;
    case 9: {
        Fixed scale = popFixed(s);
        if (scale >= 0) pv.blueScale = scale;
        break;
    }
    case 10:
        pv.blueShift = popFixed(s);
        break;
    case 11:
        pv.blueFuzz = popFixed(s);
        break;
    case 12:
        readDeltaArrayAbsolute(pv.stemSnapH, s, 12);
        break;
    case 13:
        readDeltaArrayAbsolute(pv.stemSnapV, s, 12);
        break;
    case 14:
    case 18:
    case 19:
    case 23:
    case 40:
    case 41:
        break;
    case 15:
        dropOperands(s, 1);
        break;
    case 16:
        if (popInteger(s) != -1) setFontError(f->err, FontErrorCode::CffLenIV);
        break;
    case 17:
        pv.languageGroup = popInteger(s);
        break;
    case 20:
    case 39:
        setFontError(f->err, FontErrorCode::CffSyntheticFont);
        break;
    case 21:
        f->postScript = popInteger(s);
        break;
    case 22:
        f->baseFontName = popInteger(s);
        break;
    case 24:
        setFontError(f->err, FontErrorCode::CffMultipleMaster);
        break;
    case 30:
        f->supplement = popInteger(s);
        f->ordering = popInteger(s);
        f->registry = popInteger(s);
        f->isCid = 1;
        break;
    case 31:
        f->cidFontVersion = popFixed(s);
        break;
    case 32:
        f->cidFontRevision = popInteger(s);
        break;
    case 33:
        if (popInteger(s) != 0) setFontError(f->err, FontErrorCode::CffCidFontType);
        break;
    case 34:
        f->cidCount = popInteger(s);
        break;
    case 35:
        f->uidBase = popInteger(s);
        break;
    case 36:
        f->fdArrayOffset = f->base + popInteger(s);
        break;
    case 37:
        f->fdSelectOffset = f->base + popInteger(s);
        break;
    case 38:
        pv.fontName = popInteger(s);
        break;
    default:
        setFontError(f->err, FontErrorCode::CffUnknownEscapedOperator);
        break;
    }
}

void runDictOperator(CffFont* f, CffOperandStack* s, uint32_t op, int64_t dictStart) {
    CffPrivateDict& pv = f->priv;
    switch (op) {
    case 0:
        f->version = popInteger(s);
        break;
    case 1:
        f->notice = popInteger(s);
        break;
    case 2:
        f->fullName = popInteger(s);
        break;
    case 3:
        f->familyName = popInteger(s);
        break;
    case 4:
        f->weight = popInteger(s);
        break;
    case 5:
        for (int i = 3; i >= 0; --i) f->fontBBox[i] = popFixed(s);
        break;
    case 6:
        readDeltaArrayAbsolute(pv.blueValues, s, 14);
        break;
    case 7:
        readDeltaArrayAbsolute(pv.otherBlues, s, 10);
        break;
    case 8:
        readDeltaArrayAbsolute(pv.familyBlues, s, 14);
        break;
    case 9:
        readDeltaArrayAbsolute(pv.familyOtherBlues, s, 10);
        break;
    case 10:
        pv.stdHW = popFixed(s);
        break;
    case 11:
        pv.stdVW = popFixed(s);
        break;
    case 13:
        f->uniqueId = popInteger(s);
        break;
    case 14:
    case 15:
    case 16:
        break;
    case 17:
        f->charStringsOffset = f->base + popInteger(s);
        break;
    case 18: {
        int32_t offset = popInteger(s);
        f->privateSize = popInteger(s);
        f->privateOffset = f->base + offset;
        break;
    }
    case 19:
        f->localSubrsOffset = dictStart + popInteger(s);
        break;
    case 20:
        pv.defaultWidthX = popFixed(s);
        break;
    case 21:
        pv.nominalWidthX = popFixed(s);
        break;
    default:
        setFontError(f->err, FontErrorCode::CffReservedOperator);
        break;
    }
}

} // namespace

void resetPrivateDict(CffPrivateDict* pv) {
    std::memset(pv, 0, sizeof *pv);
    pv->blueScale = 2597;
    pv->blueShift = 7 * kFixedOne;
    pv->blueFuzz = kFixedOne;
    pv->stdHW = -1;
    pv->stdVW = -1;
}

CffFont* openCffFont(FontAllocator* allocator, int32_t* err, CffCursor* cursor) {
    CffFont* f = fontAllocZeroed<CffFont>(allocator, err, FontErrorCode::CffNoMemory);
    if (!f) return nullptr;
    f->allocator = allocator;
    f->err = err;
    f->cursor = *cursor;
    f->cursor.err = err;
    f->fontMatrix[0] = f->fontMatrix[3] = kCffMilli;
    resetPrivateDict(&f->priv);
    f->currentFontDict = -1;
    f->base = cursor->position;

    CffCursor& c = f->cursor;
    f->majorVersion = cursorReadU8(&c);
    f->minorVersion = cursorReadU8(&c);
    f->headerSize = cursorReadU8(&c);
    f->offsetSize = cursorReadU8(&c);
    if (*err == 0 && f->majorVersion != 1) setFontError(err, FontErrorCode::CffVersion);
    if (*err == 0) {
        int64_t p = readCffIndexHeader(f, f->base + f->headerSize, &f->nameIndex);
        if (*err == 0 && f->nameIndex.count != 1) setFontError(err, FontErrorCode::CffFontCount);
        if (*err == 0) p = readCffIndexHeader(f, p, &f->topDictIndex);
        if (*err == 0) p = readCffIndexHeader(f, p, &f->stringIndex);
        if (*err == 0) readCffIndexHeader(f, p, &f->globalSubrs);
    }
    if (*err == 0) {
        int64_t offset, length;
        cffIndexEntry(&offset, &length, f, &f->topDictIndex, 0);
        if (*err == 0) parseCffDict(f, offset, length);
    }
    if (*err == 0 && f->charStringsOffset == 0) setFontError(err, FontErrorCode::CffNoCharStrings);
    if (*err == 0) {
        std::memcpy(f->topFontMatrix, f->fontMatrix, sizeof f->fontMatrix);
        readCffIndexHeader(f, f->charStringsOffset, &f->charStrings);
    }
    if (*err == 0) {
        if (f->isCid) {
            if (f->fdArrayOffset) readCffIndexHeader(f, f->fdArrayOffset, &f->fdArray);
            if (*err == 0 && (f->fdArray.count < 1 || f->fdArray.count > 256))
                setFontError(err, FontErrorCode::CffFdArrayCount);
        } else {
            loadPrivateDict(f);
        }
    }
    if (*err != 0) {
        fontFree(allocator, f);
        return nullptr;
    }
    return f;
}

void destroyCffFont(CffFont* f) {
    if (!f) return;
    if (f->runStorage) {
        f->runHstems.release();
        f->runVstems.release();
        f->runMoves.release();
    }
    destroyOperandStack(f->runStack);
    fontFree(f->allocator, f);
}

int64_t readCffIndexHeader(CffFont* f, int64_t p, CffIndex* out) {
    *out = CffIndex{};
    CffCursor& c = f->cursor;
    c.position = p;
    out->count = cursorReadU16(&c);
    if (out->count == 0) return p + 2;
    out->offsetSize = cursorReadU8(&c);
    if (out->offsetSize == 0 || out->offsetSize > 4) {
        setFontError(f->err, FontErrorCode::CffIndexOffsetSize);
        out->offsetSize = 1;
    }
    out->offsetArray = p + 3;
    out->data = p + 3 + int64_t(out->offsetSize) * (int64_t(out->count) + 1);
    c.position = out->offsetArray + int64_t(out->offsetSize) * out->count;
    return out->data + int64_t(cursorReadOffset(&c, out->offsetSize)) - 1;
}

void cffIndexEntry(int64_t* offset, int64_t* length, CffFont* f, const CffIndex* index, uint32_t i) {
    *offset = 0;
    *length = 0;
    if (i >= index->count) {
        setFontError(f->err, FontErrorCode::CffIndexEntry);
        return;
    }
    CffCursor& c = f->cursor;
    c.position = index->offsetArray + int64_t(index->offsetSize) * i;
    int64_t first = cursorReadOffset(&c, index->offsetSize);
    int64_t next = cursorReadOffset(&c, index->offsetSize);
    *offset = index->data + first - 1;
    *length = next - first;
}

void parseCffDict(CffFont* f, int64_t p, int64_t length) {
    CffOperandStack* s = createOperandStack(f->allocator, f->err);
    if (!s) {
        setFontError(f->err, FontErrorCode::CffDictStackNoMemory);
        return;
    }
    CffCursor& c = f->cursor;
    c.position = p;
    int64_t end = p + length;
    while (c.position < end && *f->err == 0) {
        uint32_t v = cursorReadU8(&c);
        if (v >= 32 && v <= 246) {
            pushInteger(s, int32_t(v) - 139);
        } else if (v >= 247 && v <= 250) {
            pushInteger(s, (int32_t(v) - 247) * 256 + int32_t(cursorReadU8(&c)) + 108);
        } else if (v >= 251 && v <= 254) {
            pushInteger(s, -(int32_t(v) - 251) * 256 - int32_t(cursorReadU8(&c)) - 108);
        } else if (v == 28) {
            pushInteger(s, static_cast<int16_t>(cursorReadU16(&c)));
        } else if (v == 29) {
            pushInteger(s, static_cast<int32_t>(cursorReadU32(&c)));
        } else if (v == 30) {
            readCffReal(f, s, end);
        } else if (v == 12) {
            runEscapedDictOperator(f, s, cursorReadU8(&c));
            clearOperands(s);
        } else {
            // 22-27, 31 and 255 are reserved and reported as such.
            runDictOperator(f, s, v, p);
            clearOperands(s);
        }
    }
    destroyOperandStack(s);
    if (c.position > end) setFontError(f->err, FontErrorCode::CffDictOverrun);
}

void readCffReal(CffFont* f, CffOperandStack* s, int64_t end) {
    CffCursor& c = f->cursor;
    int64_t mantissa = 0, exponentValue = 0;
    int64_t decimalExponent = 0;
    bool full = false, point = false, exponent = false, exponentNegative = false, negative = false;
    bool first = true, ok = true, done = false;
    uint32_t byte = 0;
    for (int nibbleIndex = 0; ok && !done; ++nibbleIndex) {
        if ((nibbleIndex & 1) == 0) {
            if (c.position >= end) {
                ok = false;
                break;
            }
            byte = cursorReadU8(&c);
        }
        uint32_t n = (nibbleIndex & 1) ? byte & 0xF : byte >> 4;
        if (n <= 9) {
            if (exponent) {
                if (exponentValue > 214748363) {
                    ok = false;
                } else {
                    exponentValue = exponentValue * 10 + n;
                }
            } else if (!full && mantissa < 214748364) {
                mantissa = mantissa * 10 + n;
                if (point) --decimalExponent;
            } else {
                if (!full && n > 4) ++mantissa;
                full = true;
                if (!point) ++decimalExponent;
            }
        } else if (n == 0xA) {
            if (point || exponent) ok = false;
            point = true;
        } else if (n == 0xB || n == 0xC) {
            if (exponent) ok = false;
            exponent = true;
            exponentNegative = n == 0xC;
        } else if (n == 0xD) {
            ok = false;
        } else if (n == 0xE) {
            if (!first) ok = false;
            negative = true;
        } else {
            done = true;
        }
        first = false;
    }
    int64_t combined = decimalExponent + (exponentNegative ? -exponentValue : exponentValue);
    if (ok && (combined > INT32_MAX || combined < INT32_MIN)) ok = false;
    uint64_t value = 0; // 32.32 magnitude
    bool integerOnly = false;
    if (ok && combined > 0) {
        for (int64_t i = 0; i < combined && mantissa != 0; ++i) {
            if (mantissa > 214748363) {
                ok = false;
                break;
            }
            mantissa *= 10;
        }
    }
    if (!ok) {
        setFontError(f->err, FontErrorCode::CffReal);
        return;
    }
    if (combined >= 0) {
        if (mantissa > 32768 || (mantissa == 32768 && !negative))
            integerOnly = true;
        else
            value = uint64_t(mantissa) << 32;
    } else if (combined >= -18) {
        value = uint64_t(mantissa) << 32;
        int64_t remaining = -combined;
        while (remaining > 5) {
            value /= 100000;
            remaining -= 5;
        }
        static const uint32_t powers[] = {1, 10, 100, 1000, 10000, 100000};
        value /= powers[remaining];
    }
    if (integerOnly) {
        pushInteger(s, static_cast<int32_t>(negative ? -mantissa : mantissa));
        return;
    }
    uint64_t fixedMagnitude = (value + 0x8000) >> 16;
    if (fixedMagnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) {
        uint64_t whole = (value + 0x80000000ull) >> 32;
        pushInteger(s, static_cast<int32_t>(negative ? -int64_t(whole) : int64_t(whole)));
    } else if (value < (uint64_t(2) << 32) && (value & 0xFFFF) != 0) {
        int64_t frac = static_cast<int64_t>((value + 2) >> 2);
        pushFrac(s, static_cast<Frac>(negative ? -frac : frac));
    } else {
        pushFixed(s, static_cast<Fixed>(negative ? -int64_t(fixedMagnitude) : int64_t(fixedMagnitude)));
    }
}

void readDeltaArray(Fixed* values, CffOperandStack* s, uint32_t max) {
    uint32_t count = operandCount(s);
    if (count > max) {
        dropOperands(s, count - max);
        count = max;
    }
    values[0] = static_cast<Fixed>(count);
    for (uint32_t i = count; i >= 1; --i) values[i] = popFixed(s);
}

void readDeltaArrayAbsolute(Fixed* values, CffOperandStack* s, uint32_t max) {
    readDeltaArray(values, s, max);
    for (int32_t i = 2; i <= values[0]; ++i) values[i] = wrapCffSum(int64_t(values[i]) + values[i - 1]);
}

uint32_t fdSelectLookup(CffFont* f, uint32_t glyph) {
    if (f->fdSelectOffset == 0) return 0;
    CffCursor& c = f->cursor;
    c.position = f->fdSelectOffset;
    uint32_t format = cursorReadU8(&c);
    if (format == 0) {
        c.position = f->fdSelectOffset + 1 + glyph;
        return cursorReadU8(&c);
    }
    if (format != 3) {
        setFontError(f->err, FontErrorCode::CffFdSelectFormat);
        return 0;
    }
    uint32_t ranges = cursorReadU16(&c);
    if (ranges == 0) return 0;
    uint32_t firstGlyph = cursorReadU16(&c);
    for (uint32_t i = 0; i < ranges && *f->err == 0; ++i) {
        if (firstGlyph >= f->charStrings.count) break;
        uint32_t fd = cursorReadU8(&c);
        uint32_t next = cursorReadU16(&c); // the next range's first glyph, or the sentinel
        if (firstGlyph <= glyph && glyph < next) return fd;
        firstGlyph = next;
    }
    setFontError(f->err, FontErrorCode::CffFdSelectRange);
    return 0;
}

int32_t selectFontDict(CffFont* f, uint32_t glyph) {
    if (f->fdArray.count == 0) return 0;
    uint32_t fd = fdSelectLookup(f, glyph);
    if (*f->err != 0) {
        f->currentFontDict = -1;
        return 0;
    }
    if (static_cast<int32_t>(fd) == f->currentFontDict) return 0;
    resetPrivateDict(&f->priv);
    std::memcpy(f->fontMatrix, f->topFontMatrix, sizeof f->fontMatrix);
    // A Font DICT without its own Private DICT or Subrs must not inherit the
    // previous one's.
    f->privateOffset = f->privateSize = f->localSubrsOffset = 0;
    int64_t offset, length;
    cffIndexEntry(&offset, &length, f, &f->fdArray, fd);
    if (*f->err == 0) parseCffDict(f, offset, length);
    if (*f->err == 0) loadPrivateDict(f);
    if (*f->err != 0) {
        f->currentFontDict = -1;
        return 0;
    }
    f->currentFontDict = static_cast<int32_t>(fd);
    return 1;
}

void loadPrivateDict(CffFont* f) {
    if (f->privateOffset == 0) {
        setFontError(f->err, FontErrorCode::CffNoPrivateDict);
        return;
    }
    parseCffDict(f, f->privateOffset, f->privateSize);
    if (*f->err == 0 && f->localSubrsOffset) readCffIndexHeader(f, f->localSubrsOffset, &f->priv.localSubrs);
}

void concatFontMatrix(Fixed* r, const Frac* m, const Fixed* t) {
    r[0] = wrapCffSum(int64_t(fracMul(m[0], t[0])) + fracMul(m[1], t[2]));
    r[1] = wrapCffSum(int64_t(fracMul(m[0], t[1])) + fracMul(m[1], t[3]));
    r[2] = wrapCffSum(int64_t(fracMul(m[2], t[0])) + fracMul(m[3], t[2]));
    r[3] = wrapCffSum(int64_t(fracMul(m[2], t[1])) + fracMul(m[3], t[3]));
    r[4] = wrapCffSum(int64_t(fracMul(m[4], t[0])) + fracMul(m[5], t[2]));
    r[5] = wrapCffSum(int64_t(fracMul(m[4], t[1])) + fracMul(m[5], t[3]));
}

} // namespace fonts
