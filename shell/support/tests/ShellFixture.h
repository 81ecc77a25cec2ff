// Shell tests over a bundle of their own: a temporary "Game.app" whose
// information list Python's plistlib writes from JSON, a device profile set
// per case, launch images as PNG files, and the virtual host clock.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/coregraphics/Image.h"
#include "host/foundation/Bundle.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/Screen.h"
#include "shell/support/CTAppDescriptor.h"

namespace ctshell {

namespace fs = std::filesystem;

struct Profile {
    const char* model;
    const char* machine;
    double width = 768, height = 1024, scale = 1;
};

class ShellTest : public ::testing::Test {
public:
    static constexpr uint32_t kMarker = 0xFFFFFFFF;

protected:
    void SetUp() override {
        static int serial = 0;
        root = fs::temp_directory_path() /
               ("nimbra-shell-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        bundlePath = root / "Game.app";
        fs::create_directories(bundlePath);
        hostfoundation::Bundle::setMainBundlePath(bundlePath.string());
        hostfoundation::RunLoop::main().cancelAll();
        hostfoundation::HostClock::useVirtual();
        setProfile({"iPad", "iPad2,1"});
    }
    void TearDown() override {
        hostfoundation::RunLoop::main().cancelAll();
        hostfoundation::HostClock::useReal();
        hostuikit::Screen::main().setProfile({});
        hostuikit::Device::current().setOrientation(hostuikit::DeviceOrientation::LandscapeLeft);
        fs::remove_all(root);
    }

    void setProfile(const Profile& p) {
        hostuikit::DeviceProfile profile;
        profile.model = p.model;
        profile.machine = p.machine;
        profile.width = p.width;
        profile.height = p.height;
        profile.scale = p.scale;
        hostuikit::Screen::main().setProfile(profile);
    }

    // The information list, written by plistlib from a JSON object.
    void writeInfo(const std::string& json) {
        fs::path script = root / "info.py";
        std::ofstream(script) << "import json, plistlib, sys\n"
                                 "with open(sys.argv[2], 'wb') as f:\n"
                                 "    plistlib.dump(json.load(open(sys.argv[1])), f)\n";
        std::ofstream(root / "info.json") << json;
        std::string cmd = std::string(NIMBRA_PYTHON3) + " '" + script.string() + "' '" +
                          (root / "info.json").string() + "' '" + (bundlePath / "Info.plist").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // A fresh descriptor over the bundle as it stands (the bundle is named
    // again, so its information list is read afresh).
    CTAppDescriptor& descriptor() {
        hostfoundation::Bundle::setMainBundlePath(bundlePath.string());
        defaults = CTAppDescriptor::makeDefault(hostfoundation::Bundle::main());
        active = std::make_unique<CTAppDescriptor>(hostfoundation::Bundle::main(), *defaults);
        return *active;
    }

    // A w × h image of one colour in the bundle, with the marker colour in
    // its bottom right corner.
    void writeImage(const std::string& name, uint32_t argb, int w = 3, int h = 2) {
        hostcg::BitmapContext pixels(w, h);
        pixels.fill(argb);
        pixels.setPixel(w - 1, h - 1, kMarker);
        hostcg::Image image(pixels);
        std::vector<uint8_t> png = image.pngRepresentation();
        std::ofstream(bundlePath / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    fs::path root, bundlePath;
    std::unique_ptr<CTAppDescriptor> defaults, active;
};

} // namespace ctshell
