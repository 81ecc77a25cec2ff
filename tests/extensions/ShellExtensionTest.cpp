// A bundle whose information list names an extension, run through the
// shell's process entry: the start-up loads the extension's library (a
// content file) before the initial content, whose document class then
// constructs the library's class and finds itself on the stage.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runner/ContentRunner.h"
#include "shell/app/CTShellMain.h"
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

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the bundle of the root content with ids listed under the
// information list's extensions; what it traced, and its errors.
struct ShellRun {
    int status = -1;
    std::string traces;
    std::string errors;
};

ShellRun runWithExtensions(const fs::path& work, const std::string& ids, bool library) {
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string rootFile = (work / "Main.qvf").string();
    player::ContentFileOptions content;
    content.width = 100;
    content.height = 100;
    std::string error;
    ShellRun run;
    if (!player::ContentFileWriter::write(root::blockReference, content, rootFile, error)) {
        run.errors = error;
        return run;
    }
    const fs::path bundle = CTShellMain::writeBundle(rootFile, (work / "out").string(), error);
    if (bundle.empty()) {
        run.errors = error;
        return run;
    }
    const fs::path extension = bundle / "META-INF/NIMBRA/extensions/ext1";
    fs::create_directories(extension / "META-INF/NNE/default");
    std::ofstream(extension / "META-INF/NNE/extension.xml") << extfixture::kGreeterDescriptor;
    if (library) {
        const std::vector<uint8_t> bytes = extfixture::greeterLibrary();
        std::ofstream(extension / "META-INF/NNE/default/library.qvf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string plist = fileText(bundle / "Info.plist");
    plist.replace(plist.rfind("</dict>"), 7,
                  "\t<key>Extensions</key>\n\t<array>" + ids + "</array>\n</dict>");
    std::ofstream(bundle / "Info.plist", std::ios::binary | std::ios::trunc) << plist;

    ShellRunOptions options;
    options.frames = 2;
    options.bundle = bundle.string();
    options.libraryBlocks.push_back(&greeter::blockInfo);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    run.status = CTShellMain::run(root::blockInfo, rootFile, options, out, err);
    run.traces = nimbra::expected::streamText(out);
    run.errors = nimbra::expected::streamText(err);
    std::fclose(out);
    std::fclose(err);
    fs::remove_all(work);
    return run;
}

fs::path workFolder() {
    return fs::temp_directory_path() / ("nimbra-shell-ext-" + std::to_string(getpid()));
}

// The information list and the bundle's descriptor are read once a
// process, so each run is a test of its own.
TEST(ShellExtensionTest, TheStartUpLoadsTheLibraryBeforeTheRootContent) {
    const ShellRun run = runWithExtensions(
        workFolder(), "<string>../ext1</string><string>ext1</string><string>absent</string>", true);
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ("", run.errors);
    EXPECT_NE(std::string::npos, run.traces.find("greetings from ext1 to the root content\n")) << run.traces;
    EXPECT_NE(std::string::npos, run.traces.find("the root content is on the stage: true\n")) << run.traces;
}

TEST(ShellExtensionTest, WithoutTheLibraryTheRootContentsClassIsMissing) {
    const ShellRun run = runWithExtensions(workFolder(), "<string>ext1</string>", false);
    EXPECT_EQ(std::string::npos, run.traces.find("greetings")) << run.traces;
    EXPECT_NE("", run.errors);
}

} // namespace
} // namespace ctshell
