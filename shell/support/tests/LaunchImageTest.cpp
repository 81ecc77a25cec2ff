// Launch images over profiles, orientations and bundles holding some of the
// images: the base name (the per-device key, the 568-point screen), the
// fallback codes, the rotation each choice asks for, and the re-oriented
// images against the transpositions of Python's imaging library.
#include "shell/support/tests/ShellFixture.h"

#include <map>

#include "shell/support/CTImageExtensions.h"

namespace ctshell {
namespace {

using LaunchImageTest = ShellTest;
using hostuikit::DeviceOrientation;

// Each image of the bundle has a colour of its own.
const std::map<std::string, uint32_t> kColours = {
    {"Default.png", 0xFF000001},
    {"Default-Portrait.png", 0xFF000002},
    {"Default-Landscape.png", 0xFF000003},
    {"Default-LandscapeRight.png", 0xFF000004},
    {"Default-LandscapeLeft.png", 0xFF000005},
    {"Default-PortraitUpsideDown.png", 0xFF000006},
};

std::string nameOf(const ImagePtr& image) {
    if (!image) return "nil";
    uint32_t colour = image->bitmap().pixel(0, 0);
    if (colour == ShellTest::kMarker) colour = image->bitmap().pixel(1, 1);
    for (auto& [name, c] : kColours)
        if (c == colour) return name;
    return "?";
}

// The rotation an image came back with (the images are 3 × 2 with a marker
// in one corner, so each turn differs).
int rotationOf(const ImagePtr& image, const ImagePtr& original) {
    for (int code : {0, 1, 2, 3})
        if (imageRotatedToOrientation(original, code, 1)->bitmap() == image->bitmap()) return code;
    return -1;
}

TEST_F(LaunchImageTest, BaseNameByDeviceAndScreen) {
    struct Row {
        Profile profile;
        const char* json;
        const char* base;
    } rows[] = {
        {{"iPhone", "iPhone5,1", 320, 568}, R"({"UILaunchImageFile": "Splash"})", "Splash-568h"},
        {{"iPhone", "iPhone5,1", 320, 568},
         R"({"UILaunchImageFile": "Splash", "UILaunchImageFile~iphone": "Tall"})",
         "Tall"},
        {{"iPod Touch", "iPod5,1", 320, 568}, "{}", "Default-568h"},
        {{"iPhone", "iPhone3,1", 320, 480}, R"({"UILaunchImageFile": "Splash"})", "Splash"},
        {{"iPad", "iPad2,1", 768, 568}, R"({"UILaunchImageFile": "Splash"})", "Splash"},
        {{"iPad", "iPad2,1"}, R"({"UILaunchImageFile~ipad": "PadSplash"})", "PadSplash"},
        {{"Watch", "Watch1,1"}, R"({"UILaunchImageFile~watch": "W"})", "W"},
        {{"iPad", "iPad2,1"}, R"({"UILaunchImageFile": 3})", "Default"},
    };
    for (const Row& row : rows) {
        writeInfo(row.json);
        setProfile(row.profile);
        EXPECT_EQ(descriptor().launchImageFileBase(), row.base) << row.json << " on " << row.profile.model;
    }
}

TEST_F(LaunchImageTest, SuffixLookupAndFallbackCodes) {
    writeInfo("{}");
    writeImage("Default.png", kColours.at("Default.png"));
    writeImage("Default-Landscape.png", kColours.at("Default-Landscape.png"));
    CTAppDescriptor& d = descriptor();
    std::string landscape = "Landscape", right = "LandscapeRight", portrait = "Portrait";
    struct Row {
        const std::string* suffix;
        const std::string* fallback;
        bool doFallback;
        const char* image;
        int code;
    } rows[] = {
        {&landscape, nullptr, false, "Default-Landscape.png", 0},
        {&right, &landscape, false, "nil", 0},
        {&right, &landscape, true, "Default-Landscape.png", 1},
        {&right, &portrait, true, "nil", 1}, // the fallback may be absent
        {&right, nullptr, true, "Default.png", 2},
        {nullptr, nullptr, true, "Default.png", 2},
    };
    for (const Row& row : rows) {
        int code = -1;
        ImagePtr image = d.defaultImageForOrientationSuffix(row.suffix, row.fallback, row.doFallback, &code);
        EXPECT_EQ(nameOf(image), row.image) << (row.suffix ? *row.suffix : "none");
        EXPECT_EQ(code, row.code) << (row.suffix ? *row.suffix : "none");
    }
}

TEST_F(LaunchImageTest, TabletImagesByDeviceOrientation) {
    struct Row {
        std::vector<const char*> images;
        DeviceOrientation held;
        int asked;
        const char* image;
        int rotation;
    } rows[] = {
        {{"Default.png", "Default-Landscape.png"},
         DeviceOrientation::Portrait,
         3,
         "Default-Landscape.png",
         3},
        {{"Default.png"}, DeviceOrientation::Portrait, 3, "nil", 0},
        {{"Default.png", "Default-LandscapeRight.png"},
         DeviceOrientation::Portrait,
         3,
         "Default-LandscapeRight.png",
         3},
        {{"Default.png", "Default-LandscapeLeft.png"},
         DeviceOrientation::Portrait,
         4,
         "Default-LandscapeLeft.png",
         2},
        {{"Default.png", "Default-Portrait.png"}, DeviceOrientation::Portrait, 2, "Default-Portrait.png", 1},
        {{"Default.png"}, DeviceOrientation::Portrait, 1, "Default.png", 0},
        {{"Default.png"}, DeviceOrientation::LandscapeRight, 1, "Default.png", 3},
        {{"Default.png"}, DeviceOrientation::LandscapeLeft, 6, "Default.png", 2},
        {{"Default.png"}, DeviceOrientation::PortraitUpsideDown, 9, "Default.png", 1},
        {{"Default.png"}, DeviceOrientation::LandscapeRight, 4, "nil", 0},
        {{"Default.png", "Default-Portrait.png"},
         DeviceOrientation::LandscapeRight,
         0,
         "Default-Portrait.png",
         0},
    };
    for (const Row& row : rows) {
        fs::remove_all(bundlePath);
        fs::create_directories(bundlePath);
        writeInfo("{}");
        for (const char* name : row.images) writeImage(name, kColours.at(name));
        setProfile({"iPad", "iPad2,1"});
        hostuikit::Device::current().setOrientation(row.held);
        CTAppDescriptor& d = descriptor();
        ImagePtr image = d.defaultImageForDeviceOrientation(row.asked);
        std::string label = std::to_string(row.asked) + " held " + std::to_string(int(row.held));
        EXPECT_EQ(nameOf(image), row.image) << label;
        if (image) {
            int dummy;
            std::string suffix = nameOf(image).substr(8);
            suffix = suffix.substr(0, suffix.size() - 4);
            ImagePtr original = nameOf(image) == "Default.png"
                                    ? d.defaultImage()
                                    : d.defaultImageForOrientationSuffix(&suffix, nullptr, false, &dummy);
            EXPECT_EQ(rotationOf(image, original), row.rotation) << label;
        }
    }
}

TEST_F(LaunchImageTest, CurrentLaunchImage) {
    writeImage("Default.png", kColours.at("Default.png"));
    writeImage("Default-LandscapeRight.png", kColours.at("Default-LandscapeRight.png"));
    writeImage("Default-Landscape.png", kColours.at("Default-Landscape.png"));
    // A phone always takes the default image.
    writeInfo(R"({"UIInterfaceOrientation": "UIInterfaceOrientationLandscapeRight"})");
    setProfile({"iPhone", "iPhone3,1", 320, 480});
    EXPECT_EQ(nameOf(descriptor().currentLaunchImage()), "Default.png");

    // A tablet takes the descriptor's orientation first, turned for landscape.
    setProfile({"iPad", "iPad2,1"});
    writeInfo(
        R"({"UIInterfaceOrientation": "UIInterfaceOrientationLandscapeRight", "CTAspectRatio": "landscape"})");
    CTAppDescriptor& d = descriptor();
    ImagePtr image = d.currentLaunchImage();
    EXPECT_EQ(nameOf(image), "Default-LandscapeRight.png");
    EXPECT_EQ(image->width(), 2); // turned a quarter

    // Then the device orientation when it auto-orients (the device's
    // landscape left, 3, shows the interface's landscape right).
    hostuikit::Device::current().setOrientation(DeviceOrientation::LandscapeLeft);
    writeInfo(R"({"CTAutoOrients": true})");
    image = descriptor().currentLaunchImage();
    EXPECT_EQ(nameOf(image), "Default-LandscapeRight.png");
    EXPECT_EQ(image->width(), 2);

    // Finally the aspect ratio's image, turned when held upright.
    hostuikit::Device::current().setOrientation(DeviceOrientation::Portrait);
    writeInfo(R"({"CTAspectRatio": "landscape"})");
    image = descriptor().currentLaunchImage();
    EXPECT_EQ(nameOf(image), "Default-Landscape.png");
    EXPECT_EQ(image->width(), 2);
    writeInfo("{}");
    EXPECT_EQ(nameOf(descriptor().currentLaunchImage()), "Default.png"); // no Portrait image: the default
}

// The mirrored quarter turns come out as their transforms are written: left
// mirrored (6) as the transverse, right mirrored (7) as the transpose.
TEST_F(LaunchImageTest, ReorientedImagesEqualTheReferenceTranspositions) {
    fs::path script = root / "transpose.py";
    std::ofstream(script) << R"(
import sys
from PIL import Image
d = sys.argv[1]
im = Image.new('RGBA', (5, 3))
for y in range(3):
    for x in range(5):
        im.putpixel((x, y), (40 * x + 10, 60 * y + 20, 7 * (x + y), 255 if (x + y) % 3 else 128))
im.save(d + '/source.png')
ops = {1: Image.ROTATE_180, 2: Image.ROTATE_90, 3: Image.ROTATE_270, 4: Image.FLIP_LEFT_RIGHT,
       5: Image.FLIP_TOP_BOTTOM, 6: Image.TRANSVERSE, 7: Image.TRANSPOSE}
for code, op in ops.items():
    im.transpose(op).save(d + '/turned-%d.png' % code)
)";
    std::string cmd = std::string(NIMBRA_PYTHON3) + " '" + script.string() + "' '" + root.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto load = [&](const std::string& name) {
        std::string error;
        std::optional<hostcg::Image> image = hostcg::Image::fromPNGFile((root / name).string(), &error);
        EXPECT_TRUE(image) << error;
        return image ? std::make_shared<const hostcg::Image>(*image) : nullptr;
    };
    ImagePtr source = load("source.png");
    ASSERT_TRUE(source);
    for (int code = 1; code <= 7; ++code) {
        ImagePtr ours = imageRotatedToOrientation(source, code, 1);
        ImagePtr reference = load("turned-" + std::to_string(code) + ".png");
        ASSERT_TRUE(ours && reference);
        EXPECT_TRUE(ours->bitmap() == reference->bitmap()) << "orientation " << code;
    }
    EXPECT_EQ(imageRotatedToOrientation(source, 0, 1), source);
    EXPECT_EQ(imageRotatedToOrientation(source, 8, 1), nullptr);
    EXPECT_EQ(imageRotatedToOrientation(nullptr, 1, 1), nullptr);
    // At scale 2 the turned image has twice the pixels and the same size in points.
    ImagePtr doubled = imageRotatedToOrientation(source, 3, 2);
    EXPECT_EQ(doubled->width(), 6);
    EXPECT_EQ(doubled->size().width, 3);
}

} // namespace
} // namespace ctshell
