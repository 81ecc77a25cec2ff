// The installed fonts (found through fc-match, never skipped) read by the
// engine and by FreeType and fontTools: every code point of every character
// map, every glyph's metrics and bounds, kern pairs, the table values, the
// family names and the vertical origins must agree.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <map>
#include <sstream>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

using test::CountingAllocator;

struct OracleFont {
    const char* family;
    const char* package;
};

std::ostream& operator<<(std::ostream& os, const OracleFont& f) {
    return os << f.family;
}

// What fontTools read (font_reference.py).
struct Reference {
    std::map<std::string, std::vector<long>> values;
    std::map<uint32_t, std::pair<long, long>> h, v;
    std::map<uint32_t, std::array<long, 4>> bounds;
    std::vector<std::array<long, 3>> kern;
    std::vector<std::u16string> families;
    std::map<uint32_t, long> origins;
};

Reference readReference(const test::InstalledFont& font) {
    Reference ref;
    std::istringstream in(test::commandOutput(std::string(NIMBRA_PYTHON3) + " " FONT_REFERENCE_SCRIPT " '" +
                                              font.path + "' " + std::to_string(font.index)));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "f") {
            std::string hex;
            fields >> hex;
            std::u16string name;
            for (size_t i = 0; i + 4 <= hex.size(); i += 4)
                name += static_cast<char16_t>(std::stoul(hex.substr(i, 4), nullptr, 16));
            ref.families.push_back(name);
            continue;
        }
        std::vector<long> numbers;
        long n;
        while (fields >> n) numbers.push_back(n);
        if (kind == "h" && numbers.size() == 3) {
            ref.h[numbers[0]] = {numbers[1], numbers[2]};
        } else if (kind == "v" && numbers.size() == 3) {
            ref.v[numbers[0]] = {numbers[1], numbers[2]};
        } else if (kind == "b" && numbers.size() == 5) {
            ref.bounds[numbers[0]] = {numbers[1], numbers[2], numbers[3], numbers[4]};
        } else if (kind == "k" && numbers.size() == 3) {
            ref.kern.push_back({numbers[0], numbers[1], numbers[2]});
        } else if (kind == "o" && numbers.size() == 2) {
            ref.origins[numbers[0]] = numbers[1];
        } else {
            ref.values[kind] = numbers;
        }
    }
    return ref;
}

class InstalledFontTest : public ::testing::TestWithParam<OracleFont> {
protected:
    void SetUp() override {
        font_ = test::findInstalledFont(GetParam().family, GetParam().package);
        ASSERT_FALSE(font_.path.empty());
        bytes_ = test::readFileBytes(font_.path);
        ASSERT_FALSE(bytes_.empty()) << font_.path;
        source_ = createMemoryFontSource(&allocator_, &err_, bytes_.data(), bytes_.size(), 0, nullptr);
        ASSERT_NE(source_, nullptr) << std::hex << err_;
        face_ = openFontFace(&allocator_, &err_, source_, font_.index);
        ASSERT_NE(face_, nullptr) << std::hex << err_;
        ASSERT_EQ(FT_Init_FreeType(&library_), 0);
        ASSERT_EQ(FT_New_Memory_Face(library_, bytes_.data(), bytes_.size(), font_.index, &ft_), 0);
    }
    void TearDown() override {
        if (ft_) FT_Done_Face(ft_);
        if (library_) FT_Done_FreeType(library_);
        destroyFontFace(face_);
        destroyFontSource(source_);
        EXPECT_EQ(allocator_.live, 0);
    }

    CountingAllocator allocator_;
    test::InstalledFont font_;
    std::vector<uint8_t> bytes_;
    int32_t err_ = 0;
    FontSource* source_ = nullptr;
    FontFace* face_ = nullptr;
    FT_Library library_ = nullptr;
    FT_Face ft_ = nullptr;
};

// Each character map FreeType lists, subtable by subtable, over all its codes.
TEST_P(InstalledFontTest, CharacterMapsAgreeWithFreeType) {
    CmapDirectory* directory = face_->cmapDirectory;
    ASSERT_NE(directory, nullptr);
    std::map<std::pair<int, int>, int> seen;
    for (int i = 0; i < ft_->num_charmaps; ++i) {
        FT_CharMap map = ft_->charmaps[i];
        // Variation sequences are compared below; platform 7 is a map FreeType makes from a CFF charset.
        if (FT_Get_CMap_Format(map) == 14 || map->platform_id == 7) continue;
        // The k-th record of this pair in the table is the k-th charmap of it.
        int k = seen[{map->platform_id, map->encoding_id}]++;
        int32_t index = -1;
        for (uint32_t r = 0, found = 0; r < directory->count; ++r) {
            if (directory->records[r].platformId == map->platform_id &&
                directory->records[r].encodingId == map->encoding_id && int(found++) == k) {
                index = static_cast<int32_t>(r);
                break;
            }
        }
        ASSERT_GE(index, 0) << "charmap " << map->platform_id << "," << map->encoding_id;
        int32_t err = 0;
        CmapSubtable* subtable = openCmapSubtable(directory, &err, index);
        ASSERT_NE(subtable, nullptr) << std::hex << err;
        ASSERT_EQ(FT_Set_Charmap(ft_, map), 0);
        uint32_t last = subtable->format >= 8 ? 0x10FFFF : 0xFFFF;
        long mapped = 0;
        for (uint32_t c = 0; c <= last; ++c) {
            uint16_t ours = cmapLookup(subtable, &err, c);
            FT_UInt theirs = FT_Get_Char_Index(ft_, c);
            if (ours != theirs) {
                ADD_FAILURE() << "subtable (" << map->platform_id << "," << map->encoding_id << ") format "
                              << subtable->format << " code " << std::hex << c << ": " << ours << " vs "
                              << theirs;
                break;
            }
            mapped += ours != 0;
        }
        EXPECT_EQ(err, 0);
        // (The Mac Japanese map of the CJK fonts is empty.)
        if (map->platform_id != 1) {
            EXPECT_GT(mapped, 0);
        }
        closeCmapSubtable(directory, subtable);
    }
    // The face's own map agrees with FreeType's choice of Unicode map.
    ASSERT_EQ(FT_Select_Charmap(ft_, FT_ENCODING_UNICODE), 0);
    for (uint32_t c = 0; c <= 0x2FFFF; ++c) {
        if (faceGlyphForChar(&err_, face_, c) != FT_Get_Char_Index(ft_, c)) {
            ADD_FAILURE() << "face code " << std::hex << c;
            break;
        }
    }
    EXPECT_EQ(err_, 0);
}

TEST_P(InstalledFontTest, VariationSequencesAgreeWithFreeType) {
    // FreeType's lists live in a buffer that its next call reuses: copy them.
    auto list = [](const FT_UInt32* p) {
        std::vector<FT_UInt32> v;
        while (p && *p) v.push_back(*p++);
        return v;
    };
    std::vector<FT_UInt32> selectors = list(FT_Face_GetVariantSelectors(ft_));
    if (selectors.empty()) {
        EXPECT_EQ(face_->variationSubtable, nullptr);
        return;
    }
    ASSERT_NE(face_->variationSubtable, nullptr);
    long checked = 0;
    for (FT_UInt32 s : selectors) {
        for (FT_UInt32 c : list(FT_Face_GetCharsOfVariant(ft_, s))) {
            ASSERT_EQ(faceGlyphForVariation(&err_, face_, c, s), FT_Face_GetCharVariantIndex(ft_, c, s))
                << std::hex << c << " " << s;
            // A neighbour without the sequence.
            ASSERT_EQ(faceGlyphForVariation(&err_, face_, c + 0x100000, s), 0u);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(err_, 0);
}

TEST_P(InstalledFontTest, MetricsAndBoundsAgree) {
    Reference ref = readReference(font_);
    ASSERT_FALSE(ref.h.empty()) << "no reference from fontTools for " << font_.path;
    const FT_Long glyphs = ft_->num_glyphs;
    ASSERT_EQ(ref.values["glyphs"].at(0), glyphs);
    std::vector<FT_Fixed> advances(glyphs), heights(glyphs);
    ASSERT_EQ(FT_Get_Advances(ft_, 0, glyphs, FT_LOAD_NO_SCALE, advances.data()), 0);
    bool vertical = faceHasVerticalMetrics(face_);
    EXPECT_EQ(vertical, !ref.v.empty());
    if (vertical) {
        ASSERT_EQ(FT_Get_Advances(ft_, 0, glyphs, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT, heights.data()),
                  0);
    }
    for (uint32_t g = 0; g < uint32_t(glyphs); ++g) {
        ASSERT_EQ(faceAdvanceWidth(&err_, face_, g), advances[g]) << "glyph " << g;
        ASSERT_EQ(faceAdvanceWidth(&err_, face_, g), ref.h[g].first) << "glyph " << g;
        ASSERT_EQ(faceLeftSideBearing(&err_, face_, g), ref.h[g].second) << "glyph " << g;
        if (vertical) {
            ASSERT_EQ(faceAdvanceHeight(&err_, face_, g), heights[g]) << "glyph " << g;
            ASSERT_EQ(faceAdvanceHeight(&err_, face_, g), ref.v[g].first) << "glyph " << g;
            ASSERT_EQ(faceTopSideBearing(&err_, face_, g), ref.v[g].second) << "glyph " << g;
        }
        if (face_->glyphLocator) {
            int32_t b[4];
            glyphBounds(&err_, face_->glyphLocator, faceIndexToLocFormat(face_) != 0, g, &b[0], &b[1], &b[2],
                        &b[3]);
            const auto& want = ref.bounds[g];
            ASSERT_EQ(std::vector<long>(b, b + 4), std::vector<long>(want.begin(), want.end()))
                << "glyph " << g;
        }
        if (!ref.origins.empty() || ref.values.count("vorg")) {
            auto it = ref.origins.find(g);
            long want = it != ref.origins.end() ? it->second : ref.values["vorg"].at(0);
            ASSERT_EQ(faceVerticalOrigin(&err_, face_, g), want) << "glyph " << g;
        }
    }
    EXPECT_EQ(face_->glyphLocator != nullptr, !ref.bounds.empty());
    EXPECT_EQ(err_, 0);
}

TEST_P(InstalledFontTest, KerningAgrees) {
    Reference ref = readReference(font_);
    EXPECT_EQ(faceHasKern(face_) != 0, !ref.kern.empty());
    std::map<std::pair<long, long>, long> pairs;
    for (const auto& k : ref.kern) {
        pairs[{k[0], k[1]}] = k[2];
        int32_t dx, dy;
        faceKerning(&err_, face_, k[0], k[1], &dx, &dy);
        ASSERT_EQ(dx, k[2]) << k[0] << "," << k[1];
        ASSERT_EQ(dy, 0);
        FT_Vector ftKern;
        ASSERT_EQ(FT_Get_Kerning(ft_, k[0], k[1], FT_KERNING_UNSCALED, &ftKern), 0);
        ASSERT_EQ(dx, ftKern.x) << k[0] << "," << k[1];
    }
    // Pairs the table does not hold.
    for (uint32_t l = 0; l < 300; ++l) {
        uint32_t r = (l * 37 + 11) % 300;
        if (pairs.count({l, r})) continue;
        int32_t dx, dy;
        faceKerning(&err_, face_, l, r, &dx, &dy);
        ASSERT_EQ(dx, 0) << l << "," << r;
    }
    EXPECT_EQ(err_, 0);
}

TEST_P(InstalledFontTest, TableValuesAndFamilyNamesAgree) {
    Reference ref = readReference(font_);
    const auto& head = ref.values["head"];
    ASSERT_EQ(head.size(), 8u);
    EXPECT_EQ(face_->headFlags, uint32_t(head[0]));
    EXPECT_EQ(faceUnitsPerEm(nullptr, face_), head[1]);
    int32_t box[4];
    faceBoundingBox(face_, &box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(std::vector<long>(box, box + 4), std::vector<long>(head.begin() + 2, head.begin() + 6));
    EXPECT_EQ(face_->macStyle, uint32_t(head[6]));
    EXPECT_EQ(faceIndexToLocFormat(face_), uint32_t(head[7]));

    const auto& hhea = ref.values["hhea"];
    ASSERT_EQ(hhea.size(), 4u);
    EXPECT_EQ(faceHheaDescender(face_), hhea[1]);
    EXPECT_EQ(face_->horizontalMetrics->longMetrics, uint32_t(hhea[3]));
    if (ref.values.count("vhea")) {
        ASSERT_NE(face_->verticalMetrics, nullptr);
        EXPECT_EQ(face_->verticalMetrics->longMetrics, uint32_t(ref.values["vhea"][3]));
    }

    const auto& os2 = ref.values["os2"];
    ASSERT_EQ(os2.size(), 17u);
    int32_t a, d, g;
    faceLineMetrics(face_, &a, &d, &g);
    if (os2[0] > os2[1]) {
        EXPECT_EQ(a, os2[0]);
        EXPECT_EQ(d, os2[1] >= 1 && hhea[1] <= -1 ? -os2[1] : os2[1]);
        EXPECT_EQ(g, os2[2]);
    } else {
        EXPECT_EQ(std::vector<long>({a, d, g}), std::vector<long>(hhea.begin(), hhea.begin() + 3));
    }
    EXPECT_EQ(faceWeightClass(face_), uint32_t(os2[3]));
    EXPECT_EQ(face_->highContrast, uint32_t(os2[4] >= 5 && os2[4] <= 9));
    int32_t s[4];
    faceSubscript(face_, &s[0], &s[1], &s[2], &s[3]);
    EXPECT_EQ(std::vector<long>(s, s + 4), std::vector<long>(os2.begin() + 5, os2.begin() + 9));
    faceSuperscript(face_, &s[0], &s[1], &s[2], &s[3]);
    EXPECT_EQ(std::vector<long>(s, s + 4), std::vector<long>(os2.begin() + 9, os2.begin() + 13));
    int32_t position, size;
    faceStrikeout(face_, &position, &size);
    EXPECT_EQ(size, os2[13]);
    EXPECT_EQ(position, os2[14]);
    if (os2[15] >= 1) {
        EXPECT_EQ(face_->xHeight, os2[15]);
    }
    if (os2[16] >= 1) {
        EXPECT_EQ(face_->capHeight, os2[16]);
    }

    const auto& post = ref.values["post"];
    ASSERT_EQ(post.size(), 2u);
    faceUnderline(face_, &position, &size);
    EXPECT_EQ(position, post[0]);
    EXPECT_EQ(size, post[1]);

    struct Names : FamilyNameSink {
        std::vector<std::u16string> all;
    } names;
    names.deliver = [](FamilyNameSink* sink, const uint16_t* name, uint32_t length, int32_t,
                       int32_t) -> int32_t {
        static_cast<Names*>(sink)->all.emplace_back(reinterpret_cast<const char16_t*>(name), length);
        return 1;
    };
    EXPECT_EQ(faceEnumerateFamilyNames(&err_, face_, &names), 1);
    EXPECT_EQ(names.all, ref.families);
    EXPECT_FALSE(names.all.empty());
    EXPECT_EQ(err_, 0);
    EXPECT_EQ(isFontCompilerQuirkFont(face_), 0);
}

INSTANTIATE_TEST_SUITE_P(Fonts, InstalledFontTest,
                         ::testing::Values(OracleFont{"DejaVu Sans", "fonts-dejavu-core"},
                                           OracleFont{"Noto Sans Devanagari", "fonts-noto-core"},
                                           OracleFont{"Noto Sans CJK JP", "fonts-noto-cjk"},
                                           OracleFont{"FreeSerif", "fonts-freefont-otf"}),
                         [](const auto& info) {
                             std::string name = info.param.family;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

} // namespace
} // namespace fonts
