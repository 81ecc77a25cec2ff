// The application runtime of a content file played in the application
// sandbox: started on the session's headless player as the shell starts its
// runtime on its own player, it makes the player's VM core, the runtime's
// own content file, context and toplevel, and the RuntimeServices; the
// launch then gives the core the application's identity from the bundle's
// descriptor and makes the one NativeApplication. Registered as the
// process's runtime while it lives (one session at a time); an exit it is
// asked for becomes the player's orderly exit with that status.
#pragma once

#include <cstdint>
#include <string>

#include "api/services/NimbraRuntime.h"

namespace player {

class CorePlayer;
class PlayerToplevelFactory;

class RunnerRuntime : public NimbraRuntime {
public:
    RunnerRuntime(HXgc::GC* gc, CorePlayer* player, PlayerToplevelFactory* factory);
    ~RunnerRuntime() override;

    // Starts the runtime for the content file at path (its folder is the
    // application folder), then runs the launch: the descriptor's
    // application id with an empty publisher id, its version, and the
    // native application. An error of the launch is written to the core's
    // console. False when the runtime made no core.
    // debugger: the core has a debugger attached (a developer's player).
    bool launch(const std::string& contentPath, bool debugger);

    void start(const std::u16string& applicationDirectory, const std::u16string& contentPath,
               bool debuggerMode, bool debugBuiltin, const std::u16string* debugHost) override;
    void startPlatform(bool debuggerMode, bool debugBuiltin) override;
    void setExitCode(int32_t code) override;

    // While the player is there: the runtime's content leaves its context,
    // the player shuts down, then the runtime's own members and every
    // deleteable go.
    void closeWithPlayer();
    // Once the player and its core are gone: the services go. A runtime
    // whose player went without closeWithPlayer keeps its own content file
    // (it cannot outlive the player it was made for).
    void closeAfterPlayer();

private:
    void runLaunch();

    CorePlayer* sessionPlayer_;
    PlayerToplevelFactory* factory_;
    bool closed_ = false;
};

} // namespace player
