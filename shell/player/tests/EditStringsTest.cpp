// The editing commands' labels from the runtime bundle's content UI strings
// ("ContentUIText.xml" in the user's language): installed for a player, a
// name the file lacks reads as empty; without a bundle every label is empty
// and the file is looked for again at every lookup. The runtime bundle of
// the source tree has the five labels in English and French.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>

#include "api/display/EditStrings.h"
#include "host/foundation/Bundle.h"
#include "host/foundation/PropertyValue.h"
#include "host/foundation/UserDefaults.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "shell/player/CTEditStrings.h"

namespace ctshell {
namespace {

namespace fs = std::filesystem;

class EditStringsTest : public player::testing::CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        char pattern[] = "/tmp/edit-strings-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        root = pattern;
        fs::create_directories(root / "en.lproj");
    }
    void TearDown() override {
        player::ContentUIStrings::install(nullptr);
        player::setEditStringTable(nullptr);
        fs::remove_all(root);
        CorePlayerTest::TearDown();
    }
    std::string label(const char* key) {
        std::string text;
        EXPECT_TRUE(enterPlayer(*player(), [&] { text = player::editString(key); }));
        return text;
    }
    fs::path root;
};

TEST_F(EditStringsTest, LabelsFromTheBundlesContentUIText) {
    std::ofstream(root / "en.lproj" / "ContentUIText.xml")
        << "<asf><str name=\"EDIT__CUT\"><val>Cut</val></str>"
           "<str name=\"EDIT__COPY\"><val>Copy &quot;all&quot;</val></str></asf>";
    EXPECT_EQ("Paste", player::editString("EDIT__PASTE")); // nothing installed: the built-in text
    player::ContentUIStrings::install(
        std::make_unique<CTEditStrings>(player(), std::make_unique<Nimbra_NimbraBundle>(root.string())));
    EXPECT_EQ("Cut", label("EDIT__CUT"));
    EXPECT_EQ("Copy \"all\"", label("EDIT__COPY"));
    EXPECT_EQ("", label("EDIT__PASTE"));
    EXPECT_EQ("", label(""));
}

TEST_F(EditStringsTest, WithoutTheFileEveryLabelIsEmptyUntilItAppears) {
    player::ContentUIStrings::install(std::make_unique<CTEditStrings>(player(), nullptr));
    EXPECT_EQ("", label("EDIT__SELECT_ALL"));
    player::ContentUIStrings::install(
        std::make_unique<CTEditStrings>(player(), std::make_unique<Nimbra_NimbraBundle>(root.string())));
    EXPECT_EQ("", label("EDIT__CUT"));
    std::ofstream(root / "en.lproj" / "ContentUIText.xml")
        << "<asf><str name=\"EDIT__CUT\"><val>Couper</val></str></asf>";
    EXPECT_EQ("Couper", label("EDIT__CUT"));
}

// The source tree's runtime bundle, found by identifier, in both languages.
TEST_F(EditStringsTest, TheRuntimeBundleHasTheLabelsInTwoLanguages) {
    const fs::path frameworks = fs::path(NIMBRA_SOURCE_ROOT) / "shell/bundle/Frameworks";
    hostfoundation::Bundle::setInstalledBundleFolders({frameworks.string()});
    for (const auto& [language, cut, all] :
         {std::tuple<const char*, const char*, const char*>{"en", "Cut", "Select All"},
          std::tuple<const char*, const char*, const char*>{"fr", "Couper", "Tout s\xC3\xA9lectionner"}}) {
        SCOPED_TRACE(language);
        hostfoundation::PropertyValue::Array languages{hostfoundation::PropertyValue(std::string(language))};
        hostfoundation::UserDefaults::standard().setOverride("AppleLanguages", languages);
        player::ContentUIStrings::install(nullptr); // a new table for each language
        CTEditStrings::installFor(player());
        EXPECT_EQ(cut, label("EDIT__CUT"));
        EXPECT_EQ(all, label("EDIT__SELECT_ALL"));
    }
    hostfoundation::UserDefaults::standard().removeOverride("AppleLanguages");
    hostfoundation::Bundle::setInstalledBundleFolders({});
}

} // namespace
} // namespace ctshell
