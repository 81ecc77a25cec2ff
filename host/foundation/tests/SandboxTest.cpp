// The application's bundle, sandbox folders, user defaults and preferred
// languages, in a temporary user root and bundle of their own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/foundation/Bundle.h"
#include "host/foundation/FileManager.h"
#include "host/foundation/Locale.h"
#include "host/foundation/PropertyList.h"
#include "host/foundation/UserDefaults.h"

namespace hostfoundation {
namespace {

using D = PropertyValue::Dictionary;
using A = PropertyValue::Array;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One user root and bundle for the process: the standard user defaults are
// made once and keep the first root they see.
class SandboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/host-sandbox-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("NIMBRA_USER_ROOT", (dir_ + "/user").c_str(), 1);
        std::filesystem::create_directories(dir_ + "/Tiles.app/images");
        std::string error;
        ASSERT_TRUE(PropertyList::writeFile(dir_ + "/Tiles.app/Info.plist",
                                            D{{"CFBundleIdentifier", "org.example.tiles"},
                                              {"CFBundleExecutable", "tilesAstray"},
                                              {"UIStatusBarHidden", true}},
                                            &error))
            << error;
        writeAll(dir_ + "/Tiles.app/images/board.png", "png");
        Bundle::setMainBundlePath(dir_ + "/Tiles.app/");
    }
    static void TearDownTestSuite() {
        unsetenv("NIMBRA_USER_ROOT");
        std::filesystem::remove_all(dir_);
    }

    static std::string dir_;
};
std::string SandboxTest::dir_;

TEST_F(SandboxTest, BundleReadsItsInformationList) {
    Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.bundlePath(), dir_ + "/Tiles.app");
    EXPECT_EQ(bundle.resourcePath(), bundle.bundlePath());
    EXPECT_EQ(bundle.bundleIdentifier(), "org.example.tiles");
    EXPECT_EQ(bundle.executableName(), "tilesAstray");
    ASSERT_NE(bundle.objectForInfoDictionaryKey("UIStatusBarHidden"), nullptr);
    EXPECT_TRUE(*bundle.objectForInfoDictionaryKey("UIStatusBarHidden") == PropertyValue(true));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Missing"), nullptr);
    EXPECT_EQ(bundle.infoError(), "");

    EXPECT_EQ(bundle.pathForResource("images/board", "png"), dir_ + "/Tiles.app/images/board.png");
    EXPECT_EQ(bundle.pathForResource("images/board.png", ""), dir_ + "/Tiles.app/images/board.png");
    EXPECT_EQ(bundle.pathForResource("images/missing", "png"), std::nullopt);
    // Names that climb out of the bundle find nothing, even when the file exists.
    EXPECT_EQ(bundle.pathForResource("../Tiles.app/Info", "plist"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource(dir_ + "/Tiles.app/Info", "plist"), std::nullopt);

    EXPECT_EQ(Bundle::withIdentifier("org.example.tiles"), &bundle);
    // The runtime's own framework bundle is not installed.
    EXPECT_EQ(Bundle::withIdentifier("org.example.runtime"), nullptr);
    EXPECT_EQ(Bundle::withIdentifier(""), nullptr);
}

TEST_F(SandboxTest, BundlesWithoutOrWithABadInformationList) {
    std::filesystem::create_directories(dir_ + "/Bare.app");
    std::filesystem::create_directories(dir_ + "/Broken.app");
    writeAll(dir_ + "/Broken.app/Info.plist", "<plist><dict><key>k</key></dict></plist>");
    Bundle::setMainBundlePath(dir_ + "/Bare.app");
    EXPECT_TRUE(Bundle::main().infoDictionary().empty());
    EXPECT_EQ(Bundle::main().executableName(), Bundle::processName());
    EXPECT_EQ(Bundle::main().bundleIdentifier(), "");
    Bundle::setMainBundlePath(dir_ + "/Broken.app");
    EXPECT_TRUE(Bundle::main().infoDictionary().empty());
    EXPECT_NE(Bundle::main().infoError().find("has no value"), std::string::npos)
        << Bundle::main().infoError();
    Bundle::setMainBundlePath(dir_ + "/Tiles.app");
}

TEST_F(SandboxTest, SandboxFoldersAndFileQueries) {
    std::string root = dir_ + "/user";
    EXPECT_EQ(FileManager::sandboxRoot(), root);
    struct {
        FileManager::Directory which;
        const char* relative;
    } folders[] = {
        {FileManager::Directory::Documents, "/Documents"},
        {FileManager::Directory::ApplicationSupport, "/Library/Application Support"},
        {FileManager::Directory::Caches, "/Library/Caches"},
        {FileManager::Directory::Preferences, "/Library/Preferences"},
        {FileManager::Directory::Temporary, "/tmp"},
    };
    for (const auto& f : folders) {
        EXPECT_EQ(FileManager::directory(f.which), root + f.relative);
        EXPECT_TRUE(FileManager::isDirectory(root + f.relative)) << f.relative;
    }
    EXPECT_TRUE(FileManager::fileExists(dir_ + "/Tiles.app/Info.plist"));
    EXPECT_FALSE(FileManager::isDirectory(dir_ + "/Tiles.app/Info.plist"));
    EXPECT_FALSE(FileManager::fileExists(dir_ + "/nothing"));
    EXPECT_FALSE(FileManager::fileExists(""));
    std::string error;
    EXPECT_FALSE(FileManager::createDirectories(dir_ + "/Tiles.app/Info.plist/below", &error));
    EXPECT_NE(error.find("cannot make"), std::string::npos) << error;

    // Without the user root: the data home and the bundle identifier.
    unsetenv("NIMBRA_USER_ROOT");
    setenv("XDG_DATA_HOME", (dir_ + "/data/").c_str(), 1);
    EXPECT_EQ(FileManager::sandboxRoot(), dir_ + "/data/org.example.tiles");
    // An identifier that is no plain name cannot lead the path elsewhere.
    std::filesystem::create_directories(dir_ + "/Evil.app");
    std::string ignored;
    ASSERT_TRUE(PropertyList::writeFile(dir_ + "/Evil.app/Info.plist", D{{"CFBundleIdentifier", "../../etc"}},
                                        &ignored));
    Bundle::setMainBundlePath(dir_ + "/Evil.app");
    EXPECT_EQ(FileManager::sandboxRoot(), dir_ + "/data/" + Bundle::processName());
    Bundle::setMainBundlePath(dir_ + "/Tiles.app");
    unsetenv("XDG_DATA_HOME");
    setenv("NIMBRA_USER_ROOT", root.c_str(), 1);
}

TEST_F(SandboxTest, UserDefaultsPersistBetweenProcessesAndOverridesLeaveTheFile) {
    std::string path = dir_ + "/persist.plist";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UserDefaults first(path);
        bool ok = first.set("count", 3) && first.set("name", "Ada") && first.set("langs", A{"fr", "en"}) &&
                  first.set("gone", true) && first.remove("gone");
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    UserDefaults second(path);
    EXPECT_EQ(second.loadError(), "");
    EXPECT_EQ(second.integer("count"), 3);
    EXPECT_EQ(second.string("name"), "Ada");
    ASSERT_TRUE(second.array("langs"));
    EXPECT_TRUE(PropertyValue(*second.array("langs")) == PropertyValue(A{"fr", "en"}));
    EXPECT_FALSE(second.object("gone"));
    EXPECT_EQ(second.integer("missing", -7), -7);
    EXPECT_TRUE(second.boolean("count"));
    EXPECT_EQ(second.real("count"), 3.0);

    std::string before = readAll(path);
    second.setOverride("count", 99);
    second.setOverride("extra", "only in memory");
    EXPECT_EQ(second.integer("count"), 99);
    EXPECT_EQ(second.string("extra"), "only in memory");
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(UserDefaults(path).integer("count"), 3);
    // A change under an override goes to the file; the override still hides it.
    ASSERT_TRUE(second.set("count", 4));
    EXPECT_EQ(second.integer("count"), 99);
    EXPECT_EQ(UserDefaults(path).integer("count"), 4);
    second.clearOverrides();
    EXPECT_EQ(second.integer("count"), 4);
    EXPECT_FALSE(second.object("extra"));

    // What another process writes is seen after synchronize.
    ASSERT_TRUE(UserDefaults(path).set("name", "Grace"));
    EXPECT_EQ(second.string("name"), "Ada");
    second.synchronize();
    EXPECT_EQ(second.string("name"), "Grace");
}

TEST_F(SandboxTest, UnreadableUserDefaultsAreKeptAside) {
    std::string path = dir_ + "/broken.plist";
    writeAll(path, "<plist><dict><key>half");
    UserDefaults defaults(path);
    EXPECT_NE(defaults.loadError(), "");
    EXPECT_FALSE(defaults.object("half"));
    ASSERT_TRUE(defaults.set("fresh", 1));
    EXPECT_EQ(readAll(path + ".unreadable"), "<plist><dict><key>half");
    EXPECT_EQ(UserDefaults(path).integer("fresh"), 1);
    // A file that cannot be written: the value stays in memory, the error says why.
    UserDefaults nowhere(dir_ + "/no/such/folder/prefs.plist");
    std::string error;
    EXPECT_FALSE(nowhere.set("k", 1, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(nowhere.integer("k"), 1);
    // Without a file at all (no preferences folder): memory only.
    UserDefaults memory("");
    EXPECT_FALSE(memory.set("k", 2, &error));
    EXPECT_NE(error.find("no file"), std::string::npos) << error;
    EXPECT_EQ(memory.integer("k"), 2);
}

TEST_F(SandboxTest, StandardDefaultsLiveInThePreferencesFolder) {
    EXPECT_EQ(UserDefaults::standard().path(), dir_ + "/user/Library/Preferences/org.example.tiles.plist");
}

TEST_F(SandboxTest, CanonicalLanguageIdentifiers) {
    struct {
        const char* text;
        const char* language;
        const char* locale;
    } cases[] = {
        {"en", "en", "en"},
        {"fr_FR.UTF-8", "fr-FR", "fr_FR"},
        {"FR-fr", "fr-FR", "fr_FR"},
        {"de_DE@euro", "de-DE", "de_DE"},
        {"zh_hant_TW", "zh-Hant-TW", "zh_Hant_TW"},
        {"zh-Hans", "zh-Hans", "zh_Hans"},
        {"es-419", "es-419", "es_419"},
        {"en-US-POSIX", "en-US-POSIX", "en_US_POSIX"},
        {"C", "", ""},
        {"POSIX", "", ""},
        {"", "", ""},
        {"x", "", ""},
        {"en--US", "", ""},
        {"toolong", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Locale::canonicalLanguageIdentifier(c.text), c.language) << c.text;
        EXPECT_EQ(Locale::canonicalLocaleIdentifier(c.text), c.locale) << c.text;
    }
}

TEST_F(SandboxTest, PreferredLanguagesComeFromTheDefaultsThenTheEnvironment) {
    UserDefaults& defaults = UserDefaults::standard();
    struct {
        const char* language; // LANGUAGE, null for unset
        const char* lang;     // LANG, null for unset
        bool appleLanguages;
        std::vector<std::string> expected;
    } cases[] = {
        {"de:fr", "it_IT.UTF-8", true, {"fr-CA", "zh-Hant", "en"}},
        {"fr_FR:de::C", "it_IT.UTF-8", false, {"fr-FR", "de"}},
        {"", "pt_BR.UTF-8", false, {"pt-BR"}},
        {nullptr, "C.UTF-8", false, {"en"}},
        {nullptr, nullptr, false, {"en"}},
    };
    for (const auto& c : cases) {
        if (c.language)
            setenv("LANGUAGE", c.language, 1);
        else
            unsetenv("LANGUAGE");
        if (c.lang)
            setenv("LANG", c.lang, 1);
        else
            unsetenv("LANG");
        if (c.appleLanguages)
            defaults.setOverride("AppleLanguages", A{"fr_CA", 7, "zh-hant", "C", "en", "fr-CA"});
        else
            defaults.removeOverride("AppleLanguages");
        EXPECT_EQ(Locale::preferredLanguages(), c.expected) << (c.language ? c.language : "(unset)");
    }
    defaults.clearOverrides();
}

} // namespace
} // namespace hostfoundation
