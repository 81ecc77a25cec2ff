// The committed corpus shaped with the distribution's fonts through the
// whole pipeline (analysis, shapeRuns at a font size of one unit per font
// unit) against hb-shape with the features the engine asks for: glyph ids,
// clusters (at grapheme granularity), advances and offsets, except the
// reviewed divergences of shaping-divergences.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "player/fonts/layout/Shaping.h"
#include "player/fonts/layout/tests/LayoutFontSupport.h"

namespace fonts {
namespace {

std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n && i + k < s.size(); ++k)
            v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
        out.push_back(line.substr(at, tab - at));
    out.push_back(line.substr(at));
    return out;
}

std::vector<std::vector<std::string>> readRows(const std::string& path, size_t width) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto f = fields(line);
        EXPECT_EQ(f.size(), width) << line;
        if (f.size() == width) rows.push_back(f);
    }
    return rows;
}

// Clusters at grapheme granularity: each value becomes the grapheme start at or before it.
void toGraphemes(std::vector<test::ShapedGlyph>& glyphs, const std::vector<uint32_t>& starts) {
    for (auto& g : glyphs) {
        auto it = std::upper_bound(starts.begin(), starts.end(), g.cluster);
        g.cluster = it == starts.begin() ? 0 : *(it - 1);
    }
}

TEST(ShapingCorpus, DistributionFontsShapeAsTheReferenceShaper) {
    auto rows = readRows(SHAPING_CORPUS, 4);
    std::map<std::pair<std::string, std::string>, std::string> divergences;
    for (auto& d : readRows(SHAPING_DIVERGENCES, 3)) divergences[{d[0], d[1]}] = d[2];
    std::set<std::pair<std::string, std::string>> diverged;
    int equal = 0;
    for (const auto& r : rows) {
        std::string path = "/usr/share/fonts/truetype/" + r[0];
        bool rtl = r[1] == "rtl";
        std::u32string text = decodeUtf8(r[3]);
        test::TestFace face(path);
        ASSERT_NE(face.face, nullptr) << path;
        GlyphBuffer* b = test::bufferOf(&face.allocator, text, rtl ? 1 : 0);
        analyseText(b, 0, b->length);
        std::vector<uint32_t> starts;
        for (int32_t i = 0; i < b->length; ++i)
            if (b->clusterStart(i)) starts.push_back(b->offset(i));
        for (int32_t i = 0; i < b->length; ++i) {
            b->entry(i).font = face.face;
            b->entry(i).fontSize = face.face->unitsPerEm;
        }
        shapeRuns(b, 0, b->length, nullptr, 0);
        EXPECT_EQ(b->error, 0) << r[3];
        auto mine = test::glyphsOf(b, rtl);
        b->destroy();
        auto reference = test::referenceShape(path, text, r[2], rtl, "--cluster-level=0");
        toGraphemes(mine, starts);
        toGraphemes(reference, starts);
        std::string got = test::describe(mine), want = test::describe(reference);
        auto key = std::make_pair(r[0], r[3]);
        if (divergences.count(key)) {
            EXPECT_NE(got, want) << "listed divergence now matches: " << r[3];
            diverged.insert(key);
            continue;
        }
        EXPECT_EQ(got, want) << r[0] << " " << r[3];
        ++equal;
    }
    for (const auto& [key, reason] : divergences)
        EXPECT_TRUE(diverged.count(key)) << "divergence not in the corpus: " << key.second;
    EXPECT_GE(equal + static_cast<int>(diverged.size()), 19);
    std::printf("corpus: %d equal, %zu listed divergences\n", equal, diverged.size());
}

} // namespace
} // namespace fonts
