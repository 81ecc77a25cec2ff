// The editing commands' labels from the runtime bundle's "Localizable"
// table, and the key itself without a table, without a bundle, or for a
// key the table lacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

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

TEST_F(EditStringsTest, LabelsFromTheLocalizableTableElseTheKey) {
    EXPECT_EQ("EDIT__CUT", player::editStringFor("EDIT__CUT"));
    CTEditStrings table(std::make_unique<Nimbra_NimbraBundle>(root.string()));
    player::setEditStringTable(&table);
    EXPECT_EQ("Cut", player::editStringFor("EDIT__CUT"));
    EXPECT_EQ("Copy \"all\"", player::editStringFor("EDIT__COPY"));
    EXPECT_EQ("EDIT__PASTE", player::editStringFor("EDIT__PASTE"));
    EXPECT_EQ("", player::editStringFor(""));
}

TEST_F(EditStringsTest, WithoutABundleOrATableEveryLabelIsItsKey) {
    CTEditStrings none(nullptr);
    player::setEditStringTable(&none);
    EXPECT_EQ("EDIT__CUT", player::editStringFor("EDIT__CUT"));
    fs::remove(root / "en.lproj" / "Localizable.strings");
    CTEditStrings empty(std::make_unique<Nimbra_NimbraBundle>(root.string()));
    player::setEditStringTable(&empty);
    EXPECT_EQ("EDIT__CUT", player::editStringFor("EDIT__CUT"));
    // A table put in place later is found (a missing table is not cached).
    std::ofstream(root / "en.lproj" / "Localizable.strings") << "\"EDIT__CUT\" = \"Couper\";\n";
    EXPECT_EQ("Couper", player::editStringFor("EDIT__CUT"));
}

} // namespace
} // namespace ctshell
