// The holder of the process's one player: it embeds the platform globals
// (prepared for the player), makes the player over the runtime's
// collector and keeps the shared application. Deleting it deletes the
// player, lets go of the application, writes the leak report, and takes
// the globals down with it.
#pragma once

#include <string>

#include "api/services/QVFPlayer.h"
#include "player/foundation/CTGlobals.h"

namespace HXgc {
class GC;
}
namespace hostuikit {
class Application;
}

namespace ctshell {

class CTPlayer;

class CTPlayerHolder : public player::QVFPlayer {
public:
    // The process's holder, or null before the first one.
    static CTPlayerHolder* current();

    // A settings file read after the device's own when the next holder
    // makes its player (empty: none): a run's own settings, given on the
    // command line.
    static void setSettingsFile(const std::string& path);

    CTPlayerHolder(HXgc::GC* gc, bool debuggerMode);
    ~CTPlayerHolder() override;

    player::CorePlayer* player() override;
    CTPlayer* ctPlayer() const { return player_; }
    player::CTGlobals* globals() override { return &globals_; }
    hostuikit::Application* application() const { return application_; }

private:
    HXgc::GC* gc_;
    player::CTGlobals globals_;
    CTPlayer* player_ = nullptr;
    hostuikit::Application* application_ = nullptr;
};

} // namespace ctshell
