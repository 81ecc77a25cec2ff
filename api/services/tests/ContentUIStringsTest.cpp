// The content UI strings: one map from every encoding the byte-order mark
// tells, the rules of the asf/str/val walk, a missing resource tried again
// at every lookup, and the installed table as the edit-string table until
// the runtime's teardown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/services/ContentUIStrings.h"
#include "api/services/Deleteable.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"

namespace player::testing {
namespace {

namespace fs = std::filesystem;

// A table whose resource is a file of the test's.
class FileStrings : public ContentUIStrings {
public:
    FileStrings(CorePlayer* player, std::string path) : ContentUIStrings(player), path_(std::move(path)) {}

protected:
    bool resourcePath(std::string* path) override {
        *path = path_;
        return true;
    }

private:
    std::string path_;
};

class ContentUIStringsTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        char pattern[] = "/tmp/content-ui-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        folder = pattern;
    }
    void TearDown() override {
        fs::remove_all(folder);
        CorePlayerTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The names and texts a file gives, "name=text;" in name order.
    std::string mapOf(const std::string& path, const std::vector<std::string>& names) {
        std::string out;
        EXPECT_TRUE(enterPlayer(*player(), [&] {
            FileStrings strings(player(), path);
            for (const std::string& name : names) out += name + "=" + strings.lookup(name) + ";";
        }));
        return out;
    }
    fs::path folder;
};

std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        const char high = char(c >> 8), low = char(c & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

TEST_F(ContentUIStringsTest, EveryEncodingGivesTheSameMap) {
    const std::u16string text =
        u"<?xml version=\"1.0\"?>\n<asf>\n <str name=\"EDIT__CUT\"><val>Couper</val></str>\n"
        u" <str name=\"EDIT__SELECT_ALL\"><val>Tout s\u00E9lectionner</val></str>\n</asf>\n";
    std::string utf8;
    for (char16_t c : text) {
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    const std::vector<std::string> names = {"EDIT__CUT", "EDIT__SELECT_ALL", "EDIT__OTHER"};
    const std::string expected = "EDIT__CUT=Couper;EDIT__SELECT_ALL=Tout s\xC3\xA9lectionner;EDIT__OTHER=;";
    EXPECT_EQ(expected, mapOf(write("plain.xml", utf8), names));
    EXPECT_EQ(expected, mapOf(write("marked.xml", "\xEF\xBB\xBF" + utf8), names));
    EXPECT_EQ(expected, mapOf(write("le.xml", utf16(text, false)), names));
    EXPECT_EQ(expected, mapOf(write("be.xml", utf16(text, true)), names));
}

TEST_F(ContentUIStringsTest, TheWalkTakesNamedStringsAndTheirLastText) {
    const std::string path = write("walk.xml", "<asf>"
                                               "<str><val>no name</val></str>"
                                               "<str name=\"empty\"><val></val></str>"
                                               "<str name=\"twice\"><val>first</val><val>second</val></str>"
                                               "<str name=\"skipped\"><other>x</other></str>"
                                               "<other><str name=\"outside\"><val>x</val></str></other>"
                                               "</asf>"
                                               "<asf><str name=\"later\"><val>a &amp; b</val></str></asf>");
    EXPECT_EQ("=;empty=;twice=second;skipped=;outside=;later=a & b;",
              mapOf(path, {"", "empty", "twice", "skipped", "outside", "later"}));
}

TEST_F(ContentUIStringsTest, AMissingOrBrokenResourceIsTriedAgain) {
    const std::string path = (folder / "late.xml").string();
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        FileStrings strings(player(), path);
        EXPECT_EQ("", strings.lookup("EDIT__CUT"));
        EXPECT_FALSE(strings.loaded());
        write("late.xml", "<asf><str name=\"EDIT__CUT\"><val>Cut</val></str>");
        EXPECT_EQ("", strings.lookup("EDIT__CUT")); // not closed: no document
        EXPECT_FALSE(strings.loaded());
        write("late.xml", "<asf><str name=\"EDIT__CUT\"><val>Cut</val></str></asf>");
        EXPECT_EQ("Cut", strings.lookup("EDIT__CUT"));
        EXPECT_TRUE(strings.loaded());
        // Once loaded the map stays.
        fs::remove(path);
        EXPECT_EQ("Cut", strings.lookup("EDIT__CUT"));
    }));
}

TEST_F(ContentUIStringsTest, TheInstalledTableAnswersEditStringsUntilTeardown) {
    const std::string path =
        write("installed.xml", "<asf><str name=\"EDIT__COPY\"><val>Copier</val></str></asf>");
    EXPECT_EQ("Copy", editString("EDIT__COPY"));
    ContentUIStrings::install(std::make_unique<FileStrings>(player(), path));
    ASSERT_NE(nullptr, ContentUIStrings::installed());
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        EXPECT_EQ("Copier", editString("EDIT__COPY"));
        // A name the table lacks reads as the empty text.
        EXPECT_EQ("", editString("EDIT__PASTE"));
    }));
    runtime::deleteAllDeleteables();
    EXPECT_EQ(nullptr, ContentUIStrings::installed());
    EXPECT_EQ("Copy", editString("EDIT__COPY"));
    // Taken back for the player it serves.
    ContentUIStrings::install(std::make_unique<FileStrings>(player(), path));
    ContentUIStrings::uninstallFor(player());
    EXPECT_EQ(nullptr, ContentUIStrings::installed());
}

} // namespace
} // namespace player::testing
