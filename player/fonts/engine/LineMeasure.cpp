#include "player/fonts/engine/LineMeasure.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "player/fonts/engine/FontError.h"

namespace fonts {

namespace {

MeasureSegment* newSegment(LineMeasure* m, int32_t span, Fixed11 amount, MeasureSegment* next,
                           FontErrorCode code) {
    auto* seg = static_cast<MeasureSegment*>(m->allocator->alloc(m->allocator, sizeof(MeasureSegment)));
    if (!seg) {
        setFontError(&m->error, code);
        return nullptr;
    }
    *seg = {span, amount, next};
    return seg;
}

void freeList(FontAllocator* allocator, MeasureSegment* seg) {
    while (seg) {
        MeasureSegment* next = seg->next;
        fontFree(allocator, seg);
        seg = next;
    }
}

// Splits `seg` after `first` units of its span; the amount is divided in
// proportion. False when out of memory (the segment is left whole).
bool splitSegment(LineMeasure* m, MeasureSegment* seg, int32_t first) {
    const Fixed11 firstAmount = mulDivRound(seg->amount, first, seg->span);
    MeasureSegment* rest = newSegment(m, seg->span - first, seg->amount - firstAmount, seg->next,
                                      FontErrorCode::MeasureSplitNoMemory);
    if (!rest) return false;
    seg->span = first;
    seg->amount = firstAmount;
    seg->next = rest;
    return true;
}

// Spreads `d` evenly over the band axis [b, c) of the list.
void addToList(LineMeasure* m, MeasureSegment** list, Fixed11 d, int32_t b, int32_t c) {
    if (d == 0 || c <= b) return;
    MeasureSegment** link = list;
    int32_t pos = 0;
    while (*link && pos < c) {
        MeasureSegment* seg = *link;
        const int32_t end = pos + seg->span;
        if (end <= b) {
            pos = end;
            link = &seg->next;
            continue;
        }
        if (pos < b) {
            if (!splitSegment(m, seg, b - pos)) return;
            pos = b;
            link = &seg->next;
            continue;
        }
        if (end > c) {
            if (!splitSegment(m, seg, c - pos)) return;
            seg->amount += d;
            return;
        }
        const Fixed11 share = mulDivRound(d, seg->span, c - pos);
        seg->amount += share;
        d -= share;
        pos = end;
        link = &seg->next;
    }
    if (pos >= c) return;
    if (pos < b) {
        MeasureSegment* gap = newSegment(m, b - pos, 0, nullptr, FontErrorCode::MeasureAppendNoMemory);
        if (!gap) return;
        *link = gap;
        link = &gap->next;
        pos = b;
    }
    *link = newSegment(m, c - pos, d, nullptr, FontErrorCode::MeasureAddNoMemory);
}

// A deep copy of `src` into the segments of `*dst`, reusing what is there.
bool copyList(LineMeasure* m, MeasureSegment** dst, const MeasureSegment* src) {
    MeasureSegment** link = dst;
    for (; src; src = src->next) {
        if (!*link) {
            *link = newSegment(m, 0, 0, nullptr, FontErrorCode::MeasureCopyNoMemory);
            if (!*link) return false;
        }
        (*link)->span = src->span;
        (*link)->amount = src->amount;
        link = &(*link)->next;
    }
    freeList(m->allocator, *link);
    *link = nullptr;
    return true;
}

bool oddBand(int32_t position) {
    const int64_t magnitude = position < 0 ? -int64_t(position) : int64_t(position);
    return ((magnitude + 1024) >> 11) & 1;
}

bool skipOption(const LineMeasure* m) {
    return fontOption(m->allocator, 0) == 1;
}

} // namespace

LineMeasure* LineMeasure::create(FontAllocator* allocator, int32_t* err) {
    auto* m = fontAllocZeroed<LineMeasure>(allocator, err, FontErrorCode::MeasureCreateNoMemory);
    if (!m) return nullptr;
    m->allocator = allocator;
    m->hangLevel = kNoHangLevel;
    return m;
}

void LineMeasure::destroy(LineMeasure* m) {
    if (!m) return;
    freeList(m->allocator, m->stretch);
    freeList(m->allocator, m->shrink);
    freeList(m->allocator, m->hang);
    fontFree(m->allocator, m);
}

LineMeasure* LineMeasure::clone(const LineMeasure* m) {
    return m ? assign(nullptr, m) : nullptr;
}

LineMeasure* LineMeasure::assign(LineMeasure* target, const LineMeasure* source) {
    if (!source) return target;
    const bool made = !target;
    if (made) {
        target = create(source->allocator, nullptr);
        if (!target) return nullptr;
    }
    if (target == source) return target;
    target->natural = source->natural;
    target->hangLevel = source->hangLevel;
    target->hangWeight = source->hangWeight;
    target->error = source->error;
    if (!copyList(target, &target->stretch, source->stretch) ||
        !copyList(target, &target->shrink, source->shrink) ||
        !copyList(target, &target->hang, source->hang)) {
        if (made) {
            destroy(target);
            return nullptr;
        }
    }
    return target;
}

void LineMeasure::reset(LineMeasure* m) {
    if (!m) return;
    freeList(m->allocator, m->stretch);
    freeList(m->allocator, m->shrink);
    freeList(m->allocator, m->hang);
    m->stretch = m->shrink = m->hang = nullptr;
    m->hangLevel = kNoHangLevel;
    m->hangWeight = 0;
}

void LineMeasure::addAdvance(LineMeasure* m, const SpacingRule* r, Fixed11 s) {
    if (!m || !r) return;
    m->natural += fixed11Mul(s, r->natural);
    if (r->hangLevel != -1) {
        if (r->hangLevel < m->hangLevel) {
            m->hangLevel = r->hangLevel;
            m->hangWeight = 0;
            freeList(m->allocator, m->hang);
            m->hang = nullptr;
        }
        if (r->hangLevel == m->hangLevel) {
            for (MeasureSegment* seg = m->hang; seg; seg = seg->next) seg->amount += fixed11Mul(seg->span, s);
            m->hangWeight += s;
        }
    }
    if (r->maximum != r->natural) {
        const int32_t b = r->stretchBand * 2048;
        addToList(m, &m->stretch, fixed11Mul(s, r->maximum - r->natural), b, b + 2048);
    }
    if (r->natural != r->minimum) {
        const int32_t b = r->shrinkBand * 2048;
        addToList(m, &m->shrink, fixed11Mul(s, r->natural - r->minimum), b, b + 2048);
    }
}

Fixed11 LineMeasure::fit(const LineMeasure* m, Fixed11 t, LineFitResult* result, bool skip) {
    LineFitResult local;
    LineFitResult& r = result ? *result : local;
    r = LineFitResult{};
    if (!m) return t;
    r.allocator = m->allocator;
    r.hangWeight = m->hangWeight;
    // The excess of a natural width over the target, and what is left of it,
    // can pass 32 bits (a natural width near one end of the range, the
    // target near the other); they are kept in 64, and each use that is
    // 32-bit sees a part no larger than a segment's amount, or a width
    // between the target and the natural width.
    const int64_t excess = int64_t(m->natural) - t;
    if (excess == 0) return t;
    if (excess > 0) {
        int64_t left = excess;
        int32_t p = 0;
        for (const MeasureSegment* seg = m->shrink; seg; seg = seg->next) {
            if (skip && oddBand(p)) {
                p -= seg->span;
                continue;
            }
            if (seg->amount > left) {
                p -= mulDivRound(seg->span, Fixed11(left), seg->amount);
                r.bandPosition = p;
                return t;
            }
            p -= seg->span;
            left -= seg->amount;
        }
        r.bandPosition = p;
        return Fixed11(t + left);
    }
    int64_t deficit = -excess;
    int32_t p = 0;
    for (const MeasureSegment* seg = m->stretch; seg; seg = seg->next) {
        if (skip && oddBand(p)) {
            p += seg->span;
            continue;
        }
        if (seg->amount > deficit) {
            p += mulDivRound(seg->span, Fixed11(deficit), seg->amount);
            r.bandPosition = p;
            return t;
        }
        p += seg->span;
        deficit -= seg->amount;
    }
    r.bandPosition = p;
    if (m->hangLevel == kNoHangLevel) return Fixed11(t - deficit);
    r.hangLevel = m->hangLevel;
    for (const MeasureSegment* seg = m->hang; seg; seg = seg->next) {
        if (seg->amount > deficit) {
            const Fixed11 part = Fixed11(deficit);
            r.hangFactor += mulDivRound(part, seg->span, seg->amount);
            r.hangAmount += mulDivRound(fixed11Mul(part, m->hangWeight), seg->span, seg->amount);
            return t;
        }
        r.hangFactor += seg->span;
        r.hangAmount += fixed11Mul(seg->amount, m->hangWeight);
        deficit -= seg->amount;
    }
    // What no hanging segment took, at most the widest width.
    const Fixed11 rest = Fixed11(std::min<int64_t>(deficit, INT32_MAX));
    if (m->hangWeight != 0) r.hangFactor += fixed11Div(rest, m->hangWeight);
    r.hangAmount += rest;
    return t;
}

int32_t LineMeasure::fitsWhenShrunk(const LineMeasure* m, Fixed11 t) {
    if (!m) return 1;
    return fit(m, t, nullptr, skipOption(m)) <= t ? 1 : 0;
}

void LineMeasure::rank(const LineMeasure* m, Fixed11 t, int32_t* klass, int32_t* amount) {
    LineFitResult r;
    const Fixed11 reached = m ? fit(m, t, &r, skipOption(m)) : t;
    int32_t k = 0, a = 0;
    if (reached == t) {
        if (r.hangLevel == kNoHangLevel) {
            a = r.bandPosition < 0 ? -r.bandPosition : r.bandPosition;
        } else {
            k = r.hangLevel + 1;
            a = r.hangFactor;
        }
    } else {
        k = 0x7FFFFFFF;
        a = reached < t ? t - reached : 0x7FFFFFFF;
    }
    if (klass) *klass = k;
    if (amount) *amount = a;
}

Fixed11 LineMeasure::ruleAmount(const LineFitResult* result, const SpacingRule* r, Fixed11 s,
                                bool naturalOnly) {
    if (!r) return 0;
    if (naturalOnly || !result) return fixed11Mul(s, r->natural);
    const int32_t p = result->bandPosition;
    const bool stretching = p >= 0;
    const int32_t along = stretching ? p : -p;
    const int32_t band = (stretching ? r->stretchBand : r->shrinkBand) * 2048;
    const Fixed11 limit = stretching ? r->maximum : r->minimum;
    Fixed11 amount;
    if (along < band)
        amount = r->natural;
    else if (along < band + 2048)
        amount = r->natural + fixed11Mul(along - band, limit - r->natural);
    else
        amount = limit;
    Fixed11 out = fixed11Mul(s, amount);
    if (r->hangLevel != -1 && r->hangLevel == result->hangLevel && result->hangWeight != 0)
        out += mulDivRound(s, result->hangAmount, result->hangWeight);
    return out;
}

size_t boundedLength(const char* bytes, size_t limit) {
    if (!bytes) return 0;
    size_t n = 0;
    while (n < limit && bytes[n]) ++n;
    return n;
}

int32_t compareBounded(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength < bLength) return -1;
    if (bLength == 0) return 0;
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    const int c = std::strncmp(a, b, bLength);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t checkedCopy(void* destination, size_t destinationSize, const void* source, size_t sourceSize) {
    if (!destination || !source) return -1;
    if (destinationSize < sourceSize) return -2;
    std::memmove(destination, source, sourceSize);
    return 0;
}

float blurQualitySpread(int32_t quality) {
    static constexpr float kSpread[] = {
#include "player/blur/BlurQualitySpread.def"
    };
    if (quality >= 0 && quality < int32_t(sizeof(kSpread) / sizeof(kSpread[0]))) return kSpread[quality];
    return float(quality / 2);
}

} // namespace fonts
