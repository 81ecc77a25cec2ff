// The stage of the stage view's own player painted on its surface: a content
// file loaded through the stage view and played by its display link on the
// virtual clock sizes the view's content to the file's frame and presents
// its first frame, placed by the root timeline, through the view's core
// view, whose window has the default options; unloading lets go of both.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/Application.h"
#include "host/uikit/PresentationSurface.h"
#include "host/uikit/Screen.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/CTWindow.h"
#include "shell/view/CTStageView.h"
#include "tools/qvfbuild/Manifest.h"

namespace ctshell {
namespace {

// 64 x 48 pixels on red at 24 frames a second; a blue square of 16 pixels
// with its corner at (8, 8).
const char* const kManifest = R"({
  "signature": "UQV", "version": 10, "frameSize": [0, 1280, 0, 960], "frameRate": 24,
  "tags": [
    {"type": "background", "color": "#FF0000"},
    {"type": "shape", "form": 1, "id": 1, "bounds": [0, 320, 0, 320],
     "fills": [{"solid": "#0000FF"}],
     "records": [{"move": [0, 0], "fill0": 1}, {"line": [320, 0]}, {"line": [0, 320]},
                 {"line": [-320, 0]}, {"line": [0, -320]}]},
    {"type": "place", "depth": 1, "id": 1, "matrix": {"tx": 160, "ty": 160}},
    {"type": "showFrame"}, {"type": "showFrame"}
  ]
})";

TEST(StageViewFrameTest, ItsOwnPlayersStageIsPaintedOnTheSurface) {
    hostfoundation::HostClock::useVirtual();
    hostuikit::DeviceProfile profile;
    profile.width = 64;
    profile.height = 48;
    hostuikit::Screen::main().setProfile(profile);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("stage-frame-" + std::to_string(::getpid()) + ".qvf");
    const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(kManifest, ".");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        hostuikit::MemorySurface surface;
        CTStageView view({{0, 0}, {64, 48}}, nullptr, &surface);
        view._stopAnimation();
        ASSERT_TRUE(view.loadMovieWithURLString(("file://" + file.string()).c_str()));
        ASSERT_NE(nullptr, view.stageCoreView());
        ASSERT_NE(nullptr, view.stageWindow());
        // The window of this path has the default options.
        EXPECT_TRUE(view.stageWindow()->resizable);
        EXPECT_EQ(0, view.stageWindow()->renderMode);
        // The load's reports arrive through the player's messages, serviced
        // from the main loop; then each tick is a frame.
        for (int tick = 0; tick < 6; ++tick) {
            hostfoundation::RunLoop::main().runFor(1.0 / 24);
            view._displayTimerDraw();
        }
        EXPECT_EQ(64, view.contentSize().width);
        EXPECT_EQ(48, view.contentSize().height);
        // The root timeline placed the file's first frame: the square on
        // the background. The second frame changes nothing, so at most the
        // background before it and the frame itself were presented.
        EXPECT_GE(surface.presentCount(), 1u);
        EXPECT_LE(surface.presentCount(), 2u);
        ASSERT_EQ(64, surface.frame().width());
        ASSERT_EQ(48, surface.frame().height());
        EXPECT_EQ(0xFFFF0000u, surface.frame().pixel(2, 2));
        EXPECT_EQ(0xFF0000FFu, surface.frame().pixel(12, 12));
        EXPECT_EQ(0xFFFF0000u, surface.frame().pixel(30, 30));
        EXPECT_NE(nullptr, view.displayContext());
        view.unloadMovie();
        EXPECT_EQ(nullptr, view.stageCoreView());
    }
    std::filesystem::remove(file);
    hostuikit::Screen::main().setProfile(hostuikit::DeviceProfile());
}

} // namespace
} // namespace ctshell
