#include <gtest/gtest.h>

#include "host/gl/GlConstants.h"
#include "host/gl/GlDeviceProfile.h"

namespace hostgl {
namespace {

TEST(GlDeviceProfile, ExtensionsAreWholeTokens) {
    const char* list = "GL_NV_framebuffer_multisample_coverage GL_EXT_a GL_EXT_ab";
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"GL_NV_framebuffer_multisample_coverage", true},
        {"GL_NV_framebuffer_multisample", false},
        {"GL_EXT_a", true},
        {"GL_EXT_ab", true},
        {"EXT_a", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasExtensionToken(list, c.name), c.found) << c.name;
    EXPECT_FALSE(hasExtensionToken(nullptr, "GL_EXT_a"));
}

TEST(GlDeviceProfile, JsonProfilesReplaceAddAndRemove) {
    std::string error;
    auto p = GlDeviceProfile::fromJson(R"({"name": "t", "vendor": "V", "extensions": "GL_A GL_B GL_C",
        "addExtensions": ["GL_D", "GL_A"], "removeExtensions": ["GL_B"],
        "limits": {"maxTextureSize": 1024}, "acceptedSamples": [2, 4], "coverageModes": [[4, 8]]})",
                                       &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->name, "t");
    EXPECT_EQ(*p->vendor, "V");
    EXPECT_FALSE(p->version);
    EXPECT_EQ(p->extensionString("ignored"), "GL_A GL_C GL_D");
    EXPECT_EQ(p->limits.at(kMaxTextureSize), 1024);
    EXPECT_TRUE(p->acceptsSamples(4));
    EXPECT_FALSE(p->acceptsSamples(3));
    EXPECT_TRUE(p->acceptsSamples(1));
    EXPECT_EQ(p->coverageModes.size(), 1u);
    // Without a replacement the driver's list stands.
    EXPECT_EQ(GlDeviceProfile::mesa().extensionString("GL_X  GL_Y"), "GL_X GL_Y");
    EXPECT_TRUE(GlDeviceProfile::mesa().acceptsSamples(3));
}

TEST(GlDeviceProfile, BadProfilesAreRefusedWithTheReason) {
    const char* bad[] = {
        "not json",
        "[1]",
        R"({"vendor": 3})",
        R"({"colour": "x"})",
        R"({"limits": {"maxWidgets": 3}})",
        R"({"limits": {"maxSamples": -1}})",
        R"({"limits": 4})",
        R"({"coverageModes": [[4]]})",
        R"({"acceptedSamples": "2"})",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(GlDeviceProfile::fromJson(text, &error)) << text;
        EXPECT_NE(error.find("GL device profile"), std::string::npos) << text;
    }
    std::string error;
    EXPECT_FALSE(GlDeviceProfile::load("/nonexistent/profile.json", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    EXPECT_FALSE(GlDeviceProfile::named("nothing"));
    ASSERT_TRUE(GlDeviceProfile::named("device"));
    EXPECT_TRUE(GlDeviceProfile::named("device")->acceptedSamples);
}

} // namespace
} // namespace hostgl
