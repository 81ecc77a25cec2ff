// An extension library written as a content file runs through the loader
// before the root content, whose document class then constructs the
// library's class: the start-up order of the shell, played headless.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "player/core/PlayerQvmCore.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "runner/ContentRunner.h"
#include "shell/player/CTExtensionLoader.h"
#include "shell/player/LoadedExtension.h"
#include "shell_extension_greeter.h"
#include "shell_extension_root.h"
#include "tests/extensions/GreeterLibrary.h"
#include "tests/support/ExpectedOutput.h"
#include "tools/qlplay/host/ContentFileWriter.h"

namespace ctshell {
namespace {

namespace fs = std::filesystem;
namespace greeter = qvmplus::aot::shell_extension_greeter;
namespace root = qvmplus::aot::shell_extension_root;

std::string contentsOf(FILE* f) {
    return nimbra::expected::streamText(f);
}

class ExtensionLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources = fs::temp_directory_path() / ("nimbra-ext-library-" + std::to_string(getpid()));
        fs::remove_all(resources);
        extensionFolder = resources / "META-INF/NIMBRA/extensions/ext1";
        fs::create_directories(extensionFolder / "META-INF/NNE/default");
        std::ofstream(extensionFolder / "META-INF/NNE/extension.xml") << extfixture::kGreeterDescriptor;
        // ext2 has a descriptor but no library: it is skipped.
        const fs::path noLibrary = resources / "META-INF/NIMBRA/extensions/ext2";
        fs::create_directories(noLibrary / "META-INF/NNE");
        fs::copy_file(extensionFolder / "META-INF/NNE/extension.xml",
                      noLibrary / "META-INF/NNE/extension.xml");
        const std::vector<uint8_t> bytes = extfixture::greeterLibrary();
        std::ofstream(extensionFolder / "META-INF/NNE/default/library.qvf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        rootFile = (resources / "Main.qvf").string();
        player::ContentFileOptions content;
        content.width = 100;
        content.height = 100;
        std::string error;
        ASSERT_TRUE(player::ContentFileWriter::write(root::blockReference, content, rootFile, error))
            << error;
        traces = std::tmpfile();
        errors = std::tmpfile();
        ASSERT_TRUE(traces && errors);
    }
    void TearDown() override {
        if (traces) std::fclose(traces);
        if (errors) std::fclose(errors);
        fs::remove_all(resources);
    }
    // Plays the root content as the application's, with the start-up's
    // extension loading first when load is set.
    void play(bool load) {
        player::ContentRunOptions run;
        run.sandbox = "application";
        run.url = "app:/Main.qvf";
        run.beforeContent = [&](player::ContentSession& session) {
            session.core()->aotBlocks.push_back(&greeter::blockInfo);
            if (!load) return;
            registered = loadPackagedExtensions(session.player(), resources.string(),
                                                {"ext1", "../ext1", "absent", "ext2", "ext1"});
            record = findExtension(session.player()->globals(), "ext1");
            withoutLibrary = findExtension(session.player()->globals(), "ext2");
            if (record) folder = record->folder.c_str();
        };
        player::ContentSession session(root::blockInfo, run, traces, errors);
        ASSERT_TRUE(session.open(rootFile, errors)) << contentsOf(errors);
        EXPECT_TRUE(session.playFrame());
        reports = session.errorReports();
    }

    fs::path resources;
    fs::path extensionFolder;
    std::string rootFile;
    FILE* traces = nullptr;
    FILE* errors = nullptr;
    size_t registered = 0;
    LoadedExtension* record = nullptr;
    LoadedExtension* withoutLibrary = nullptr;
    std::string folder;
    int32_t reports = 0;
};

TEST_F(ExtensionLibraryTest, RootContentConstructsTheLibrarysClass) {
    play(true);
    EXPECT_EQ(1u, registered);
    EXPECT_NE(nullptr, record);
    EXPECT_EQ(nullptr, withoutLibrary);
    // Application-deployed: registered with the folder's URL text.
    EXPECT_EQ(folderUrlText(extensionFolder.string()), folder);
    EXPECT_EQ(0, reports) << contentsOf(errors);
    EXPECT_NE(std::string::npos, contentsOf(traces).find("greetings from ext1 to the root content"))
        << contentsOf(traces) << contentsOf(errors);
}

TEST_F(ExtensionLibraryTest, WithoutTheLibraryTheClassIsMissing) {
    play(false);
    EXPECT_EQ(std::string::npos, contentsOf(traces).find("greetings"));
    EXPECT_GT(reports, 0);
}

} // namespace
} // namespace ctshell
