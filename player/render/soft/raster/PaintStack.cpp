#include "player/render/soft/raster/PaintStack.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "player/render/soft/raster/ColorTransformTable.h"
#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RowCompositing.h"

namespace player {

namespace {

std::mutex gTableLock;

ColorTransformTable* buildLevelTable(const ColorTransform& t) {
    auto* table = new ColorTransformTable();
    table->bMul = t.bMul;
    table->gMul = t.gMul;
    table->rMul = t.rMul;
    table->aMul = t.aMul;
    table->bAdd = t.bAdd;
    table->gAdd = t.gAdd;
    table->rAdd = t.rAdd;
    table->aAdd = t.aAdd;
    if (t.isAlphaOnly()) {
        table->mode = ColorTransformTable::kAlphaMultiplyOnly;
        return table;
    }
    table->mode = ColorTransformTable::kGeneral;
    buildChannelTable(t.rMul, t.rAdd, table->red);
    buildChannelTable(t.gMul, t.gAdd, table->green);
    buildChannelTable(t.bMul, t.bAdd, table->blue);
    buildChannelTable(t.aMul, t.aAdd, table->alpha);
    table->alpha[0] = 0;
    return table;
}

[[gnu::noinline]] const ColorTransformTable* lockedTableOf(LevelTransform* level) {
    std::lock_guard<std::mutex> guard(gTableLock);
    if (!level->table) level->table = buildLevelTable(level->transform);
    return level->table;
}

// Inline: most levels have no transform, and every group composition
// asks for each of its levels.
inline const ColorTransformTable* tableOf(LevelTransform* level) {
    if (!level || !level->transform.flags) return nullptr;
    return lockedTableOf(level);
}

// The first level from level + 1 on whose kind is not plain, or depth.
int32_t firstBlendLevel(const LayerRecord& record, int32_t level) {
    int32_t i = level + 1;
    while (i < record.depth && record.kinds[i] == LayerRecord::kPlain) ++i;
    return i;
}

bool skippedOutside(const RColor* fill, int32_t from) {
    const LayerRecord& record = *fill->layers;
    bool masking = false;
    for (int32_t j = from; j < record.depth; ++j)
        masking |= record.kinds[j] == kBlendAlpha || record.kinds[j] == kBlendErase;
    return masking && fill->raster && !fill->raster->mirrorPaint;
}

bool sameGroup(const RColor* fill, int32_t level, uint16_t id) {
    return fill->layers && fill->layers->depth > level && fill->layers->ids[level] == id;
}

// The solids directly above an opaque solid bottom folded into one colour;
// next becomes the lowest fill left to paint.
[[gnu::always_inline]] inline WidePixel foldSolids(RColor* const* fills, int32_t n, int32_t& next) {
    WidePixel c = fills[n - 1]->color;
    next = n - 2;
    while (next >= 0 && fills[next]->kind == RColor::kSolid && !fills[next]->layers)
        c = over(fills[next--]->color, c);
    return c;
}

// Whether fills[next] down to fills[0] all compose plainly and straight
// onto 32-bit pixels: such a stack, over an opaque solid (with the solids
// above it folded in) or over what the destination holds, is painted in the
// stored row itself, the wide row, its load and its store skipped, with the
// same bytes as the result.
bool composesDirect(RColor* const* fills, int32_t next) {
    for (int32_t i = next; i >= 0; --i)
        if (!fills[i]->composeRow32 || !isPlainBlend(fills[i]->blend) || fills[i]->layers) return false;
    return true;
}

// Whether fills[next] down to fills[0], over an opaque colour, make the same
// colour at every pixel of a run: solids composed and grouped by kinds that
// take only the two colours of a pixel (a shader may take more).
bool uniformAbove(RColor* const* fills, int32_t next) {
    for (int32_t i = 0; i <= next; ++i) {
        const RColor* f = fills[i];
        if (f->kind != RColor::kSolid || f->blend == kBlendShader) return false;
        if (const LayerRecord* record = f->layers)
            for (int32_t j = 0; j < record->depth; ++j)
                if (record->kinds[j] == kBlendShader) return false;
    }
    return true;
}

} // namespace

const ColorTransformTable* levelTable(const LayerRecord& record, RasterContext*, int32_t* iterator) {
    if (!iterator) {
        const int32_t level = record.current & 0x7F;
        return level < record.depth ? tableOf(record.transforms[level]) : nullptr;
    }
    for (; *iterator < record.depth; ++*iterator) {
        if (const ColorTransformTable* table = tableOf(record.transforms[*iterator])) {
            ++*iterator;
            return table;
        }
    }
    return nullptr;
}

void blendFillRun(RColor* fill, WidePixel* built, WidePixel* out, int32_t n) {
    if (isPlainBlend(fill->blend) && !fill->layers) {
        blendSourceOver(built, out, n);
        return;
    }
    if (fill->layers) {
        int32_t level = fill->layers->current & 0x7F;
        while (const ColorTransformTable* table = levelTable(*fill->layers, fill->raster, &level))
            applyColorTransformTable(*table, built, n);
    }
    blendRow(built, out, n, fill->blend, false, fill->blendParam);
}

void prepareLevelTables(const LayerRecord& record) {
    for (int32_t i = 0; i < record.depth; ++i) tableOf(record.transforms[i]);
}

void releaseLevelTable(LevelTransform& level) {
    delete level.table;
    level.table = nullptr;
}

int32_t paintGroups(RasterContext& context, RColor** fills, int32_t n, int32_t x0, int32_t x1,
                    WidePixel* buffer, int32_t level) {
    const int32_t idx = std::max(level, 0);
    RColor* bottom = fills[n - 1];
    if (!bottom->layers || bottom->layers->depth <= idx) return n;
    const uint16_t group = bottom->layers->ids[idx];
    const int32_t count = x1 - x0;
    while (n > 0) {
        RColor* f = fills[n - 1];
        if (!sameGroup(f, idx, group)) return n;
        LayerRecord& record = *f->layers;
        const int32_t i = firstBlendLevel(record, level);
        const uint8_t kind = i < record.depth ? record.kinds[i] : LayerRecord::kPlain;
        auto* shader = static_cast<BlendShader*>(i < record.depth ? record.shaders[i] : nullptr);
        if (level == -1 && skippedOutside(f, i)) {
            --n;
            continue;
        }
        if (i < record.depth && n >= 2 && sameGroup(fills[n - 2], i, record.ids[i])) {
            // The whole group into a buffer of its own, then into ours.
            alignas(16) WidePixel groupRow[kMaxRun];
            std::memset(static_cast<void*>(groupRow), 0, size_t(count) * sizeof(WidePixel));
            const uint8_t current = record.current;
            record.current = uint8_t(i);
            const int32_t left = paintGroups(context, fills, n, x0, x1, groupRow, i);
            if (const ColorTransformTable* table = levelTable(record, &context, nullptr))
                applyColorTransformTable(*table, groupRow, count);
            record.current = current;
            blendRow(groupRow, buffer, count, kind, false, shader);
            n = left < n ? left : n - 1;
            continue;
        }
        const uint8_t blend = f->blend;
        BlendShader* const param = f->blendParam;
        f->blend = kind;
        f->blendParam = shader;
        const uint8_t current = record.current;
        record.current = uint8_t(std::min(i, int32_t(record.depth)) | LayerRecord::kPaintingDirect);
        f->buildRow(f, x0, x1, buffer);
        record.current = current;
        f->blend = blend;
        f->blendParam = param;
        --n;
    }
    return 0;
}

namespace {

// Paints fills[next] down to fills[0] over x0 ≤ x < x1 of buffer, which
// holds what lies below them.
void composeOnto(RasterContext& context, RColor** fills, int32_t next, int32_t x0, int32_t x1,
                 WidePixel* buffer) {
    while (next >= 0) {
        RColor* f = fills[next];
        if (f->layers) {
            const int32_t left = paintGroups(context, fills, next + 1, x0, x1, buffer, -1);
            next = std::min(left, next) - 1;
        } else {
            f->buildRow(f, x0, x1, buffer);
            --next;
        }
    }
}

// One colour over x0 ≤ x < x1 through the row store.
[[gnu::noinline]] void storeColour(RasterContext& context, int32_t x0, int32_t x1, WidePixel colour) {
    if (!context.storeRow) return;
    for (int32_t a = x0; a < x1; a += kMaxRun) {
        const int32_t stored = std::min(x1, a + kMaxRun);
        alignas(16) WidePixel buffer[kMaxRun];
        fillWidePixels(buffer, stored - a, colour);
        context.storeRow(context.target, a, stored, buffer, false);
    }
}

// A uniform stack is composed at its first pixel only, by the single-pixel
// kinds (which give each pixel the bytes the row kernels give it), and
// that colour stored over the run. On 32-bit rows the colour's word is
// stored directly, as storeRow32 would pack it.
void paintUniformStack(RasterContext& context, int32_t x0, int32_t x1, RColor** fills, int32_t next,
                       WidePixel colour, bool direct) {
    if (next >= 0) colour = composePixel(fills, next, x0, RColor::kNoPixel, colour);
    if (direct) {
        fillPixelWords(row32(context.target, x0), x1 - x0, colour.toArgb());
        return;
    }
    storeColour(context, x0, x1, colour);
}

// How a wide row starts before the stack's fills compose onto it.
enum class RowStart { kFolded, kDestination, kUnset };

// The stack through wide rows: each piece of the run starts from the
// folded bottom colour, from the destination (clear for a clearing bottom)
// or from nothing (the bottom fill builds it), and is stored once composed.
[[gnu::noinline]] void paintStackRows(RasterContext& context, int32_t x0, int32_t x1, RColor** fills,
                                      int32_t n, int32_t next, RowStart start, WidePixel folded) {
    for (int32_t a = x0; a < x1; a += kMaxRun) {
        const int32_t end = std::min(x1, a + kMaxRun);
        const int32_t count = end - a;
        alignas(16) WidePixel buffer[kMaxRun];
        if (start == RowStart::kFolded)
            fillWidePixels(buffer, count, folded);
        else if (start == RowStart::kDestination && fills[n - 1]->kind == RColor::kClear)
            std::memset(static_cast<void*>(buffer), 0, size_t(count) * sizeof(WidePixel));
        else if (start == RowStart::kDestination && context.loadRow)
            context.loadRow(context.target, a, end, buffer);
        composeOnto(context, fills, next, a, end, buffer);
        if (context.storeRow) context.storeRow(context.target, a, end, buffer, false);
    }
}

} // namespace

void paintStack(RasterContext& context, int32_t x0, int32_t x1, RColor** fills, int32_t n) {
    if (n <= 0) return;
    RColor* bottom = fills[n - 1];
    const bool direct = context.storeRow == storeRow32 && context.target.row;
    if (bottom->blend != 0 || bottom->layers || bottom->kind == RColor::kGlyphRun) {
        // The loaded row is the stored one unless loading changes alpha.
        if (direct && context.loadRow == loadRow32 &&
            !(context.target.opaqueLoad && context.target.format == 1) && composesDirect(fills, n - 1)) {
            uint32_t* row = row32(context.target, x0);
            for (int32_t i = n - 1; i >= 0; --i) fills[i]->composeRow32(fills[i], x0, x1, row);
            return;
        }
        paintStackRows(context, x0, x1, fills, n, n - 1, RowStart::kDestination, {});
        return;
    }
    if (bottom->kind != RColor::kSolid) {
        paintStackRows(context, x0, x1, fills, n, n - 1, RowStart::kUnset, {});
        return;
    }
    int32_t next;
    const WidePixel c = foldSolids(fills, n, next);
    if (direct && composesDirect(fills, next)) {
        uint32_t* row = row32(context.target, x0);
        fillPixelWords(row, x1 - x0, c.toArgb());
        for (int32_t i = next; i >= 0; --i) fills[i]->composeRow32(fills[i], x0, x1, row);
        return;
    }
    if (uniformAbove(fills, next)) {
        paintUniformStack(context, x0, x1, fills, next, c, direct);
        return;
    }
    paintStackRows(context, x0, x1, fills, n, next, RowStart::kFolded, c);
}

namespace {

// What groupColor does for the commonest grouped fill, without its walk: a
// fill i whose outermost group holds not the fill composed after it (i − 1,
// the next up), whose levels neither transform colour nor mask, and which
// opens no group with that fill. Answers false, composing nothing, for any
// other fill.
[[gnu::always_inline]] inline bool composeLoneMember(RColor** fills, int32_t i, int32_t x, uint32_t key,
                                                     WidePixel& c) {
    RColor* f = fills[i];
    const LayerRecord& record = *f->layers;
    const int32_t depth = record.depth;
    if (depth <= 0) return false;
    const RColor* above = i > 0 ? fills[i - 1] : nullptr;
    if (above && sameGroup(above, 0, record.ids[0])) return false;
    const int32_t level = firstBlendLevel(record, -1);
    for (int32_t j = std::min(level, depth); j < depth; ++j) {
        const uint8_t kind = record.kinds[j];
        if (kind == kBlendAlpha || kind == kBlendErase || tableOf(record.transforms[j])) return false;
    }
    if (level < depth && above && sameGroup(above, level, record.ids[level])) return false;
    const uint8_t kind = level < depth ? record.kinds[level] : LayerRecord::kPlain;
    auto* shader = static_cast<BlendShader*>(level < depth ? record.shaders[level] : nullptr);
    c = blendPixel(cachedColour(f, x, key), c, kind, shader);
    return true;
}

} // namespace

WidePixel composePixel(RColor** fills, int32_t from, int32_t x, uint32_t key, WidePixel c) {
    for (int32_t i = from; i >= 0;) {
        RColor* f = fills[i];
        if (f->kind == RColor::kGlyphRun && !f->layers && isPlainBlend(f->blend)) {
            f->color = c;
            f->pixelAt(f, x);
            c = f->color;
            --i;
        } else if (f->layers && composeLoneMember(fills, i, x, key, c)) {
            --i;
        } else if (f->layers) {
            const int32_t left = groupColor(nullptr, fills, i + 1, x, key, c, -1);
            i = std::min(left, i) - 1;
        } else {
            c = over(cachedColour(f, x, key), c);
            --i;
        }
    }
    return c;
}

int32_t groupColor(Run* run, RColor** fills, int32_t n, int32_t x, uint32_t cacheKey, WidePixel& colour,
                   int32_t level) {
    const int32_t idx = std::max(level, 0);
    RColor* bottom = fills[n - 1];
    if (!bottom->layers || bottom->layers->depth <= idx) return n;
    const uint16_t group = bottom->layers->ids[idx];
    while (n > 0) {
        RColor* f = fills[n - 1];
        if (!sameGroup(f, idx, group)) return n;
        LayerRecord& record = *f->layers;
        const int32_t i = firstBlendLevel(record, level);
        const uint8_t kind = i < record.depth ? record.kinds[i] : LayerRecord::kPlain;
        auto* shader = static_cast<BlendShader*>(i < record.depth ? record.shaders[i] : nullptr);
        if (level == -1 && skippedOutside(f, i)) {
            --n;
            continue;
        }
        if (i < record.depth && n >= 2 && sameGroup(fills[n - 2], i, record.ids[i])) {
            WidePixel inner{0, 0, 0, 0};
            const int32_t left = groupColor(run, fills, n, x, cacheKey, inner, i);
            const uint8_t current = record.current;
            record.current = uint8_t(i);
            if (const ColorTransformTable* table = levelTable(record, f->raster, nullptr))
                applyColorTransformTable(*table, &inner, 1);
            record.current = current;
            colour = blendPixel(inner, colour, kind, shader);
            n = left < n ? left : n - 1;
            continue;
        }
        WidePixel c = cachedColour(f, x, cacheKey);
        int32_t it = std::min(i, int32_t(record.depth));
        while (const ColorTransformTable* table = levelTable(record, f->raster, &it))
            applyColorTransformTable(*table, &c, 1);
        colour = blendPixel(c, colour, kind, shader);
        --n;
    }
    return 0;
}

} // namespace player
