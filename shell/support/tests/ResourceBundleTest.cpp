// The runtime's resource bundle over an installed runtime bundle (found by
// its identifier) and without one: the language search, the top-level
// resource, string tables with their fallbacks, and tables that cannot be
// parsed staying out of the cache.
#include "shell/support/tests/ShellFixture.h"

#include "host/foundation/UserDefaults.h"
#include "shell/support/Nimbra_NimbraBundle.h"

namespace ctshell {
namespace {

using hostfoundation::PropertyValue;

class ResourceBundleTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fs::path framework = root / "Frameworks" / "Runtime.framework";
        resources = framework / "Versions" / "1.0" / "Resources";
        fs::create_directories(resources);
        std::ofstream(framework / "Info.plist")
            << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
               R"(<key>CFBundleIdentifier</key><string>dev.nimbra.runtime</string></dict></plist>)";
        hostfoundation::Bundle::setInstalledBundleFolders({(root / "Frameworks").string()});
        languages({"fr-FR", "en"});
    }
    void TearDown() override {
        hostfoundation::Bundle::setInstalledBundleFolders({});
        hostfoundation::UserDefaults::standard().removeOverride("AppleLanguages");
        ShellTest::TearDown();
    }
    void languages(std::vector<std::string> tags) {
        PropertyValue::Array list(tags.begin(), tags.end());
        hostfoundation::UserDefaults::standard().setOverride("AppleLanguages", list);
    }
    void put(const std::string& relative, const std::string& text) {
        fs::create_directories((resources / relative).parent_path());
        std::ofstream(resources / relative, std::ios::binary) << text;
    }
    fs::path resources;
};

TEST_F(ResourceBundleTest, FoundByIdentifierAtVersionOne) {
    EXPECT_EQ(Nimbra_NimbraBundle::defaultBundlePath(),
              (root / "Frameworks/Runtime.framework/Versions/1.0").string());
    EXPECT_EQ(Nimbra_NimbraBundle::nimbrabundle()->resourcePath(), resources.string());
}

TEST_F(ResourceBundleTest, LanguageFoldersInPreferredOrderThenEnglish) {
    put("en.lproj/Dialog.xml", "en");
    auto bundle = Nimbra_NimbraBundle::nimbrabundle();
    // fr-FR is a valid tag but has no folder: the English file.
    EXPECT_EQ(bundle->pathForLocalizedResource("Dialog.xml"), (resources / "en.lproj/Dialog.xml").string());
    EXPECT_EQ(bundle->pathForResource("Dialog", "xml"), (resources / "en.lproj/Dialog.xml").string());
    put("fr.lproj/Dialog.xml", "fr");
    EXPECT_EQ(bundle->pathForLocalizedResource("Dialog.xml"), (resources / "fr.lproj/Dialog.xml").string());
    // Invalid entries are skipped; a script folder for Chinese.
    put("zh_Hant.lproj/Dialog.xml", "zh");
    languages({"not a tag", "zh-TW", "fr"});
    EXPECT_EQ(bundle->pathForLocalizedResource("Dialog.xml"),
              (resources / "zh_Hant.lproj/Dialog.xml").string());
    // Serbian without a script is written in Cyrillic; a region is no part
    // of the folder.
    put("sr_Cyrl.lproj/Dialog.xml", "sr");
    languages({"sr-RS"});
    EXPECT_EQ(bundle->pathForLocalizedResource("Dialog.xml"),
              (resources / "sr_Cyrl.lproj/Dialog.xml").string());
    // A file directly in the resource folder wins over every language.
    put("Dialog.xml", "top");
    EXPECT_EQ(bundle->pathForLocalizedResource("Dialog.xml"), (resources / "Dialog.xml").string());
    EXPECT_EQ(bundle->pathForLocalizedResource("Missing.xml"), std::nullopt);
    EXPECT_EQ(bundle->pathForLocalizedResource("../../../Info.plist"), std::nullopt);
    EXPECT_FALSE(bundle->loadNibNamed("Dialog"));
}

TEST_F(ResourceBundleTest, LocalizedStringsAndTheirFallbacks) {
    auto bundle = Nimbra_NimbraBundle::nimbrabundle();
    // No table at all: the value, then the key, then "".
    EXPECT_EQ(bundle->localizedStringForKey("EDIT__CUT", "Cut"), "Cut");
    EXPECT_EQ(bundle->localizedStringForKey("EDIT__CUT", ""), "EDIT__CUT");
    EXPECT_EQ(bundle->localizedStringForKey(std::nullopt, ""), "");
    EXPECT_TRUE(bundle->resourceDictionary().empty());

    // UTF-16 with its mark, comments and escapes.
    std::string text =
        "/* edit menu */\n\"EDIT__CUT\" = \"Couper\";\n// next\n\"EDIT__QUOTE\" = \"\\\"\\U00e9\\\"\";";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) utf16 += std::string{c, '\0'};
    put("fr.lproj/Localizable.strings", utf16);
    EXPECT_EQ(bundle->localizedStringForKey("EDIT__CUT", "Cut"), "Couper");
    EXPECT_EQ(bundle->localizedStringForKey("EDIT__QUOTE", ""), "\"\xC3\xA9\"");
    EXPECT_EQ(bundle->localizedStringForKey("EDIT__PASTE", "Paste"), "Paste");
    EXPECT_EQ(bundle->localizedStringForKey("EDIT__PASTE", ""), "EDIT__PASTE");
    EXPECT_EQ(bundle->resourceDictionary().count("Localizable.strings"), 1u);
    // The table is cached: a changed file is not read again.
    put("fr.lproj/Localizable.strings", "\"EDIT__CUT\" = \"Changed\";");
    EXPECT_EQ(bundle->localizedStringForKey("EDIT__CUT", "Cut"), "Couper");

    // A table of another name, UTF-8, that cannot be parsed is not cached.
    put("en.lproj/Menus.strings", "\"OPEN\" = \"Open\"\n\"CLOSE\" = \"Close\";");
    EXPECT_EQ(bundle->localizedStringForKey("OPEN", "", "Menus"), "OPEN");
    EXPECT_EQ(bundle->resourceDictionary().count("Menus.strings"), 0u);
    put("en.lproj/Menus.strings", "\"OPEN\" = \"Open\";\n\"CLOSE\" = \"Close\";");
    EXPECT_EQ(bundle->localizedStringForKey("OPEN", "", "Menus"), "Open");
}

TEST_F(ResourceBundleTest, NoInstalledBundleAnswersNil) {
    hostfoundation::Bundle::setInstalledBundleFolders({(root / "Elsewhere").string()});
    EXPECT_EQ(Nimbra_NimbraBundle::defaultBundlePath(), std::nullopt);
    auto bundle = Nimbra_NimbraBundle::nimbrabundle();
    EXPECT_EQ(bundle->resourcePath(), std::nullopt);
    put("Dialog.xml", "top");
    EXPECT_EQ(bundle->pathForLocalizedResource("Dialog.xml"), std::nullopt);
    EXPECT_EQ(bundle->localizedStringForKey("EDIT__CUT", "Cut"), "Cut");
    EXPECT_EQ(bundle->localizedStringForKey("EDIT__CUT", ""), "EDIT__CUT");
}

} // namespace
} // namespace ctshell
