// The window test's player (window-check.sh): the probe block compiled in,
// with qlplay's options; --write FILE.qvf writes its content file, and a
// content file is played in a window, or with --headless on the virtual
// clock alone, as the game's executable plays its own; with --shell through
// the device shell, in the stand-in application's window.
#include <cstdio>
#include <string>
#include <vector>

#include "qlplay_window_block.h"
#include "runner/ContentRunner.h"
#include "runner/ContentWindow.h"
#include "tools/qlplay/host/ContentFileWriter.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool headless = false;
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--headless")
            headless = true;
        else
            args.push_back(argv[i]);
    }
    player::ContentArguments arguments;
    std::string error;
    if (!arguments.parse(args, error)) {
        std::fprintf(stderr, "window probe: %s\n", error.c_str());
        return player::ContentRunner::kBadInputStatus;
    }
    const auto& block = qvmplus::aot::qlplay_window_block::blockInfo;
    if (!arguments.write.empty()) {
        if (player::ContentFileWriter::write(qvmplus::aot::qlplay_window_block::blockReference,
                                             arguments.content, arguments.write, error))
            return 0;
        std::fprintf(stderr, "window probe: %s\n", error.c_str());
        return player::ContentRunner::kBadInputStatus;
    }
    // Through the device shell the stand-in application opens the window.
    arguments.run.window = arguments.run.shell && !headless;
    const int status =
        headless || arguments.run.shell
            ? player::ContentRunner::run(block, arguments.file, arguments.run, stdout, stderr)
            : player::ContentWindow::run(block, arguments.file, arguments.run, "Nimbra", stdout, stderr);
    std::fflush(stdout);
    return status;
}
