// Runs content made from QL3 sources: writes the content file of a compiled
// application block (its size, rate, the block's reference, the document
// class Main and the asset symbols), and plays a content file in a headless
// player on the virtual clock with the block compiled in. Used by the
// executables qlplay links and by the content suite.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvmplus {
struct AotBlockInfo;
}

namespace player {

// What the content file holds besides the block.
struct ContentFileOptions {
    // The class of the root timeline (symbol 0).
    std::string documentClass = "Main";
    int32_t width = 800;
    int32_t height = 600;
    double fps = 30;
    // The version in the file's header, which the content's behaviour of
    // older versions follows.
    int32_t version = 13;
    // A symbol per asset: the class linked to an image or sound of a file,
    // or to the bytes of any other file; binary: the file's bytes as they
    // stand, whatever the file.
    struct Asset {
        std::string className;
        std::string path;
        bool binary = false;
    };
    std::vector<Asset> assets;
    // A JSON file of content-file tags (as a manifest's "tags") that make
    // the root timeline's frames in place of its one frame; empty: none.
    std::string timeline;
    // --enable-telemetry: the first frame opens with an EnableTelemetry
    // tag; --telemetry-password-file FILE: the same tag, carrying the
    // SHA-256 of the password the file holds (never on a command line,
    // which every user of the machine can read).
    bool enableTelemetry = false;
    std::optional<std::string> telemetryPassword;
};

class ContentSession;

// How a content file is played.
struct ContentRunOptions {
    // Frames to run; below 0 until the player closes.
    int32_t frames = -1;
    // Nonzero: the seed of the content's random sources.
    uint32_t seed = 0;
    // Stop at the first uncaught error with status 1.
    bool failOnError = false;
    // A full collection on every allocation.
    bool collectAlways = false;
    // Compiled blocks besides the content's own, for the files it loads.
    std::vector<const qvmplus::AotBlockInfo*> otherBlocks;
    // The platform forbids full screen: every displayState set is refused.
    bool noFullScreen = false;
    // With the shell: a line on the error output for each frame after which
    // a web view over the stage was placed again (where, and how often so
    // far).
    bool logNativeViews = false;
    // At the end, "sounds started: N" on standard error: the sounds the
    // mixer started during the run (scripts/play-game's summary).
    bool countSounds = false;
    // Nonempty: each frame drawn is written there as frame-0001.png,
    // frame-0002.png, ... (a frame without change repeats the picture).
    std::string pngFolder;
    // The size in pixels of the view the stage is drawn in; 0 for the
    // stage's size.
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    // The sandbox the content plays in, one of the six sandbox names;
    // empty: the one its URL gives.
    std::string sandbox;
    // Programs (absolute paths) the content's native processes may start,
    // besides the executable's own list (--allow-program).
    std::vector<std::string> allowedPrograms;
    // Native extensions linked into the executable that the content may
    // make contexts of (--extension ID): entry points ID_Init and ID_Fin,
    // the content file's folder as the extension's.
    std::vector<std::string> extensions;
    // The URL the content is taken to come from; empty: the file's own, or
    // for the remote and application sandboxes a URL of theirs.
    std::string url;
    // The variables the host gives the root content ("a=1&b=2", as a page
    // gives them to embedded content); unset: none.
    std::optional<std::string> variables;
    // The render mode the stage is drawn in, as an application descriptor's
    // renderMode chooses the engine: "gpu" and "direct" draw through an
    // OpenGL ES 2 context (in software when none can be had), "cpu" (or
    // empty) in software.
    std::string renderMode;
    // With the shell: the made bundle's soft-keyboard behaviour ("pan", the
    // default, or "none": the stage never moves for the keyboard).
    std::string softKeyboardBehavior;
    // The first this many presents of a 3D context fail on the GPU path
    // (the display plane's test hook), so that its frames show through
    // the software copy of its back buffer.
    int32_t failing3DPresents = 0;
    // The stage-video planes the display context offers (--stage-video N;
    // 0: none, as a window without video hardware).
    int32_t stageVideoPlanes = 0;
    // The API level the application runs at, as the platform gives it
    // from the application's descriptor; 0: the player's default.
    int32_t apiLevel = 0;
    // The events file whose input lines are played (empty: none).
    std::string events;
    // Nonempty: the mixed sound of the frames played is written there as a
    // 16-bit stereo 44.1 kHz WAV file.
    std::string wavFile;
    // The device profile (a property list, as the shell's --profile) the
    // uikit stand-in describes the device by during the run; empty: its
    // default.
    std::string profile;
    // An open-file dialog answers this path as the file the user picked
    // (empty: the dialogs end cancelled, as this platform's do).
    std::string chosenFile;
    // The program that plays the page hosting the player (HostPage); empty:
    // none, as on the device, and ExternalInterface is not available.
    std::string hostPage;
    // The administrator's settings file (NAME=VALUE lines, as the player's
    // own settings file is read: ScriptStuckTimeout, for one) applied to
    // the player before the content plays; empty: the defaults.
    std::string config;
    // --camera: the capture devices of the run, one a file, each capturing
    // that PNG picture, with camera access granted.
    std::vector<std::string> cameraFiles;
    // --microphone: the WAV file (16-bit PCM) the microphone captures,
    // once at its pace (by the frames' times, or under realClock the
    // machine's clock), with
    // record permission granted; empty: no input.
    std::string microphoneFile;
    // --record-clip: the device has a camera, and a camera picker for clips
    // records a copy of this file into the temporary folder; empty: no
    // camera to launch.
    std::string recordedClip;
    // Read in place of the bundle's telemetry configuration file (empty:
    // the bundle's).
    std::string telemetryConfig;
    // Run in the player once its VM core exists, just before the content
    // file loads: where the shell's start-up loads the packaged extensions.
    std::function<void(ContentSession&)> beforeContent;
    // Asked after each frame the headless player (or the shell) plays: true
    // ends the run there, as the last of its frames.
    std::function<bool()> endAfterFrame;
    // Played by the device shell (its application, delegate, runtime and
    // stage view) as a bundle's initial content instead of in the headless
    // player; bundle: the bundle folder, empty for one made around the file.
    bool shell = false;
    // Played as on a virtual device (a simulator of the device): every
    // multitouch input mode is taken, and the device has a soft keyboard.
    bool virtualDevice = false;
    // Each core gets a sampler, which trusted content may start.
    bool sampler = false;
    // Frames are played on the real host clock (each frame waits for its
    // time), for content that talks to real peers over the network.
    bool realClock = false;
    // The sound is for the speakers (a window's run, which follows the real
    // clock frame by frame): it plays on the output device, as with
    // realClock, and --wav records what the device is given.
    bool soundDevice = false;
    std::string bundle;
    // With shell: in the stand-in application's window where a display
    // exists (the last frame shown until the window is closed).
    bool window = false;
    // With shell: the process's arguments after its name (those after "--"
    // on the command line), which the application's first invoke carries
    // from their own "--" on.
    std::vector<std::string> arguments;
    // --headless: played on the virtual clock alone even where a display
    // is named (ContentWindow::play).
    bool headless = false;
    // --sources DIR: the folder of the sources the content file was made
    // from. Local content is taken to lie there (its URL is the folder's
    // file: URL with the file's name), so that what it keeps (its shared
    // objects) and what it loads by a relative URL stay with the sources,
    // wherever the file itself was written. Left alone by --url, by the
    // remote and application sandboxes and by --shell.
    std::string sourceFolder;
    // The VM core has a debugger attached, as a developer's player: error
    // messages carry their texts with the names in them, errors their
    // stack traces, and an uncaught error's report shows both.
    bool debugger = false;
    // The name the player gives itself at the start of its own complaints.
    std::string programName = "qlplay";
};

// A player's command line: the options of both forms, the file named.
struct ContentArguments {
    ContentRunOptions run;
    ContentFileOptions content;
    // The content file to write (--write), else empty.
    std::string write;
    // The content file to play.
    std::string file;

    // Reads the options (each option with its value, as the usage says);
    // false with the reason in error. A new option is a branch of it.
    bool parse(const std::vector<std::string>& args, std::string& error);
};

class HeadlessPlayer;
class HeadlessView;
class PlayerQvmCore;
class ScriptPlayer;
class ScriptThread;

// One headless player with the block compiled in, its VM core and, once a
// file is open, the file's root timeline on the frame tick. Made and used
// outside any heap frame, as a platform calls a player.
class ContentSession {
public:
    ContentSession(const qvmplus::AotBlockInfo& block, const ContentRunOptions& options, FILE* out,
                   FILE* err);
    ~ContentSession();
    ContentSession(const ContentSession&) = delete;
    ContentSession& operator=(const ContentSession&) = delete;

    // Loads the content file at path and puts its stage in a headless
    // view; false (reported on err) when it is not content this player
    // runs, or when the frames are to be written and their folder cannot
    // be made.
    bool open(const std::string& path, FILE* err);
    // The clock moves to the next frame's time, the sound is brought up to
    // it, input (when given) comes and the frame timer fires; false once
    // the player closed.
    bool playFrame(const std::function<void()>& input = {});
    // Renders the sound still due at the last frame's time and closes the
    // WAV file; false when it could not be written whole.
    bool finishSound();
    // The error reports shown so far.
    int32_t errorReports() const;
    // The sounds the mixer started so far.
    uint64_t soundsStarted() const;
    // The frames of the stage's 3D context shown through the software copy
    // of its back buffer.
    uint32_t softwareCopies3D() const;
    // With a PNG folder, the first failure to draw or write a frame, else
    // empty.
    std::string frameError() const;
    // Null once the player closed.
    HeadlessPlayer* player() const;
    PlayerQvmCore* core() const;
    ScriptPlayer* file() const;
    ScriptThread* rootTimeline() const;
    // The view the stage is drawn in once a file is open, else null.
    HeadlessView* view() const;

private:
    // Application content: the runtime that makes the VM core, launched
    // when the file opens (true when the core exists already).
    bool launchRuntime(const std::string& path);

    struct State;
    std::unique_ptr<State> state_;
};

class ContentRunner {
public:
    static constexpr int kErrorStatus = 1;
    static constexpr int kBadInputStatus = 2;

    // Plays the file at path (a local path) with the block compiled in:
    // trace lines go to out, error reports to err. The status: 0, or 1 at
    // the first error with failOnError; 2 when the file cannot be opened,
    // a frame cannot be written, or the events file, the device profile or
    // the settings file cannot be used.
    static int run(const qvmplus::AotBlockInfo& block, const std::string& path,
                   const ContentRunOptions& options, FILE* out, FILE* err);

private:
    // The same through the device shell (options.shell).
    static int runInShell(const qvmplus::AotBlockInfo& block, const std::string& path,
                          const ContentRunOptions& options, FILE* out, FILE* err);
};

} // namespace player
