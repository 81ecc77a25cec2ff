#include "player/fonts/engine/CffHintMap.h"

#include <cstring>
#include <initializer_list>

namespace fonts {

namespace {

constexpr Fixed kHalfPixel = 0x8000;

Fixed roundPixel(Fixed v) {
    return static_cast<Fixed>((int64_t(v) + kHalfPixel) & ~int64_t(0xFFFF));
}

Fixed absFixed(Fixed v) {
    return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v;
}

bool maskBit(const HintMask* m, uint32_t i) {
    return i < 8 * sizeof m->bytes && (m->bytes[i >> 3] & (0x80u >> (i & 7)));
}

void clearMaskBit(HintMask* m, uint32_t i) {
    if (i < 8 * sizeof m->bytes) m->bytes[i >> 3] &= static_cast<uint8_t>(~(0x80u >> (i & 7)));
}

void addZone(BlueZones* z, Fixed bottom, Fixed top, bool isBottom, Fixed* largest) {
    if (top < bottom || z->count >= kMaxBlueZones) return;
    BlueZone& b = z->zones[z->count++];
    b.bottom = bottom;
    b.top = top;
    b.isBottom = isBottom;
    b.flat = isBottom ? top : bottom;
    Fixed h = static_cast<Fixed>(int64_t(top) - bottom);
    if (h > *largest) *largest = h;
}

} // namespace

void setupBlueZones(BlueZones* z, const CffPrivateDict* priv, Fixed yScale, int32_t ascender,
                    int32_t descender, int32_t unitsPerEm, Fixed yDarkening, bool darkeningRequested) {
    std::memset(z, 0, sizeof *z);
    z->priv = priv;
    z->yScale = yScale;
    z->blueScale = priv->blueScale;
    z->yDarkening = yDarkening;
    int32_t em = unitsPerEm ? unitsPerEm : 1000;
    int32_t asc = 880, desc = -120;
    if (int64_t(ascender) - descender == em) {
        asc = ascender;
        desc = descender;
    }
    const Fixed ascF = asc * kFixedOne, descF = desc * kFixedOne;
    const Fixed* bv = priv->blueValues;
    const Fixed raise = static_cast<Fixed>(2 * int64_t(yDarkening));
    if (priv->languageGroup == 1 &&
        (bv[0] == 0 || (bv[0] == 4 && bv[1] < descF && bv[2] < descF && bv[3] > ascF && bv[4] > ascF))) {
        z->emBox = 1;
        z->emBottom = HintEdge{HintEdgeFixed | HintEdgeSynthetic | HintEdgeBottomGhost, 0, descF,
                               roundPixel(fixedMul(descF, yScale)) - kHalfPixel, yScale};
        Fixed top = addWrap(ascF, raise);
        z->emTop = HintEdge{HintEdgeFixed | HintEdgeSynthetic | HintEdgeTopGhost, 0, top,
                            roundPixel(fixedMul(top, yScale)) + kHalfPixel, yScale};
        return;
    }
    Fixed largest = 0;
    for (int32_t i = 0; i + 1 < bv[0]; i += 2) {
        if (i == 0)
            addZone(z, bv[1], bv[2], true, &largest);
        else
            addZone(z, addWrap(bv[i + 1], raise), addWrap(bv[i + 2], raise), false, &largest);
    }
    const Fixed* ob = priv->otherBlues;
    for (int32_t i = 0; i + 1 < ob[0]; i += 2) addZone(z, ob[i + 1], ob[i + 2], true, &largest);

    // Family alignment: a flat edge less than a pixel from the family's takes it.
    if (yScale > 0) {
        const Fixed pixel = fixedDiv(kFixedOne, yScale);
        const Fixed* fb = priv->familyBlues;
        const Fixed* fob = priv->familyOtherBlues;
        for (uint32_t k = 0; k < z->count; ++k) {
            BlueZone& zone = z->zones[k];
            Fixed best = pixel, target = zone.flat;
            if (zone.isBottom) {
                for (int32_t i = 0; i + 1 < fob[0]; i += 2) {
                    Fixed d = absFixed(static_cast<Fixed>(int64_t(zone.flat) - fob[i + 2]));
                    if (d < best) {
                        best = d;
                        target = fob[i + 2];
                        if (d == 0) break;
                    }
                }
                if (fb[0] >= 2) {
                    Fixed d = absFixed(static_cast<Fixed>(int64_t(zone.flat) - fb[2]));
                    if (d < best) target = fb[2];
                }
            } else {
                for (int32_t i = 2; i + 1 < fb[0]; i += 2) {
                    Fixed v = addWrap(fb[i + 1], raise);
                    Fixed d = absFixed(static_cast<Fixed>(int64_t(zone.flat) - v));
                    if (d < best) {
                        best = d;
                        target = v;
                    }
                }
            }
            zone.flat = target;
        }
    }
    if (largest > 0) {
        Fixed inverse = fixedDiv(kFixedOne, largest);
        if (inverse < z->blueScale) z->blueScale = inverse;
    }
    if (yScale < z->blueScale) {
        z->suppressOvershoot = 1;
        Fixed shift = fixedMul(39322, kFixedOne - fixedDiv(yScale, z->blueScale)); // 0.6
        z->shift = shift < 0x7FFF ? shift : 0x7FFF;
        if (darkeningRequested) z->shift = 0;
    }
    for (uint32_t k = 0; k < z->count; ++k) {
        BlueZone& zone = z->zones[k];
        Fixed device = fixedMul(zone.flat, yScale);
        device = zone.isBottom ? device - z->shift : device + z->shift;
        zone.deviceFlat = roundPixel(device);
    }
}

void initHintMap(HintMap* map, const BlueZones* zones, HintMap* initial, FontArray* moves, Fixed scale,
                 bool enabled) {
    map->zones = zones;
    map->initial = initial;
    map->moves = moves;
    map->valid = 0;
    map->enabled = enabled;
    map->scale = scale;
    map->count = 0;
    map->lastIndex = 0;
}

HintEdge makeHintEdge(FontArray* stems, uint32_t i, const BlueZones* zones, Fixed yOffset, Fixed scale,
                      bool low) {
    HintEdge e{};
    if (i >= stems->size()) return e;
    const StemHint* stem = static_cast<const StemHint*>(stems->at(i));
    const Fixed raise = static_cast<Fixed>(2 * int64_t(zones ? zones->yDarkening : 0));
    const int64_t width = int64_t(stem->high) - stem->low;
    if (width == -21 * int64_t(kFixedOne)) {
        if (!low) return e;
        e.flags = HintEdgeBottomGhost;
        e.position = stem->high;
    } else if (width == -20 * int64_t(kFixedOne)) {
        if (low) return e;
        e.flags = HintEdgeTopGhost;
        e.position = addWrap(stem->low, raise);
    } else if (low) {
        e.flags = HintEdgeStemLow;
        e.position = stem->low < stem->high ? stem->low : stem->high;
    } else {
        e.flags = HintEdgeStemHigh;
        e.position = addWrap(stem->low < stem->high ? stem->high : stem->low, raise);
    }
    e.position = addWrap(e.position, yOffset);
    e.stem = i;
    e.scale = scale;
    if (stem->flags & kStemPositioned) {
        e.device = low ? stem->deviceLow : stem->deviceHigh;
        e.flags |= HintEdgeFixed;
    } else {
        e.device = fixedMul(e.position, scale);
    }
    return e;
}

bool captureBlueZone(const BlueZones* zones, HintEdge* low, HintEdge* high) {
    if (!zones || zones->count == 0) return false;
    const Fixed fuzz = zones->priv->blueFuzz, shift = zones->priv->blueShift;
    Fixed delta = 0;
    bool captured = false;
    for (uint32_t k = 0; k < zones->count && !captured; ++k) {
        const BlueZone& z = zones->zones[k];
        const int64_t lo = int64_t(z.bottom) - fuzz, hi = int64_t(z.top) + fuzz;
        if (z.isBottom) {
            if (!low || !(low->flags & (HintEdgeBottomGhost | HintEdgeStemLow))) continue;
            if (low->position < lo || low->position > hi) continue;
            Fixed target = z.deviceFlat;
            if (!zones->suppressOvershoot) {
                target = roundPixel(low->device);
                if (int64_t(z.top) - low->position >= shift && target > z.deviceFlat - kFixedOne)
                    target = z.deviceFlat - kFixedOne;
            }
            delta = static_cast<Fixed>(int64_t(target) - low->device);
            captured = true;
        } else {
            if (!high || !(high->flags & (HintEdgeTopGhost | HintEdgeStemHigh))) continue;
            if (high->position < lo || high->position > hi) continue;
            Fixed target = z.deviceFlat;
            if (!zones->suppressOvershoot) {
                target = roundPixel(high->device);
                if (int64_t(high->position) - z.bottom >= shift && target < z.deviceFlat + kFixedOne)
                    target = z.deviceFlat + kFixedOne;
            }
            delta = static_cast<Fixed>(int64_t(target) - high->device);
            captured = true;
        }
    }
    if (!captured) return false;
    for (HintEdge* e : {low, high}) {
        if (e && e->flags) {
            e->device = addWrap(e->device, delta);
            e->flags |= HintEdgeFixed;
        }
    }
    return true;
}

void insertHintPair(HintMap* map, const HintEdge* a, const HintEdge* b) {
    HintEdge first{}, second{};
    uint32_t n = 0;
    if (a && a->flags) first = *a, n = 1;
    if (b && b->flags) {
        if (n) {
            second = *b;
            n = 2;
        } else {
            first = *b;
            n = 1;
        }
    }
    if (n == 0) return;
    uint32_t place = 0;
    while (place < map->count && map->edges[place].position <= first.position) ++place;
    if (place < map->count) {
        const HintEdge& next = map->edges[place];
        if ((n == 2 && next.position < second.position) || (next.flags & HintEdgeStemHigh)) return;
    }
    HintMap* initial = map->initial;
    if (!(first.flags & HintEdgeFixed) && initial && initial->valid && initial != map) {
        if (n == 2) {
            Fixed mid = static_cast<Fixed>((int64_t(first.position) + second.position) / 2);
            Fixed centre = mapCoordinate(initial, mid);
            Fixed half =
                fixedMul(static_cast<Fixed>(int64_t(second.position) - first.position), map->scale) / 2;
            first.device = static_cast<Fixed>(int64_t(centre) - half);
            second.device = static_cast<Fixed>(int64_t(centre) + half);
        } else {
            first.device = mapCoordinate(initial, first.position);
        }
    }
    const Fixed top = n == 2 ? second.device : first.device;
    if (place > 0 && first.device < map->edges[place - 1].device) return;
    if (place < map->count && top > map->edges[place].device) return;
    if (map->count + n > kHintMapMaxEdges) return;
    std::memmove(&map->edges[place + n], &map->edges[place], (map->count - place) * sizeof(HintEdge));
    map->edges[place] = first;
    if (n == 2) map->edges[place + 1] = second;
    map->count += n;
}

void adjustHints(HintMap* map) {
    FontArray* moves = map->moves;
    if (moves) moves->clear();
    HintEdge* e = map->edges;
    const uint32_t count = map->count;
    for (uint32_t i = 0; i < count;) {
        const bool pair = (e[i].flags & HintEdgeStemLow) && i + 1 < count;
        const uint32_t j = pair ? i + 1 : i;
        if (!(e[i].flags & HintEdgeFixed)) {
            auto upOf = [](Fixed d) { return (d & 0xFFFF) ? kFixedOne - (d & 0xFFFF) : 0; };
            Fixed up = upOf(e[i].device), down = -(e[i].device & 0xFFFF);
            if (pair) {
                Fixed up2 = upOf(e[j].device), down2 = -(e[j].device & 0xFFFF);
                if (up2 < up) up = up2;
                if (down2 > down) down = down2;
            }
            const bool crowdedBelow =
                i > 0 && int64_t(e[i].device) + down < int64_t(e[i - 1].device) + kHalfPixel;
            Fixed move;
            if (j + 1 < count && int64_t(e[j].device) + up > int64_t(e[j + 1].device) - kHalfPixel) {
                // No room above: down if there is room there, and remember what
                // moving up would have given.
                bool defer;
                if (crowdedBelow) {
                    move = 0;
                    defer = true;
                } else {
                    move = down;
                    defer = up < -down;
                }
                if (defer && moves && !(e[j + 1].flags & HintEdgeFixed)) {
                    HintMove m{j, static_cast<Fixed>(up - move)};
                    moves->append(&m);
                }
            } else if (crowdedBelow) {
                move = up;
            } else {
                move = -down < up ? down : up;
            }
            e[i].device = addWrap(e[i].device, move);
            if (pair) e[j].device = addWrap(e[j].device, move);
        }
        i = j + 1;
    }
    // Deferred moves, last recorded first, while the edge above keeps half a
    // pixel of room.
    if (moves) {
        for (uint32_t k = moves->size(); k-- > 0;) {
            HintMove m;
            std::memcpy(&m, moves->at(k), sizeof m);
            uint32_t j = m.edge;
            if (j + 1 >= count) continue;
            if (int64_t(e[j].device) + m.delta + kHalfPixel > e[j + 1].device) continue;
            e[j].device = addWrap(e[j].device, m.delta);
            if (j > 0 && (e[j].flags & HintEdgeStemHigh) && (e[j - 1].flags & HintEdgeStemLow))
                e[j - 1].device = addWrap(e[j - 1].device, m.delta);
        }
    }
    // Every edge's slope to the next one.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        int64_t dp = int64_t(e[i + 1].position) - e[i].position;
        if (dp > 0 && dp <= INT32_MAX)
            e[i].scale =
                fixedDiv(static_cast<Fixed>(int64_t(e[i + 1].device) - e[i].device), static_cast<Fixed>(dp));
    }
}

void buildHintMap(HintMap* map, FontArray* hstems, FontArray* vstems, HintMask* mask, Fixed yOffset,
                  bool initial) {
    const uint32_t total = hstems->size() + vstems->size();
    if (!initial && map->initial && map->initial != map && !map->initial->valid) {
        HintMask all;
        clearHintMask(&all, mask->err);
        buildHintMap(map->initial, hstems, vstems, &all, yOffset, true);
    }
    // Stems whose pair is in the map are struck off a copy of the mask, so the
    // glyph's own mask is left as the charstring set it.
    HintMask m = *mask;
    if (!m.valid) {
        setAllHints(mask, total);
        m = *mask;
        if (!initial) mask->valid = 1;
    }
    map->count = 0;
    map->lastIndex = 0;
    const BlueZones* zones = map->zones;
    if (zones && zones->emBox) {
        insertHintPair(map, &zones->emBottom, nullptr);
        insertHintPair(map, &zones->emTop, nullptr);
    }
    const uint32_t hcount = hstems->size();
    for (uint32_t i = 0; i < hcount && total <= 8 * sizeof m.bytes; ++i) {
        if (!maskBit(&m, i)) continue;
        HintEdge lo = makeHintEdge(hstems, i, zones, yOffset, map->scale, true);
        HintEdge hi = makeHintEdge(hstems, i, zones, yOffset, map->scale, false);
        if ((lo.flags & HintEdgeFixed) || (hi.flags & HintEdgeFixed) || captureBlueZone(zones, &lo, &hi)) {
            insertHintPair(map, &lo, &hi);
            clearMaskBit(&m, i);
        }
    }
    if (initial) {
        if (map->count == 0 || map->edges[0].position > 0 || map->edges[map->count - 1].position < 0) {
            HintEdge baseline{HintEdgeFixed | HintEdgeSynthetic | HintEdgeBottomGhost, 0, 0, 0, map->scale};
            insertHintPair(map, &baseline, nullptr);
        }
    } else {
        for (uint32_t i = 0; i < hcount && total <= 8 * sizeof m.bytes; ++i) {
            if (!maskBit(&m, i)) continue;
            HintEdge lo = makeHintEdge(hstems, i, zones, yOffset, map->scale, true);
            HintEdge hi = makeHintEdge(hstems, i, zones, yOffset, map->scale, false);
            insertHintPair(map, &lo, &hi);
        }
    }
    adjustHints(map);
    if (!initial) {
        for (uint32_t k = 0; k < map->count; ++k) {
            const HintEdge& e = map->edges[k];
            if (e.flags & HintEdgeSynthetic || e.stem >= hcount) continue;
            auto* stem = static_cast<StemHint*>(hstems->at(e.stem));
            if (e.flags & (HintEdgeTopGhost | HintEdgeStemHigh))
                stem->deviceHigh = e.device;
            else
                stem->deviceLow = e.device;
            stem->flags |= kStemPositioned;
        }
    }
    map->valid = 1;
    mask->changed = 0;
}

} // namespace fonts
