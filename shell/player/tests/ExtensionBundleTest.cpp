// The packaged extensions of a bundle made in a temporary folder: the
// descriptors read, the platform entry chosen, what is skipped, and the
// records of an executable that links no extension.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/foundation/CTGlobals.h"
#include "shell/player/CTExtensionLoader.h"
#include "shell/player/CTExtensionPlatforms.h"
#include "shell/player/LoadedExtension.h"
#include "shell/player/StaticExtensionSymbols.h"

namespace ctshell {
namespace {

namespace fs = std::filesystem;

// A platform entry of a descriptor.
struct Entry {
    std::string name;
    std::string initializer;
    bool appDeployed = true;
};

std::string descriptorText(const std::string& id, const std::vector<Entry>& entries) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<extension xmlns=\"urn:test:nne:1\">\n  <id>" +
                       id + "</id>\n  <versionNumber>1.2.3</versionNumber>\n  <platforms>\n";
    for (const Entry& e : entries) {
        text += "    <platform name=\"" + e.name + "\">\n      <" +
                (e.appDeployed ? "applicationDeployment" : "deviceDeployment") +
                ">\n        <nativeLibrary>lib" + e.name + ".a</nativeLibrary>\n        <initializer>" +
                e.initializer + "</initializer>\n        <finalizer>Fin</finalizer>\n      </" +
                (e.appDeployed ? "applicationDeployment" : "deviceDeployment") + ">\n    </platform>\n";
    }
    return text + "  </platforms>\n</extension>\n";
}

class ExtensionBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources = fs::temp_directory_path() / ("nimbra-ext-bundle-" + std::to_string(getpid()));
        fs::remove_all(resources);
        fs::create_directories(extensions());
    }
    void TearDown() override { fs::remove_all(resources); }

    fs::path extensions() const { return resources / "META-INF/NIMBRA/extensions"; }
    void writeFile(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void writeDescriptor(const std::string& folder, const std::string& text) {
        writeFile(extensions() / folder / "META-INF/NNE/extension.xml", text);
    }
    std::vector<ExtensionInfo> select(const std::vector<std::string>& ids) {
        return selectExtensionPlatforms(ids, resources.string());
    }

    fs::path resources;
};

TEST_F(ExtensionBundleTest, ReadsTheDescriptorFields) {
    writeDescriptor("ext1",
                    descriptorText("ext1", {{"default", "DefInit", false}, {"iPhone-ARM", "Init", true}}));
    ExtensionDescriptors read = readExtensionDescriptors({"ext1"}, resources.string());
    ASSERT_EQ(1u, read.count("ext1"));
    const CTExtensionDescriptor& d = *read["ext1"];
    EXPECT_EQ("urn:test:nne:1", d.namespaceURI);
    EXPECT_EQ("ext1", d.extensionId);
    EXPECT_EQ("1.2.3", d.versionNumber);
    ASSERT_EQ(2u, d.platformInfoArray.size());
    EXPECT_EQ("default", d.platformInfoArray[0].platformName);
    EXPECT_FALSE(d.platformInfoArray[0].extIsAppDeployed);
    EXPECT_EQ("libdefault.a", d.platformInfoArray[0].nativeLibrary);
    EXPECT_EQ("Init", d.platformInfoArray[1].initializerName);
    EXPECT_EQ("Fin", d.platformInfoArray[1].finalizerName);
    EXPECT_TRUE(d.platformInfoArray[1].extIsAppDeployed);
    EXPECT_TRUE(readExtensionDescriptors({}, resources.string()).empty());
}

TEST_F(ExtensionBundleTest, ChoosesThePlatformEntry) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* chosenInitializer; // null: skipped
    };
    const std::vector<Case> cases = {
        {"default then the platform's", {{"default", "A"}, {"iPhone-ARM", "B"}}, "B"},
        {"the platform's then default", {{"iPhone-ARM", "A"}, {"default", "B"}}, "A"},
        {"two defaults", {{"default", "A"}, {"default", "B"}}, "B"},
        {"another platform only", {{"Android-ARM", "A"}}, nullptr},
        {"no entries", {}, nullptr},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string id = "case" + std::to_string(i);
        writeDescriptor(id, descriptorText(id, cases[i].entries));
        std::vector<ExtensionInfo> infos = select({id});
        if (!cases[i].chosenInitializer) {
            EXPECT_TRUE(infos.empty()) << cases[i].what;
            continue;
        }
        ASSERT_EQ(1u, infos.size()) << cases[i].what;
        EXPECT_EQ(cases[i].chosenInitializer, infos[0].initializerName) << cases[i].what;
        EXPECT_EQ(id, infos[0].extensionId);
    }
}

TEST_F(ExtensionBundleTest, LoadsUnderTheFolderName) {
    writeDescriptor("folderName", descriptorText("declared.other", {{"default", "Init"}}));
    std::vector<ExtensionInfo> infos = select({"folderName"});
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ("folderName", infos[0].extensionId);
    EXPECT_EQ("default", infos[0].platformName);
    EXPECT_TRUE(infos[0].isAppDeployed);
}

TEST_F(ExtensionBundleTest, SkipsWhatIsMissingOrUnsafe) {
    writeDescriptor("good", descriptorText("good", {{"default", "Init"}}));
    // A folder without a descriptor, a descriptor that is a folder, one that
    // is not XML, an id that climbs out of the folder (its descriptor lies
    // there) and ids that are no single component.
    fs::create_directories(extensions() / "noDescriptor");
    fs::create_directories(extensions() / "folderDescriptor/META-INF/NNE/extension.xml");
    writeDescriptor("broken", "<extension><platforms>");
    writeFile(resources / "META-INF/NIMBRA/x/META-INF/NNE/extension.xml",
              descriptorText("x", {{"default", "Init"}}));
    const std::vector<std::string> ids = {
        "missing", "noDescriptor", "folderDescriptor", "broken", "../x", "", ".", "..", "a/b", "good"};
    std::vector<ExtensionInfo> infos = select(ids);
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ("good", infos[0].extensionId);
    for (const char* id : {"good", "a", "x_y.z"}) EXPECT_TRUE(isSafeExtensionId(id)) << id;
    for (const char* id : {"", ".", "..", "../x", "a/b", "/abs"}) EXPECT_FALSE(isSafeExtensionId(id)) << id;
}

TEST_F(ExtensionBundleTest, ExternalEntityIsNotFetched) {
    writeFile(resources / "secret.txt", "SECRET");
    const std::string secretUrl = "file://" + (resources / "secret.txt").string();
    writeDescriptor("ext1", "<?xml version=\"1.0\"?>\n<!DOCTYPE extension [\n  <!ENTITY leak SYSTEM \"" +
                                secretUrl +
                                "\">\n]>\n<extension xmlns=\"urn:test\"><id>before&leak;after</id>"
                                "<platforms><platform name=\"default\"><initializer>Init</initializer>"
                                "</platform></platforms></extension>");
    ExtensionDescriptors read = readExtensionDescriptors({"ext1"}, resources.string());
    ASSERT_EQ(1u, read.count("ext1"));
    EXPECT_EQ(std::string::npos, read["ext1"]->extensionId.find("SECRET"));
    ASSERT_EQ(1u, read["ext1"]->platformInfoArray.size());
    // An external DTD is not loaded either.
    writeDescriptor("ext2", "<?xml version=\"1.0\"?>\n<!DOCTYPE extension SYSTEM \"" + secretUrl +
                                "\">\n<extension><id>ext2</id></extension>");
    read = readExtensionDescriptors({"ext2"}, resources.string());
    ASSERT_EQ(1u, read.count("ext2"));
    EXPECT_EQ("ext2", read["ext2"]->extensionId);
}

TEST_F(ExtensionBundleTest, LibraryPathFromFolderUrlOrPath) {
    const fs::path folder = extensions() / "ext 1";
    writeFile(folder / "META-INF/NNE/iPhone-ARM/library.qvf", "LIB");
    bool found = false;
    const std::string url = folderUrlText(folder.string());
    EXPECT_EQ("file://" + extensions().string() + "/ext%201/", url);
    EXPECT_EQ((std::vector<uint8_t>{'L', 'I', 'B'}),
              readExtensionLibrary(true, "iPhone-ARM", folder.string(), url, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(3u,
              readExtensionLibrary(false, "iPhone-ARM", folder.string(), "file:///nowhere/", &found).size());
    EXPECT_TRUE(readExtensionLibrary(false, "default", folder.string(), url, &found).empty());
    EXPECT_FALSE(found);
}

// With no table linked every extension initialises without a call, and
// its contexts get no functions.
TEST(ExtensionRecordTest, EmptyTableInitialisesWithoutACall) {
    EXPECT_EQ(nullptr, staticExtensionSymbols[0].name);
    EXPECT_EQ(nullptr, lookupStaticExtensionSymbol("Init"));
    EXPECT_EQ(nullptr, lookupStaticExtensionSymbol(nullptr));
    player::CTGlobals globals;
    LoadedExtension* record = registerExtension(&globals, "ext1", "/f", true, "lib.a", "Init", "");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(LoadedExtension::kNotInitialized, record->state);
    ensureExtensionInitialized(record);
    EXPECT_EQ(LoadedExtension::kInitialized, record->state);
    EXPECT_EQ(nullptr, record->extensionData);
    EXPECT_EQ(nullptr, record->contextInitializer);
    EXPECT_EQ(nullptr, record->contextFinalizer);
    uint32_t count = 7;
    const player::NativeFunctionEntry* functions =
        reinterpret_cast<const player::NativeFunctionEntry*>(&count);
    record->initializeContext("ctx", nullptr, &count, &functions);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, functions);
    record->finalizeContext(nullptr);
    EXPECT_TRUE(record->finalize());
}

TEST(ExtensionRecordTest, SecondRegistrationKeepsTheFirst) {
    player::CTGlobals globals;
    EXPECT_EQ(nullptr, findExtension(&globals, "ext1"));
    LoadedExtension* first = registerExtension(&globals, "ext1", "/first", false, "a", "Init", "Fin");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, registerExtension(&globals, "ext1", "/second", true, "b", "Other", ""));
    EXPECT_EQ(first, findExtension(&globals, "ext1"));
    EXPECT_STREQ("/first", findExtension(&globals, "ext1")->folder.c_str());
    LoadedExtension* second = registerExtension(&globals, "ext2", "/2", true, "b", "", "");
    EXPECT_EQ(second, findExtension(&globals, "ext2"));
    EXPECT_EQ(nullptr, findExtension(&globals, "EXT1")); // ids compare by text
    EXPECT_EQ(2, globals.extensionTable()->entryCount());
    EXPECT_EQ(ExtensionTable::kBuckets, globals.extensionTable()->bucketCount());
    // Removing an entry destroys the record (AddressSanitizer sees a leak
    // or a double free otherwise).
    player::VantelString key("ext2");
    EXPECT_TRUE(globals.extensionTable()->remove(reinterpret_cast<uintptr_t>(&key)));
    EXPECT_EQ(nullptr, findExtension(&globals, "ext2"));
}

} // namespace
} // namespace ctshell
