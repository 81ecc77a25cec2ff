// Random outline records (any float bits: NaN, infinities, huge and tiny
// coordinates, zero-length segments, open contours, strokes) with random
// compact zone values through cinnabarMakeOutline, a render in every mode
// over a small image, the float field, the font analysis over callbacks
// that have some reference characters and miss others, and the layout of
// every fit type with its render and relayout. The render matrix and
// cutoffs stay in the ranges the layout produces (cutoffs within [-20, 20]);
// images are at most 64 x 64 (laid-out ones at most 96 x 96) and the outline
// at most 64 records, which bounds the time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/fonts/glyphs/core/CinnabarCore.h"
#include "player/fonts/glyphs/core/DistanceGrid.h"
#include "player/fonts/glyphs/core/FontAnalysis.h"
#include "player/fonts/glyphs/core/GlyphLayout.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float rawFloat() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // A float within [-range, range] from two bytes.
    float scaled(float range) { return (int32_t(byte() << 8 | byte()) - 32768) * (range / 32768.0f); }
};

// The fuzzed outline stands for the characters whose bit is set in a mask.
struct FuzzFont {
    cinnabar::CinnabarOutline* outline;
    uint32_t mask;
    static cinnabar::CinnabarOutline* get(void*, void* font, int32_t code) {
        auto* f = static_cast<FuzzFont*>(font);
        return (f->mask >> (uint32_t(code) % 32)) & 1 ? f->outline : nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace cinnabar;
    Reader in{data, size};
    uint8_t flags = in.byte();
    bool rawCoordinates = flags & 1;
    int32_t width = 1 + in.byte() % 64, height = 1 + in.byte() % 64;

    std::vector<CinnabarPathRecord> records;
    while (in.at + 9 <= size && records.size() < 64) {
        CinnabarPathRecord r{};
        r.tag = in.byte() % 4; // 3 is a tag the front never writes
        if (rawCoordinates) {
            r.x = in.rawFloat(), r.y = in.rawFloat();
            if (r.tag == kPathQuad) r.cx = in.rawFloat(), r.cy = in.rawFloat();
        } else {
            r.x = in.scaled(1200), r.y = in.scaled(1200);
            if (r.tag == kPathQuad) r.cx = in.scaled(1200), r.cy = in.scaled(1200);
        }
        records.push_back(r);
    }
    CinnabarOutline outline{};
    outline.type = (flags & 2) ? kStrokeOutline : kFilledOutline;
    outline.strokeWidth = (flags & 4) ? in.rawFloat() : in.scaled(300);
    outline.xMin = outline.yMin = 1e30f, outline.xMax = outline.yMax = -1e30f;
    for (const CinnabarPathRecord& r : records) {
        outline.xMin = r.x < outline.xMin ? r.x : outline.xMin,
        outline.xMax = r.x > outline.xMax ? r.x : outline.xMax;
        outline.yMin = r.y < outline.yMin ? r.y : outline.yMin,
        outline.yMax = r.y > outline.yMax ? r.y : outline.yMax;
    }
    if (flags & 8)
        outline.xMin = in.rawFloat(), outline.yMax = in.rawFloat(); // a box the points disagree with
    outline.emSize = 1024.0f;
    outline.recordCount = int32_t(records.size());
    outline.records = records.data();
    for (uint16_t& zone : outline.zoneValues) zone = uint16_t(in.byte() << 8 | in.byte());
    outline.zoneFlags = in.byte() & 3;
    outline.charCode = int32_t(in.byte() << 8 | in.byte());

    CinnabarCore* core = cinnabarCreate(nullptr);
    ImpOutline* imp = cinnabarMakeOutline(core, &outline);
    if (imp) {
        CinnabarRenderSettings s{};
        float k = in.scaled(400);
        s.a = k, s.d = (flags & 16) ? -k : k;
        s.b = (flags & 32) ? in.scaled(100) : 0.0f, s.c = (flags & 32) ? in.scaled(100) : 0.0f;
        s.tx = in.scaled(200), s.ty = in.scaled(200);
        s.reserved[2] = 1;
        s.lowCutoff = in.scaled(20), s.highCutoff = in.scaled(20);
        if (s.lowCutoff > s.highCutoff) std::swap(s.lowCutoff, s.highCutoff);
        s.gamma = (flags & 64) ? 1.0f + in.scaled(1) : 1.0f;
        s.lcdFilter = flags >> 7;
        s.lcdStrength = in.scaled(1);
        s.pixelsPerEm = in.scaled(100);
        for (int32_t mode = 0; mode <= 4; ++mode) {
            s.renderMode = mode;
            CinnabarImage* image = cinnabarNewImage(core, mode != 0, width, height, 12);
            if (image) cinnabarRenderGlyph(core, imp, &s, image);
            cinnabarFreeImage(core, image);
        }
        std::vector<float> field(size_t(width) * height);
        renderDistanceFloats(core, imp, in.scaled(20), field.data(), width, height);

        // The layout of every fit type, its render when the image is small,
        // and a relayout at another pen position.
        CinnabarLayoutParams p{};
        p.penX = p.centreX = in.scaled(500), p.penY = p.centreY = in.scaled(500);
        p.size = in.scaled(120), p.resolution = 72;
        p.scaleX = 1 + in.scaled(1), p.scaleY = 1 + in.scaled(1);
        p.angle = (flags & 64) ? in.scaled(7) : 0.0f;
        p.renderMode = in.byte() % 5;
        p.firstCutoff = in.scaled(40), p.secondCutoff = in.scaled(40);
        p.gamma = 1, p.lcdFilter = 1, p.lcdStrength = 0.5f;
        for (int32_t fit = 0; fit <= 3; ++fit) {
            p.fitType = fit;
            CinnabarRenderSettings laid{};
            CinnabarPlacement placement{};
            CinnabarGlyphScales scales{};
            CinnabarGridInfo grid{};
            cinnabarLayoutGlyph(core, imp, &p, &laid, &placement, &scales, &grid, fit & 1);
            if (placement.width > 0 && placement.height > 0 && placement.width <= 96 &&
                placement.height <= 96) {
                CinnabarImage* image =
                    cinnabarNewImage(core, p.renderMode != 0, placement.width, placement.height, 12);
                if (image) cinnabarRenderGlyph(core, imp, &laid, image);
                cinnabarFreeImage(core, image);
            }
            CinnabarLayoutParams moved = p;
            moved.penX += 3, moved.penY -= 2;
            cinnabarRelayoutGlyph(core, &moved, &grid, &placement, &scales, fit & 1);
        }
        cinnabarLayoutRecord(core, &outline, &p, &s, nullptr, nullptr, nullptr, 1);
        cinnabarFreeOutline(core, imp);
    }

    // The analysis with the fuzzed outline as some of the reference characters.
    FuzzFont font{&outline, uint32_t(in.byte()) * 0x01010101u};
    CinnabarFontAnalysis* analysis = cinnabarAnalyzeFont(core, &font, FuzzFont::get, nullptr);
    cinnabarAnalyzeGlyph(core, analysis, &outline);
    cinnabarFreeAnalysis(core, analysis);
    cinnabarDestroy(core);
    return 0;
}
