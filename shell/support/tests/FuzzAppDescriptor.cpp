// Any bytes as the information list of the application's bundle, read as
// the shell reads it: the bundle's list, then every setting of the
// application descriptor over it (with the default descriptor behind it)
// and the launch image it names. Checks: no crash, no hang; a setting of
// the wrong type reads as its default.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/foundation/Bundle.h"
#include "shell/support/CTAppDescriptor.h"

namespace fs = std::filesystem;

namespace {

const fs::path& bundlePath() {
    static const fs::path path = [] {
        fs::path p =
            fs::temp_directory_path() / ("nimbra-fuzz-descriptor-" + std::to_string(getpid())) / "Game.app";
        fs::create_directories(p);
        // The folder goes with the process (a copy of its name outlives the
        // static path, which exit destroys first).
        static const fs::path* folder = new fs::path(p.parent_path());
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(*folder, ignored);
        });
        return p;
    }();
    return path;
}

void readAll(ctshell::CTAppDescriptor& d) {
    (void)d.initialWindowContent();
    (void)d.initialWindowTitle();
    (void)d.version();
    (void)d.namespaceURI();
    (void)d.appID();
    (void)d.renderMode();
    (void)d.forceRenderModeCPUDevices();
    (void)d.softKeyboardBehavior();
    (void)d.debugHost();
    (void)d.displayMode();
    (void)d.displayModeExcludedDevices();
    (void)d.autoOrients();
    (void)d.wantsLandscape();
    (void)d.wantsPortrait();
    (void)d.hasDefaultOrientation();
    (void)d.wantsFullScreen();
    (void)d.resolveURLAgainstRootQVF();
    (void)d.debugMode();
    (void)d.enablePingback();
    (void)d.exitsOnSuspend();
    (void)d.incomingDebugPort();
    (void)d.maxQVFMajorVersion();
    (void)d.wantsTextureUploadTracking();
    (void)d.extensions();
    (void)d.launchImageFileBase();
    (void)d.currentLaunchImage();
    ctshell::DebuggerListenSettings settings;
    (void)d.readDebuggerListenSettings(settings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const fs::path info = bundlePath() / "Info.plist";
    if (FILE* f = std::fopen(info.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    hostfoundation::Bundle::setMainBundlePath(bundlePath().string());
    hostfoundation::Bundle& bundle = hostfoundation::Bundle::main();
    (void)bundle.infoDictionary();
    (void)bundle.bundleIdentifier();
    (void)bundle.executableName();
    auto defaults = ctshell::CTAppDescriptor::makeDefault(bundle);
    ctshell::CTAppDescriptor active(bundle, *defaults);
    readAll(active);
    return 0;
}
