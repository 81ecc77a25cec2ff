#include "platform/ios/player/CTEditStrings.h"

#include <utility>

namespace ctshell {

bool CTEditStrings::text(const std::string& key, std::string* out) {
    if (!bundle_) return false;
    // An empty default gives the key back for a key the table lacks.
    std::string text = bundle_->localizedStringForKey(key, std::string(), "Localizable");
    if (text == key) return false;
    *out = std::move(text);
    return true;
}

void CTEditStrings::installOnce() {
    static CTEditStrings* table = nullptr;
    if (table) return;
    table = new CTEditStrings(Nimbra_NimbraBundle::nimbrabundle());
    player::setEditStringTable(table);
}

} // namespace ctshell
