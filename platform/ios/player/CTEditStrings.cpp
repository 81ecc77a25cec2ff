#include "platform/ios/player/CTEditStrings.h"

namespace ctshell {

std::optional<std::string> CTEditStrings::lookup(const std::string& key) {
    if (!bundle_) return std::nullopt;
    // An empty default gives the key back for a key the table lacks.
    std::string text = bundle_->localizedStringForKey(key, std::string(), "Localizable");
    if (text == key) return std::nullopt;
    return text;
}

void CTEditStrings::installOnce() {
    static CTEditStrings* table = nullptr;
    if (table) return;
    table = new CTEditStrings(Nimbra_NimbraBundle::nimbrabundle());
    player::setEditStringTable(table);
}

} // namespace ctshell
