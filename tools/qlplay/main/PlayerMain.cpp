// The main of an executable qlplay links: the application block, compiled
// in under the name "program", and the player that runs content files
// referring to it, a developer's player: its VM core has a debugger, so
// errors carry their texts and stack traces.
//   PROGRAM [--headless] [--shell [--bundle DIR]] [--frames N] [--seed N] [--fail-on-error]
//           [--collect-always] [--sandbox KIND] [--allow-program PATH]... [--virtual-device] [--sampler]
//           [--real-clock] [--url URL] [--sources DIR] [--events FILE] [--profile FILE] [--config FILE]
//           [--choose-file FILE] [--host-page FILE] [--camera FILE.png]... [--microphone FILE.wav]
//           [--record-clip FILE] [--png DIR] [--wav FILE]
//           [--render-mode cpu|gpu|direct] [--fail-3d-presents N] [--stage-video N]
//           [--size WxH] FILE.qvf
//   PROGRAM --write FILE.qvf [--size WxH] [--fps F] [--content-version V] [--asset CLASS=FILE]...
//           [--data CLASS=FILE]... [--timeline FILE] [--enable-telemetry] [--telemetry-password-file FILE]
// The second form writes the content file of the block instead. In the
// first, the file plays in a window where a display is named (closing it
// ends the run), else, or with --headless, on the virtual clock alone; the
// stage is drawn in a view of --size (the stage's size without it) and
// --png writes every frame into DIR. The player calls itself by the name
// it was started under (qlplay runs it as "qlplay").
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "player/foundation/ChildAllocatorEntries.h"
#include "runner/ContentRunner.h"
#include "runner/ContentWindow.h"
#include "tools/qlplay/host/ContentFileWriter.h"
#include "vm/bytecode/AotBlockInfo.h"

namespace qvmplus::aot::program {
extern const AotBlockInfo blockInfo;
extern const uint8_t blockReference[24];
} // namespace qvmplus::aot::program

namespace {

const char kUsage[] =
    "usage: PROGRAM [--headless] [--shell [--bundle DIR]] [--frames N] [--seed N] [--fail-on-error]\n"
    "               [--collect-always] [--no-full-screen] [--virtual-device] [--sampler] [--real-clock]\n"
    "               [--sandbox KIND] [--allow-program PATH]... [--extension ID]... [--url URL]\n"
    "               [--sources DIR]\n"
    "               [--api-level N] [--events FILE] [--profile FILE]\n"
    "               [--config FILE] [--choose-file FILE] [--host-page FILE] [--camera FILE.png]...\n"
    "               [--microphone FILE.wav] [--record-clip FILE] [--png DIR]\n"
    "               [--wav FILE] [--size WxH]\n"
    "               [--render-mode cpu|gpu|direct] [--fail-3d-presents N] [--stage-video N] FILE.qvf\n"
    "       PROGRAM --write FILE.qvf [--size WxH] [--fps F] [--content-version V]\n"
    "               [--asset CLASS=FILE]... [--data CLASS=FILE]... [--timeline FILE]\n"
    "               [--enable-telemetry] [--telemetry-password-file FILE]\n"
    "       PROGRAM --help\n"
    "Where a display is named the file plays in a window (closing it ends the run), else, or\n"
    "with --headless, on the virtual clock alone.\n";

int usage(const std::string& name, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s", name.c_str(), message.c_str(), kUsage);
    return player::ContentRunner::kBadInputStatus;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::string name =
        argc > 0 && argv[0] && *argv[0] ? std::filesystem::path(argv[0]).filename().string() : "player";
    player::ContentArguments arguments;
    std::string error;
    if (!arguments.parse(std::vector<std::string>(argv + 1, argv + argc), error)) return usage(name, error);
    if (!arguments.write.empty()) {
        if (!player::ContentFileWriter::write(qvmplus::aot::program::blockReference, arguments.content,
                                              arguments.write, error)) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
            return player::ContentRunner::kBadInputStatus;
        }
        return 0;
    }
    if (arguments.file.empty()) return usage(name, "no content file given");
    arguments.run.programName = name;
    arguments.run.debugger = true;
    // The window is called after the content file.
    const std::string title = std::filesystem::path(arguments.file).stem().string();
    const int status =
        player::ContentWindow::play(qvmplus::aot::program::blockInfo, arguments.file, arguments.run,
                                    title.empty() ? name : title, stdout, stderr);
    std::fflush(stdout);
    return status;
}
