#include "shell/player/CTEditStrings.h"

#include <utility>

namespace ctshell {

bool CTEditStrings::resourcePath(std::string* path) {
    std::optional<std::string> found =
        bundle_ ? bundle_->pathForResource("ContentUIText", "xml") : std::nullopt;
    if (!found) return false;
    *path = std::move(*found);
    return true;
}

void CTEditStrings::installFor(player::CorePlayer* player) {
    if (auto* current = dynamic_cast<CTEditStrings*>(ContentUIStrings::installed());
        current && current->servesPlayer(player))
        return;
    ContentUIStrings::install(std::make_unique<CTEditStrings>(player, Nimbra_NimbraBundle::nimbrabundle()));
}

} // namespace ctshell
