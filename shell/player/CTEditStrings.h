// The editing commands' labels: the content UI strings of the runtime's
// resource bundle (its "ContentUIText.xml" in the user's language).
// Installed once per player by the runtime's start and by the headless
// runner; without an installed runtime bundle every label is empty.
#pragma once

#include <memory>
#include <string>

#include "api/services/ContentUIStrings.h"
#include "shell/support/Nimbra_NimbraBundle.h"

namespace player {
class CorePlayer;
}

namespace ctshell {

class CTEditStrings : public player::ContentUIStrings {
public:
    CTEditStrings(player::CorePlayer* player, std::unique_ptr<Nimbra_NimbraBundle> bundle)
        : ContentUIStrings(player), bundle_(std::move(bundle)) {}

    // Makes the process's table for the player over the installed runtime
    // bundle, unless one serves it already.
    static void installFor(player::CorePlayer* player);

protected:
    bool resourcePath(std::string* path) override;

private:
    std::unique_ptr<Nimbra_NimbraBundle> bundle_;
};

} // namespace ctshell
