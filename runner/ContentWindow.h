// Plays a content file in a window of the application stand-in: the
// player's software frames are presented there at the content's frame
// rate, the window's mouse (the left button, which the stand-in hands over
// as the one touch of its window) reaches the player as the mouse lines of
// an events file do, and closing the window ends the run. The player is a
// ContentSession as in a headless run, on a clock that follows real time
// frame by frame; the options mean what they mean there, except that with
// --frames the window keeps showing the last frame until it is closed.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "host/uikit/Event.h"
#include "runner/ContentRunner.h"

namespace player {

// Which of the window's touches is its mouse: the first one down while no
// other is held, until it lifts. A second finger on a touch screen is not a
// second press, and the mouse's release is its own finger's.
class WindowMouse {
public:
    // The touch of e that is the mouse in this phase, or null when none is.
    const hostuikit::Touch* began(const hostuikit::Event& e);
    const hostuikit::Touch* moved(const hostuikit::Event& e) const;
    // Ended or cancelled: the mouse's release, after which no touch is held.
    const hostuikit::Touch* ended(const hostuikit::Event& e);

private:
    bool changes(const hostuikit::Event& e) const;
    std::shared_ptr<hostuikit::Touch> touch_;
};

class ContentWindow {
public:
    // run's answer when no window could be opened (nothing was played).
    static constexpr int kNoWindowStatus = -1;

    // Whether a window may be opened at all: a display is named and can be
    // reached.
    static bool displayPresent();

    // Plays the file at path in a window titled title; the statuses of
    // ContentRunner::run (0 when the window is closed), or kNoWindowStatus
    // with the reason on err.
    static int run(const qvmplus::AotBlockInfo& block, const std::string& path,
                   const ContentRunOptions& options, const std::string& title, FILE* out, FILE* err);

    // How a player's main plays a file: in a window titled title where a
    // display is named and options.headless is not set (through the shell,
    // in the stand-in application's window), else headless on the virtual
    // clock (ContentRunner::run). The statuses of ContentRunner::run.
    static int play(const qvmplus::AotBlockInfo& block, const std::string& path, ContentRunOptions options,
                    const std::string& title, FILE* out, FILE* err);
};

} // namespace player
