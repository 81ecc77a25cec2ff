// The editing commands' labels from the runtime bundle's "Localizable"
// table; the built-in English texts (a key outside them reads as itself)
// without a table, without a bundle, or for a key the table lacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "api/display/EditStrings.h"
#include "platform/ios/player/CTEditStrings.h"

namespace ctshell {
namespace {

namespace fs = std::filesystem;

class EditStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/edit-strings-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        root = pattern;
        fs::create_directories(root / "en.lproj");
        std::ofstream(root / "en.lproj" / "Localizable.strings")
            << "/* the editing commands */\n\"EDIT__CUT\" = \"Cut\";\n\"EDIT__COPY\" = \"Copy "
               "\\\"all\\\"\";\n";
    }
    void TearDown() override {
        player::setEditStringTable(nullptr);
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(EditStringsTest, LabelsFromTheLocalizableTableElseTheBuiltInText) {
    EXPECT_EQ("Paste", player::editString("EDIT__PASTE"));
    CTEditStrings table(std::make_unique<Nimbra_NimbraBundle>(root.string()));
    std::string text = "untouched";
    EXPECT_FALSE(table.text("EDIT__PASTE", &text));
    EXPECT_EQ("untouched", text);
    player::setEditStringTable(&table);
    EXPECT_EQ("Cut", player::editString("EDIT__CUT"));
    EXPECT_EQ("Copy \"all\"", player::editString("EDIT__COPY"));
    EXPECT_EQ("Paste", player::editString("EDIT__PASTE"));
    EXPECT_EQ("EDIT__UNKNOWN", player::editString("EDIT__UNKNOWN"));
    EXPECT_EQ("", player::editString(""));
}

TEST_F(EditStringsTest, WithoutABundleOrATableTheBuiltInTexts) {
    CTEditStrings none(nullptr);
    player::setEditStringTable(&none);
    EXPECT_EQ("Select All", player::editString("EDIT__SELECT_ALL"));
    fs::remove(root / "en.lproj" / "Localizable.strings");
    CTEditStrings empty(std::make_unique<Nimbra_NimbraBundle>(root.string()));
    player::setEditStringTable(&empty);
    EXPECT_EQ("Cut", player::editString("EDIT__CUT"));
    // A table put in place later is found (a missing table is not cached).
    std::ofstream(root / "en.lproj" / "Localizable.strings") << "\"EDIT__CUT\" = \"Couper\";\n";
    EXPECT_EQ("Couper", player::editString("EDIT__CUT"));
}

} // namespace
} // namespace ctshell
