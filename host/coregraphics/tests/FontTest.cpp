// Device fonts by name over fontconfig, checked against fontTools' reading
// of the same files: the table tags and the bytes of every table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "host/coregraphics/Font.h"
#include "tests/support/peer/Peer.h"

namespace hostcg {
namespace {

using nimbra::test::commandOutput;

struct Record {
    uint32_t tag;
    uint32_t offset, length;
};

// fontTools' table directory of a font of a file: tag, offset, length.
std::vector<Record> fontToolsTables(const std::string& path, uint32_t index) {
    const char* script =
        "import sys\nfrom fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=True)\n"
        "for tag, e in f.reader.tables.items(): print(tag.encode().hex(), e.offset, e.length)\n";
    std::istringstream in(commandOutput(std::string(NIMBRA_PYTHON3) + " -c '" + script + "' '" + path + "' " +
                                        std::to_string(index)));
    std::vector<Record> records;
    std::string hex;
    uint32_t offset, length;
    while (in >> hex >> offset >> length)
        records.push_back({static_cast<uint32_t>(std::stoul(hex, nullptr, 16)), offset, length});
    return records;
}

TEST(Font, OpensByNameAndServesTheFilesTables) {
    struct Case {
        const char* name;
        const char* postScriptName;
        const char* file;
    };
    const Case cases[] = {
        {"DejaVu Sans", "DejaVuSans", "DejaVuSans.ttf"},
        {"DejaVuSans-Bold", "DejaVuSans-Bold", "DejaVuSans-Bold.ttf"},
        {"DejaVu Sans Bold Oblique", "DejaVuSans-BoldOblique", "DejaVuSans-BoldOblique.ttf"},
        {"NotoSansCJKjp-Regular", "NotoSansCJKjp-Regular", "NotoSansCJK-Regular.ttc"},
        {"FreeSerif", "FreeSerif", "FreeSerif.otf"},
    };
    for (const auto& c : cases) {
        auto font = Font::createWithFontName(c.name);
        ASSERT_NE(font, nullptr) << c.name << " (installed by scripts/install-deps)";
        EXPECT_EQ(font->postScriptName(), c.postScriptName);
        EXPECT_EQ(font->path().substr(font->path().rfind('/') + 1), c.file) << c.name;
        std::vector<Record> want = fontToolsTables(font->path(), font->faceIndex());
        ASSERT_FALSE(want.empty()) << c.name;
        std::vector<uint32_t> wantTags;
        for (const Record& r : want) wantTags.push_back(r.tag);
        std::vector<uint32_t> tags = font->copyTableTags();
        std::sort(tags.begin(), tags.end());
        std::sort(wantTags.begin(), wantTags.end());
        EXPECT_EQ(tags, wantTags) << c.name;
        std::ifstream in(font->path(), std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        for (const Record& r : want) {
            auto table = font->copyTableForTag(r.tag);
            ASSERT_TRUE(table) << c.name << " " << std::hex << r.tag;
            ASSERT_EQ(*table,
                      std::vector<uint8_t>(file.begin() + r.offset, file.begin() + r.offset + r.length))
                << c.name << " " << std::hex << r.tag;
        }
        EXPECT_FALSE(font->copyTableForTag(0x7A7A7A7A));
    }
    // The CJK collection's second face has its own directory.
    auto korean = Font::createWithFontName("NotoSansCJKkr-Regular");
    ASSERT_NE(korean, nullptr);
    EXPECT_NE(korean->faceIndex(), 0u);
    EXPECT_EQ(Font::createWithFontName("No Such Font Anywhere"), nullptr);
    EXPECT_EQ(Font::createWithFontName(""), nullptr);
}

// Every family and PostScript name the device font configuration names
// opens the font fc-match picks for it under the same configuration.
TEST(Font, ConfiguredNamesOpenWhatFcMatchResolves) {
    std::ifstream in(NIMBRA_DEVICE_FONTS_CONF_FILE);
    std::string conf((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> names;
    const std::string open = "<test name=\"family\" compare=\"eq\"><string>";
    for (size_t at = conf.find(open); at != std::string::npos; at = conf.find(open, at + 1)) {
        size_t from = at + open.size();
        names.push_back(conf.substr(from, conf.find('<', from) - from));
    }
    ASSERT_GE(names.size(), 23u) << "no names read from " << NIMBRA_DEVICE_FONTS_CONF_FILE;
    for (const std::string& name : names) {
        std::string escaped;
        for (char c : name) {
            if (c == '-' || c == ':' || c == ',' || c == '\\') escaped += '\\';
            escaped += c;
        }
        std::string want = commandOutput(std::string("FONTCONFIG_FILE='") + NIMBRA_DEVICE_FONTS_CONF_FILE +
                                         "' fc-match -f '%{file}|%{index}' '" + escaped + "'");
        uint64_t before = Font::lookupCount();
        auto font = Font::createWithFontName(name);
        EXPECT_EQ(Font::lookupCount(), before + 1);
        ASSERT_NE(font, nullptr) << name;
        EXPECT_EQ(font->path() + "|" + std::to_string(font->faceIndex()), want) << name;
    }
    // The styles of a PostScript name reach the styled files.
    EXPECT_EQ(Font::createWithFontName("Arial-BoldItalicMT")->postScriptName(), "LiberationSans-BoldItalic");
    EXPECT_EQ(Font::createWithFontName("STHeitiSC-Medium")->postScriptName(), "NotoSansCJKsc-Bold");
    EXPECT_EQ(Font::createWithFontName("Times New Roman")->postScriptName(), "LiberationSerif");
}

} // namespace
} // namespace hostcg
