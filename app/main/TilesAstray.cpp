// tilesAstray: the game's application block compiled in, played headless on
// the virtual clock by the runner qlplay's players use, with their options
// (kUsage below).
// Without a file it plays the content file of the bundle beside it
// (tilesAstray.app/tilesAstray.qvf), as the application's content (the
// application sandbox, at app:/tilesAstray.qvf) unless --sandbox or --url
// say otherwise. Where a display is named it plays in a window (closing it
// ends the run with status 0; with --frames the last frame stays shown
// until then); --headless, or no display, plays on the virtual clock alone.
// --shell plays it through the device shell instead, as the application of
// the bundle beside it (or of --bundle DIR), in the stand-in application's
// window where a display is named.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/ContentRunner.h"
#include "runner/ContentWindow.h"
#include "vm/bytecode/AotBlockInfo.h"

namespace qvmplus::aot::app_game {
extern const AotBlockInfo blockInfo;
} // namespace qvmplus::aot::app_game

namespace {

const char kUsage[] =
    "usage: tilesAstray [--headless] [--shell [--bundle DIR]] [--frames N] [--seed N] [--fail-on-error]\n"
    "                   [--collect-always] [--no-full-screen] [--virtual-device] [--png DIR] [--wav FILE]\n"
    "                   [--count-sounds] [--size WxH] [--events FILE] [--profile FILE] [--config FILE]\n"
    "                   [--sandbox KIND] [--url URL] [--render-mode cpu|gpu|direct] [FILE.qvf]\n"
    "  --headless      play on the virtual clock even where a display is named\n"
    "  --shell         play through the device shell, as the application of the bundle\n"
    "  --bundle DIR    with --shell, the bundle in place of tilesAstray.app beside the game\n"
    "  --frames N      end after N frames\n"
    "  --seed N        the seed of the game's random sources\n"
    "  --png DIR       write every frame as DIR/frame-0001.png, ...\n"
    "  --wav FILE      write the mixed sound as a 16-bit stereo 44.1 kHz WAV file\n"
    "  --count-sounds  at the end, \"sounds started: N\" on standard error\n"
    "  --size WxH      the size of the view the stage is drawn in\n"
    "  --events FILE   play the input lines of FILE (FRAME KIND ARGS...)\n"
    "  --render-mode M draw in software (cpu, the default) or through an OpenGL ES 2 context\n"
    "                  (gpu, direct); software where none can be had\n"
    "  --help          this text\n"
    "The other options are qlplay's (docs/qlplay.md). Status: 0, or 1 with --fail-on-error after an\n"
    "uncaught error, 2 for a wrong command line or a file that cannot be read or written.\n";

int usage(const std::string& message) {
    std::fprintf(stderr, "tilesAstray: %s\n%s", message.c_str(), kUsage);
    return player::ContentRunner::kBadInputStatus;
}

// The bundle's content file beside the executable.
std::string bundledContent() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "tilesAstray.app/tilesAstray.qvf";
    buffer[n] = 0;
    return (std::filesystem::path(buffer).parent_path() / "tilesAstray.app" / "tilesAstray.qvf").string();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        args.push_back(argv[i]);
    }
    player::ContentArguments arguments;
    std::string error;
    if (!arguments.parse(args, error)) return usage(error);
    arguments.run.programName = "tilesAstray";
    if (!arguments.write.empty()) return usage("--write is not an option of the game");
    if (!arguments.content.assets.empty()) return usage("--asset is not an option of the game");
    if (arguments.file.empty()) arguments.file = bundledContent();
    // Through the device shell the bundle beside the executable is the
    // application's, its descriptor naming the content.
    if (arguments.run.shell && arguments.run.bundle.empty())
        arguments.run.bundle = std::filesystem::path(bundledContent()).parent_path().string();
    if (arguments.run.sandbox.empty() && arguments.run.url.empty()) {
        arguments.run.sandbox = "application";
        arguments.run.url = "app:/tilesAstray.qvf";
    }
    const int status = player::ContentWindow::play(qvmplus::aot::app_game::blockInfo, arguments.file,
                                                   arguments.run, "tilesAstray", stdout, stderr);
    std::fflush(stdout);
    return status;
}
