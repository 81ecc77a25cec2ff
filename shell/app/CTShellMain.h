// The shell's process entry: the stand-in application run with the
// application delegate (CTAppController), its window holding the stage view,
// and the runtime started on the first entry, which reads the bundle's
// descriptor and loads its initial content as the device's start-up does.
// Headless, the main run loop moves the virtual clock one frame interval
// (the content's rate, or the one asked for) per frame, and each frame is
// the display link's tick: the stage view's player plays its frame and the
// stage view presents what changed on the application's memory surface.
//
// What a command line asks for beside: scripted input lines released before
// their frame (mouse and key lines to the stage's core view as an attached
// mouse and keyboard give them, touch lines through the stage view's touch
// path, activate and deactivate through the application's lifecycle), the
// presented frame of every frame as a PNG file, the seed of the content's
// random sources, the sandbox the root content plays in and the first error
// ending the run. trace() lines go to the trace stream, error reports to the
// error stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qvmplus {
struct AotBlockInfo;
}

namespace player {
class SoundMix;
} // namespace player

namespace ctshell {

struct ShellRunOptions {
    // Content frames to play; below 0 until the application ends.
    int32_t frames = -1;
    // Frames a second the display link ticks at; 0: the content's rate.
    double fps = 0;
    // Nonempty: every frame's presented picture as frame-0001.png, ... (a
    // frame without change repeats the last picture).
    std::string pngFolder;
    // The scripted input file (empty: none).
    std::string events;
    // Nonzero: the seed of the content's random sources.
    uint32_t seed = 0;
    // The stage view's size in pixels (0: the root content's).
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    // The bundle folder whose descriptor names the initial content; empty:
    // a bundle made around the content file.
    std::string bundle;
    // The sandbox and URL the root content plays under; empty: the
    // application's own (app:/NAME).
    std::string sandbox;
    std::string url;
    // The device profile (a property list) the stand-in application
    // describes the device by; empty: its default.
    std::string profile;
    // The render mode of the descriptor of a bundle made around the content
    // file ("cpu", "gpu" or "direct"; empty: "cpu"), which chooses the
    // player's rendering engine.
    std::string renderMode;
    // The soft-keyboard behaviour of a bundle made around the content file
    // ("pan" or "none"; empty: the default, pan).
    std::string softKeyboardBehavior;
    // Stage-video planes the stage view's display contexts offer (0 to 4);
    // the platform's media player shows streams of movie files and
    // playlists on them.
    int32_t stageVideoPlanes = 0;
    // End with status 1 at the end of the frame of the first uncaught error.
    bool failOnError = false;
    // The runtime's VM core has a debugger attached (a developer's player:
    // errors carry their texts and stack traces).
    bool debugger = false;
    // Nonempty: the administrator's settings file (NAME=VALUE lines, as
    // the player's own settings files are read: ScriptStuckTimeout, for
    // one), applied after the device's own settings, before the player is
    // made.
    std::string config;
    // Nonempty: a line said on the error output after the frame of the
    // first uncaught error (what becomes of the run).
    std::string firstErrorNote;
    // After each frame in which a web view over the stage was placed again:
    // "nimbra: frame N: web view at (X, Y, W, H), placed K times" on the
    // error output (points; K counts every placement since it was made),
    // and "nimbra: frame N: the stage view moved up D points" after each
    // frame that moved the stage view for the soft keyboard; at the end,
    // "nimbra: the stage view moved for the soft keyboard K times".
    bool logNativeViews = false;
    // In the stand-in application's window where a display exists: frames
    // follow the real clock and, once the frames asked for have played, the
    // last stays shown until the window is closed; no frames are written.
    // Without a display, or without this, the run is headless.
    bool window = false;
    // Headless, the frames, loads, sockets and streams follow the real
    // clock as on the device (the default is the virtual clock, on which a
    // run plays the same every time).
    bool realClock = false;
    // Asked after each frame: true ends the run there (status 0).
    std::function<bool()> endAfterFrame;
    // The process's arguments after its name, as the application sees them
    // (its first invoke carries those after their first "--").
    std::vector<std::string> arguments;
    // Blocks linked into the executable beside the content's, such as those
    // of its packaged extensions' libraries.
    std::vector<const qvmplus::AotBlockInfo*> libraryBlocks;
    // The mixer the player's sounds play through (null: no sound host), and
    // what renders it up to each frame's content time in milliseconds.
    player::SoundMix* soundMix = nullptr;
    std::function<void(double ms)> renderSound;
};

class CTShellMain {
public:
    static constexpr int kErrorStatus = 1;
    static constexpr int kBadInputStatus = 2;
    // The descriptor namespace of a bundle made around a content file.
    static constexpr const char* kGeneratedNamespace = "http://ns.nimbra.dev/application/3.9";

    // Writes the bundle of a content file into folder/NAME.app (NAME the
    // file's name without its extension): the information list and the
    // application descriptor naming the file, a copy of which is the
    // bundle's initial content. The bundle's path, or empty with the reason
    // in error.
    // softKeyboardBehavior: the descriptor's ("" leaves the default, pan).
    static std::string writeBundle(const std::string& contentPath, const std::string& folder,
                                   std::string& error, const std::string& renderMode = "cpu",
                                   const std::string& softKeyboardBehavior = "");

    // Runs the application with the block compiled in: the bundle's initial
    // content (a bundle made around contentPath unless options name one).
    // The status: 0, or what the application's exit gives; 1 at the first
    // error with failOnError; 2 when the content, the bundle, the events
    // file or a frame cannot be used or written.
    static int run(const qvmplus::AotBlockInfo& block, const std::string& contentPath,
                   const ShellRunOptions& options, FILE* out, FILE* err);
};

} // namespace ctshell
