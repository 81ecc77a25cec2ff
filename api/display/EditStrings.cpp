#include "api/display/EditStrings.h"

namespace player {

namespace {
EditStringTable* gTable = nullptr;
}

void setEditStringTable(EditStringTable* table) {
    gTable = table;
}

EditStringTable* editStringTable() {
    return gTable;
}

std::string editStringFor(const std::string& key) {
    if (gTable)
        if (std::optional<std::string> text = gTable->lookup(key)) return *text;
    return key;
}

} // namespace player
