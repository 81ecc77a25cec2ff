// The game's bundle as the shell reads it at start-up: the descriptor over its
// information list (landscape, full screen, the content file as the initial
// content, the namespace's API level) and the files start-up opens, the
// descriptor XML and the content file the "app:" root URL names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/Bundle.h"
#include "shell/support/CTAppDescriptor.h"
#include "shell/support/DescriptorNamespace.h"

namespace {

namespace fs = std::filesystem;
using ctshell::CTAppDescriptor;

class GameBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostfoundation::Bundle::setMainBundlePath(NIMBRA_APP_BUNDLE);
        defaults = CTAppDescriptor::makeDefault(hostfoundation::Bundle::main());
        descriptor = std::make_unique<CTAppDescriptor>(hostfoundation::Bundle::main(), *defaults);
    }

    static std::vector<uint8_t> read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::unique_ptr<CTAppDescriptor> defaults, descriptor;
};

TEST_F(GameBundleTest, DescriptorAsksForLandscapeFullScreenAndTheContentFile) {
    CTAppDescriptor& d = *descriptor;
    EXPECT_EQ(d.initialWindowContent(), "tilesAstray.qvf");
    EXPECT_EQ(d.initialWindowTitle(), "tilesAstray");
    EXPECT_EQ(d.appID(), "dev.nimbra.tilesAstray");
    EXPECT_EQ(d.version(), "1.0.0");
    EXPECT_TRUE(d.wantsLandscape());
    EXPECT_FALSE(d.wantsPortrait());
    EXPECT_TRUE(d.hasDefaultOrientation());
    EXPECT_FALSE(d.autoOrients());
    EXPECT_TRUE(d.wantsFullScreen());
    EXPECT_EQ(d.renderMode(), "cpu");
    EXPECT_TRUE(d.extensions().empty());
    EXPECT_EQ(d.namespaceURI(), std::string(ctshell::kDescriptorNamespacePrefix) + "3.9");
    EXPECT_EQ(ctshell::apiLevelForDescriptorNamespace(d.namespaceURI()), 33);
}

TEST_F(GameBundleTest, StartUpFindsTheDescriptorXmlAndTheRootContent) {
    fs::path resources = hostfoundation::Bundle::main().resourcePath();
    EXPECT_TRUE(fs::is_regular_file(resources / "META-INF" / "NIMBRA" / "application.xml"));

    // The root URL is "app:/" and the content's name, which the application
    // folder (the bundle) resolves.
    std::string root = "app:/" + descriptor->initialWindowContent();
    ASSERT_EQ(root, "app:/tilesAstray.qvf");
    std::vector<uint8_t> content = read(resources / root.substr(5));
    ASSERT_GE(content.size(), 8u);
    // A compressed content file of a version the descriptor lets run.
    EXPECT_EQ(std::string(content.begin(), content.begin() + 3), "CQV");
    EXPECT_EQ(content[3], 20);
    EXPECT_LE(content[3], descriptor->maxQVFMajorVersion());
}

} // namespace
