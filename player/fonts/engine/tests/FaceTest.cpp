// Faces over the micro fonts: the em defaults, the line-metric rules, the
// character map preference, symbol remapping, baselines, outlines, synthetic
// styles, metrics, kerning, names and the quirk test, and the failures that
// make creation fail.
#include <gtest/gtest.h>

#include <map>

#include "player/fonts/engine/BaseTable.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/NameTable.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

using test::CountingAllocator;

struct MicroFace {
    CountingAllocator allocator;
    std::vector<uint8_t> bytes;
    int32_t err = 0;
    FontSource* source = nullptr;
    FontFace* face = nullptr;

    explicit MicroFace(const std::string& name, const FaceOptions* options = nullptr) {
        bytes = test::microFont(name);
        source = createMemoryFontSource(&allocator, &err, bytes.data(), bytes.size(), 0, nullptr);
        if (source) face = createFontFace(&allocator, &err, source, 0, options);
    }
    ~MicroFace() {
        destroyFontFace(face);
        destroyFontSource(source);
        EXPECT_EQ(allocator.live, 0);
    }
};

TEST(FontFace, HeadAndCmapOnlyTakesTheEmDefaults) {
    MicroFace m("head-cmap.ttf");
    ASSERT_NE(m.face, nullptr) << std::hex << m.err;
    FontFace* f = m.face;
    int32_t a, d, g;
    faceLineMetrics(f, &a, &d, &g);
    EXPECT_EQ(a, 723);
    EXPECT_EQ(d, -272);
    EXPECT_EQ(g, 200);
    EXPECT_EQ(faceAdvanceWidth(&m.err, f, 1), 0);
    EXPECT_EQ(faceAdvanceHeight(&m.err, f, 1), 1000);
    EXPECT_EQ(faceGlyphForChar(&m.err, f, 'A'), 1);
    EXPECT_EQ(faceHheaDescender(f), -272);
    EXPECT_EQ(faceWeightClass(f), 0xFFFFFFFFu);
    int32_t sub[4], super[4];
    faceSubscript(f, &sub[0], &sub[1], &sub[2], &sub[3]);
    faceSuperscript(f, &super[0], &super[1], &super[2], &super[3]);
    EXPECT_EQ(std::vector<int32_t>(sub, sub + 4), (std::vector<int32_t>{600, 650, 0, 75}));
    EXPECT_EQ(std::vector<int32_t>(super, super + 4), (std::vector<int32_t>{600, 650, 0, 350}));
    int32_t p, t;
    faceUnderline(f, &p, &t);
    EXPECT_EQ(p, -75);
    EXPECT_EQ(t, 50);
    faceStrikeout(f, &p, &t);
    EXPECT_EQ(p, 262);
    EXPECT_EQ(t, 50);
    EXPECT_EQ(f->xHeight, 438);
    EXPECT_EQ(f->capHeight, 651);
    // Baselines without BASE: roman 0, ideographic top and bottom on the
    // ascent and descent lines; the vertical record is shifted by -descender.
    const int32_t horizontal[6] = {723, 225, -272, 0, 723, -272};
    const int32_t vertical[6] = {995, 497, 0, 272, 995, 0};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(faceBaseline(&m.err, f, i, false), horizontal[i]) << i;
        EXPECT_EQ(faceBaseline(&m.err, f, i, true), vertical[i]) << i;
    }
    EXPECT_EQ(m.err, 0);
    int32_t vb, hb, vt, ht;
    faceIdeographicEmBox(nullptr, f, &vb, &hb, &vt, &ht);
    EXPECT_EQ(std::vector<int32_t>({vb, hb, vt, ht}), (std::vector<int32_t>{0, -272, 995, 723}));
    EXPECT_EQ(faceVerticalOrigin(&m.err, f, 1), 723);
    EXPECT_EQ(faceBaseline(&m.err, f, 6, false), 0);
    EXPECT_EQ(m.err, 0x05B90603);
}

TEST(FontFace, LineMetricRules) {
    {
        // Typo 800/200 with the hhea descender -200: the descender is -200.
        MicroFace m("os2-typo.ttf");
        ASSERT_NE(m.face, nullptr) << std::hex << m.err;
        int32_t a, d, g;
        faceLineMetrics(m.face, &a, &d, &g);
        EXPECT_EQ(a, 800);
        EXPECT_EQ(d, -200);
        EXPECT_EQ(g, 90);
        EXPECT_EQ(faceWeightClass(m.face), 400u);
        EXPECT_EQ(m.face->xHeight, 500);
    }
    {
        // Typo ascender equal to the descender: the hhea values.
        MicroFace m("os2-equal.ttf");
        ASSERT_NE(m.face, nullptr) << std::hex << m.err;
        int32_t a, d, g;
        faceLineMetrics(m.face, &a, &d, &g);
        EXPECT_EQ(a, 750);
        EXPECT_EQ(d, -250);
        EXPECT_EQ(g, 40);
        EXPECT_EQ(m.face->highContrast, 1u);
    }
}

TEST(FontFace, CharacterMapPreference) {
    {
        MicroFace m("mac-only.ttf");
        EXPECT_EQ(m.face, nullptr);
        EXPECT_EQ(m.err, 0x00C60607);
    }
    {
        MicroFace m("unicode-full.ttf");
        ASSERT_NE(m.face, nullptr);
        EXPECT_EQ(faceGlyphForChar(&m.err, m.face, 'A'), 2);
        EXPECT_EQ(m.face->cmapSubtable->format, 12u);
    }
    {
        MicroFace m("symbol.ttf");
        ASSERT_NE(m.face, nullptr);
        EXPECT_EQ(faceIsSymbolCmap(m.face), 1);
        EXPECT_EQ(faceSymbolCharRemap(&m.err, m.face, 0x41), 0xF041u);
        EXPECT_EQ(faceSymbolCharRemap(&m.err, m.face, 0x42), 0x42u);
        EXPECT_EQ(faceSymbolCharRemap(&m.err, m.face, 0x141), 0x141u);
        EXPECT_EQ(faceGlyphForChar(&m.err, m.face, 0xF041), 5);
    }
    {
        MicroFace m("truncated-cmap.ttf");
        EXPECT_EQ(m.face, nullptr);
        EXPECT_EQ(m.err, 0x02430506);
    }
}

TEST(FontFace, CreationFailures) {
    const std::pair<const char*, int32_t> cases[] = {
        {"bad-head.ttf", 0x002B1007},
        {"no-head.ttf", 0x00FE0607},
        {"short-hhea.ttf", 0x00920206},
        {"kern-hostile.ttf", 0x00551307},
    };
    for (auto [name, code] : cases) {
        MicroFace m(name);
        EXPECT_EQ(m.face, nullptr) << name;
        EXPECT_EQ(m.err, code) << name << " " << std::hex << m.err;
    }
    int32_t err = 0;
    EXPECT_EQ(openFontFace(heapFontAllocator(), &err, nullptr, 0), nullptr);
    EXPECT_EQ(err, 0x01CA0603);
}

TEST(FontFace, MetricsBoundsAndDeviceAdvances) {
    MicroFace m("metrics.ttf");
    ASSERT_NE(m.face, nullptr) << std::hex << m.err;
    FontFace* f = m.face;
    // Three long metrics: glyph 7 takes the third advance and its side bearing at byte 20.
    EXPECT_EQ(faceAdvanceWidth(&m.err, f, 7), 520);
    EXPECT_EQ(faceLeftSideBearing(&m.err, f, 7), 8);
    EXPECT_EQ(faceLeftSideBearing(&m.err, f, 1), 2);
    EXPECT_EQ(faceTopSideBearing(&m.err, f, 1), 60);
    EXPECT_EQ(faceAdvanceHeight(&m.err, f, 2), 1000);
    ASSERT_NE(f->glyphLocator, nullptr);
    int32_t box[4];
    glyphBounds(&m.err, f->glyphLocator, false, 0, &box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{10, -20, 400, 650}));
    glyphBounds(&m.err, f->glyphLocator, false, 2, &box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{0, 0, 0, 0}));
    // No VORG: the glyph's yMax plus its top side bearing.
    EXPECT_EQ(faceVerticalOrigin(&m.err, f, 0), 700);
    EXPECT_EQ(faceDeviceAdvance(&m.err, f, 2, 12), 7);
    EXPECT_EQ(faceDeviceAdvance(&m.err, f, 2, 16), 9);
    EXPECT_EQ(faceDeviceAdvance(&m.err, f, 2, 20), 10);
    EXPECT_EQ(faceDeviceAdvance(&m.err, f, 1, 13), 7);
    EXPECT_EQ(faceDeviceAdvance(&m.err, f, 9, 20), 10);
    EXPECT_EQ(m.err, 0);
    // Past the side bearings there is nothing to read.
    EXPECT_EQ(faceLeftSideBearing(&m.err, f, 8), 0);
    EXPECT_EQ(fontErrorKind(m.err), FontErrTruncated);
    EXPECT_EQ(faceIndexToLocFormat(f), 0u);
    EXPECT_EQ(faceIntegerPpemFlag(f), 0);
}

TEST(FontFace, OutlinesAndSyntheticStyles) {
    {
        MicroFace m("loca-no-glyf.otf");
        ASSERT_NE(m.face, nullptr) << std::hex << m.err;
        EXPECT_TRUE(faceHasCff(m.face));
        EXPECT_NE(faceLocaTable(m.face), nullptr);
        EXPECT_EQ(faceGlyfTable(m.face), nullptr);
        EXPECT_EQ(m.face->glyphLocator, nullptr);
    }
    FaceOptions bold{nullptr, 0, 1, 1};
    {
        MicroFace m("bold.ttf", &bold);
        ASSERT_NE(m.face, nullptr);
        EXPECT_EQ(faceSyntheticBold(m.face), 0);
        EXPECT_EQ(faceSyntheticItalic(m.face), 1);
        EXPECT_EQ(faceBoldStrokeWidth(m.face), 0);
        EXPECT_EQ(faceBoldAdvanceExtra(m.face), 0);
    }
    {
        MicroFace m("head-cmap.ttf", &bold);
        ASSERT_NE(m.face, nullptr);
        EXPECT_EQ(faceSyntheticBold(m.face), 1);
        EXPECT_EQ(faceBoldAdvanceExtra(m.face), 30);
        EXPECT_EQ(faceBoldStrokeWidth(m.face), 20);
    }
    {
        MicroFace m("os2-equal.ttf", &bold);
        ASSERT_NE(m.face, nullptr);
        EXPECT_EQ(faceBoldStrokeWidth(m.face), 10); // high contrast
    }
}

TEST(FontFace, BaselinesAndOriginsFromBaseAndVorg) {
    MicroFace m("base-dflt.otf");
    ASSERT_NE(m.face, nullptr) << std::hex << m.err;
    FontFace* f = m.face;
    const int32_t horizontal[6] = {850, 350, -150, -120, 760, -240};
    const int32_t vertical[6] = {1000, 500, 0, 120, 1000, 0};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(faceBaseline(&m.err, f, i, false), horizontal[i]) << i;
        EXPECT_EQ(faceBaseline(&m.err, f, i, true), vertical[i]) << i;
    }
    EXPECT_EQ(faceVerticalOrigin(&m.err, f, 1), 800);
    EXPECT_EQ(faceVerticalOrigin(&m.err, f, 2), 880);
    // The DFLT-only script list serves any script.
    TableStream* base = f->source->openTable(&m.allocator, &m.err, f->source, 0, fontTag('B', 'A', 'S', 'E'));
    int32_t value = 0;
    EXPECT_EQ(readBaseCoordinate(&m.allocator, &m.err, base, fontTag('l', 'a', 't', 'n'),
                                 fontTag('r', 'o', 'm', 'n'), false, &value),
              1);
    EXPECT_EQ(value, -120);
    EXPECT_EQ(readBaseCoordinate(&m.allocator, &m.err, base, fontTag('h', 'a', 'n', 'i'),
                                 fontTag('i', 'd', 't', 'p'), false, &value),
              0);
    EXPECT_EQ(m.err, 0);
    destroyStream(base);
    EXPECT_EQ(readBaseCoordinate(&m.allocator, &m.err, nullptr, 0, 0, false, &value), 0);
    EXPECT_EQ(m.err, 0x001A0403);
}

TEST(FontFace, KerningInBothForms) {
    {
        MicroFace m("kern-ms.ttf");
        ASSERT_NE(m.face, nullptr) << std::hex << m.err;
        ASSERT_TRUE(faceHasKern(m.face));
        const std::tuple<uint32_t, uint32_t, int32_t> pairs[] = {
            {1, 2, -50}, {1, 3, 20}, {4, 1, -7}, {2, 1, 0}, {0, 0, 0}};
        for (auto [l, r, v] : pairs) {
            int32_t dx = 1, dy = 1;
            faceKerning(&m.err, m.face, l, r, &dx, &dy);
            EXPECT_EQ(dx, v) << l << "," << r;
            EXPECT_EQ(dy, 0);
        }
    }
    {
        MicroFace m("kern-minimum.ttf"); // coverage 0x0003: minimum values, no kerning
        ASSERT_NE(m.face, nullptr);
        EXPECT_FALSE(faceHasKern(m.face));
        EXPECT_EQ(m.face->tables[FaceTableKern], nullptr);
    }
    {
        MicroFace m("kern-apple.ttf");
        ASSERT_NE(m.face, nullptr) << std::hex << m.err;
        ASSERT_TRUE(faceHasKern(m.face));
        const std::tuple<uint32_t, uint32_t, int32_t> pairs[] = {
            {10, 20, -30}, {10, 21, -40}, {11, 20, 15}, {11, 21, 25}, {12, 20, 0}, {10, 22, 0}, {9, 20, 0}};
        for (auto [l, r, v] : pairs) {
            int32_t dx = 1, dy = 1;
            faceKerning(&m.err, m.face, l, r, &dx, &dy);
            EXPECT_EQ(dx, v) << l << "," << r;
        }
        EXPECT_EQ(m.err, 0);
    }
}

struct NameList : FamilyNameSink {
    std::vector<std::u16string> names;
    int32_t answer = 1;
    NameList() : FamilyNameSink{take} {}
    static int32_t take(FamilyNameSink* sink, const uint16_t* name, uint32_t length, int32_t, int32_t) {
        auto* self = static_cast<NameList*>(sink);
        self->names.emplace_back(reinterpret_cast<const char16_t*>(name), length);
        return self->answer;
    }
};

TEST(FontFace, FamilyNames) {
    {
        MicroFace m("names.ttf");
        ASSERT_NE(m.face, nullptr);
        NameList list;
        EXPECT_EQ(faceEnumerateFamilyNames(&m.err, m.face, &list), 1);
        EXPECT_EQ(list.names, (std::vector<std::u16string>{u"Micro", u"Micro Fr"}));
        NameList stop;
        stop.answer = 0;
        EXPECT_EQ(faceEnumerateFamilyNames(&m.err, m.face, &stop), 0);
        EXPECT_EQ(stop.names.size(), 1u);
        NameList odd;
        odd.answer = 2;
        EXPECT_EQ(faceEnumerateFamilyNames(&m.err, m.face, &odd), 1);
        EXPECT_EQ(m.err, 0x050B0603);
    }
    {
        MicroFace m("names-mac.ttf");
        ASSERT_NE(m.face, nullptr);
        NameList list;
        EXPECT_EQ(faceEnumerateFamilyNames(&m.err, m.face, &list), 1);
        EXPECT_EQ(list.names, (std::vector<std::u16string>{u"Caf\u00e9 \u2126"}));
    }
    {
        // The string storage runs past the table: the record search sets the bare kind.
        MicroFace m("names-outside.ttf");
        ASSERT_NE(m.face, nullptr);
        NameList list;
        EXPECT_EQ(faceEnumerateFamilyNames(&m.err, m.face, &list), 0);
        EXPECT_EQ(m.err, 7);
        EXPECT_TRUE(list.names.empty());
    }
    uint16_t out[4];
    const uint8_t mac[] = {0x41, 0xF0, 0xDB};
    EXPECT_EQ(decodeNameString(mac, 3, true, out, 4), 3u);
    EXPECT_EQ(out[1], 0xE0F0);
    EXPECT_EQ(out[2], 0x20AC);
    EXPECT_EQ(decodeNameString(mac, 3, true, out, 2), 3u);
}

TEST(FontFace, FontCompilerQuirkTestRunsOncePerFace) {
    const std::pair<const char*, int32_t> cases[] = {
        {"quirk-a.otf", 1}, {"quirk-none.otf", 0}, {"quirk-b.otf", 1}, {"head-cmap.ttf", 0}};
    for (auto [name, want] : cases) {
        MicroFace m(name);
        ASSERT_NE(m.face, nullptr) << name;
        EXPECT_EQ(m.face->quirkState, -1);
        EXPECT_EQ(isFontCompilerQuirkFont(m.face), want) << name;
        EXPECT_EQ(m.face->quirkState, want);
        // Later calls answer from the cached state, without the name table.
        TableStream* names = m.face->tables[FaceTableName];
        m.face->tables[FaceTableName] = nullptr;
        EXPECT_EQ(isFontCompilerQuirkFont(m.face), want) << name;
        m.face->tables[FaceTableName] = names;
    }
}

// A source that hands out fresh copies of its tables and frees them on
// releaseData, as a device font source does.
struct CopyingSource : FontSource {
    FontSource* inner;
    std::vector<void*> copies;
    int releases = 0;

    explicit CopyingSource(FontSource* wrapped) : FontSource(*wrapped), inner(wrapped) {
        sourceId = 1;
        tableData = copyTable;
        releaseData = releaseCopies;
    }
    ~CopyingSource() { releaseCopies(this); }
    static const uint8_t* copyTable(int32_t* err, FontSource* s, uint32_t index, uint32_t tag,
                                    int64_t* length) {
        auto* self = static_cast<CopyingSource*>(s);
        const uint8_t* data = self->inner->tableData(err, self->inner, index, tag, length);
        if (!data) return nullptr;
        void* copy = std::malloc(*length ? *length : 1);
        std::memcpy(copy, data, *length);
        self->copies.push_back(copy);
        return static_cast<uint8_t*>(copy);
    }
    static void releaseCopies(FontSource* s) {
        auto* self = static_cast<CopyingSource*>(s);
        for (void* p : self->copies) std::free(p);
        self->copies.clear();
        ++self->releases;
    }
};

TEST(FontFace, PurgeRefetchesTablesAndKeepsTheCharacterMapLive) {
    MicroFace m("metrics.ttf");
    ASSERT_NE(m.source, nullptr);
    CopyingSource device(m.source);
    int32_t err = 0;
    FontFace* face = openFontFace(&m.allocator, &err, &device, 0);
    ASSERT_NE(face, nullptr) << std::hex << err;
    EXPECT_EQ(faceSourceId(face), 1);
    EXPECT_EQ(faceGlyphForChar(&err, face, 0x47), 7);
    purgeFaceTableData(face);
    EXPECT_GE(device.releases, 1);
    EXPECT_EQ(face->tables[FaceTableHmtx]->data, nullptr);
    // After the purge the copies are gone; every read fetches anew.
    EXPECT_EQ(faceGlyphForChar(&err, face, 0x47), 7);
    EXPECT_EQ(faceGlyphForChar(&err, face, 0x141), 0);
    EXPECT_EQ(faceAdvanceWidth(&err, face, 7), 520);
    EXPECT_EQ(err, 0);

    int released = 0;
    auto release = [](void* p) { ++*static_cast<int*>(p); };
    setFaceClientData(face, &released, release);
    setFaceClientData(face, &released, release);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(faceClientData(face), &released);
    destroyFontFace(face);
    EXPECT_EQ(released, 2);
}

} // namespace
} // namespace fonts
