// An executable that links two small extensions through its generated table
// of entry points: the names looked up with and without the information
// list's CTHideNneSymbols, the initializer run once, contexts, and the
// 120-character limit of the lookup.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/foundation/Bundle.h"
#include "host/foundation/PropertyList.h"
#include "player/foundation/CTGlobals.h"
#include "shell/player/LoadedExtension.h"
#include "shell/player/StaticExtensionSymbols.h"
#include "shell/player/tests/extensions/TestExtensions.h"

extern "C" void ext1_Init(void**, player::ExtensionContextInitializer*, player::ExtensionContextFinalizer*);

namespace ctshell {
namespace {

namespace fs = std::filesystem;

class LinkedExtensionTest : public ::testing::Test {
protected:
    void TearDown() override {
        fs::remove_all(bundle);
        forgetHideExtensionSymbols();
        testextensions::log().clear();
    }
    // A main bundle whose information list holds the key (absent: none).
    void useBundle(const char* hide) {
        bundle = fs::temp_directory_path() / ("nimbra-linked-ext-" + std::to_string(getpid()) + ".app");
        fs::remove_all(bundle);
        fs::create_directories(bundle);
        hostfoundation::PropertyValue::Dictionary info{{"CFBundleIdentifier", "test.linked"}};
        if (hide) info["CTHideNneSymbols"] = std::string(hide) == "true";
        ASSERT_TRUE(hostfoundation::PropertyList::writeFile((bundle / "Info.plist").string(), info, nullptr));
        hostfoundation::Bundle::setMainBundlePath(bundle.string());
        forgetHideExtensionSymbols();
    }

    player::CTGlobals globals;
    fs::path bundle;
};

TEST_F(LinkedExtensionTest, HiddenSymbolsCarryTheId) {
    useBundle("true");
    EXPECT_TRUE(hideExtensionSymbols());
    // Read once: a bundle without the key, made main later, is not asked.
    const fs::path plain = bundle.string() + "-plain";
    fs::create_directories(plain);
    hostfoundation::Bundle::setMainBundlePath(plain.string());
    EXPECT_TRUE(hideExtensionSymbols());
    fs::remove_all(plain);
    LoadedExtension* record = registerExtension(&globals, "ext1", "/ext1", true, "libext1.a", "Init", "Fin");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(reinterpret_cast<void*>(&ext1_Init), record->initializerSymbol());
    ensureExtensionInitialized(record);
    ensureExtensionInitialized(record);
    EXPECT_EQ(LoadedExtension::kInitialized, record->state);
    // Once, filling its three outputs.
    EXPECT_EQ((std::vector<std::string>{"ext1_Init"}), testextensions::log());
    ASSERT_NE(nullptr, record->extensionData);
    EXPECT_STREQ("ext1 data", static_cast<const char*>(record->extensionData));
    EXPECT_NE(nullptr, record->contextInitializer);
    EXPECT_NE(nullptr, record->contextFinalizer);

    uint32_t count = 0;
    const player::NativeFunctionEntry* functions = nullptr;
    int nativeContext = 0;
    record->initializeContext("main", &nativeContext, &count, &functions);
    ASSERT_EQ(1u, count);
    EXPECT_STREQ("hello", functions[0].name);
    EXPECT_STREQ("ext1 data", static_cast<const char*>(functions[0].functionData));
    record->finalizeContext(&nativeContext);
    EXPECT_TRUE(record->finalize());
    EXPECT_EQ((std::vector<std::string>{"ext1_Init", "ext1 context main ext1 data", "ext1 context finalized",
                                        "ext1_Fin ext1 data"}),
              testextensions::log());
}

TEST_F(LinkedExtensionTest, PlainSymbolsWithoutTheKey) {
    for (const char* hide : {static_cast<const char*>(nullptr), "false"}) {
        useBundle(hide);
        EXPECT_FALSE(hideExtensionSymbols());
        player::CTGlobals own;
        LoadedExtension* record = registerExtension(&own, "ext1", "/ext1", true, "libext1.a", "Init", "Fin");
        ASSERT_NE(nullptr, record);
        // "Init" is the other extension's; there is no plain "Fin".
        EXPECT_NE(reinterpret_cast<void*>(&ext1_Init), record->initializerSymbol());
        EXPECT_EQ(nullptr, record->finalizerSymbol());
        ensureExtensionInitialized(record);
        EXPECT_EQ((std::vector<std::string>{"Init"}), testextensions::log());
        EXPECT_STREQ("ext2 data", static_cast<const char*>(record->extensionData));
        EXPECT_EQ(nullptr, record->contextInitializer);
        testextensions::log().clear();
    }
}

TEST_F(LinkedExtensionTest, EmptyNamesAndUnknownNamesFindNothing) {
    useBundle("true");
    LoadedExtension* record = registerExtension(&globals, "ext9", "/ext9", false, "", "", "");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(nullptr, record->initializerSymbol());
    EXPECT_EQ(nullptr, record->finalizerSymbol());
    EXPECT_EQ(nullptr, lookupStaticExtensionSymbol("ext9_Init"));
    EXPECT_EQ(nullptr, lookupStaticExtensionSymbol("ext1_Ini"));
}

TEST(StaticSymbolTableTest, NamesAreToldApartByTheirFirst120Characters) {
    const std::string stem = "ext2_LongName_"
                             "0123456789012345678901234567890123456789012345678901234567890123456789012345678"
                             "901234567890123456789_tail_";
    ASSERT_EQ(120u, stem.size());
    void* written = lookupStaticExtensionSymbol((stem + "A").c_str());
    ASSERT_NE(nullptr, written);
    EXPECT_EQ(written, lookupStaticExtensionSymbol((stem + "B").c_str()));
    EXPECT_EQ(written, lookupStaticExtensionSymbol(stem.c_str()));
    EXPECT_EQ(nullptr, lookupStaticExtensionSymbol(stem.substr(0, 119).c_str()));
    // The generated table: the four entry points, then the end pair.
    int n = 0;
    while (staticExtensionSymbols[n].name) ++n;
    EXPECT_EQ(4, n);
    EXPECT_EQ(nullptr, staticExtensionSymbols[n].entryPoint);
}

} // namespace
} // namespace ctshell
