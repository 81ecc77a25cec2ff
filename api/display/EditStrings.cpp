// The process-wide edit-text table and the built-in English texts.
#include "api/display/EditStrings.h"

#include <atomic>

namespace player {

namespace {

std::atomic<EditStringTable*> editStringTable{nullptr};

} // namespace

void setEditStringTable(EditStringTable* table) {
    editStringTable.store(table);
}

std::string editString(const std::string& key) {
    std::string text;
    if (EditStringTable* table = editStringTable.load(); table && table->text(key, &text)) return text;
    static const struct {
        const char* key;
        const char* text;
    } kBuiltIn[] = {{"EDIT__CUT", "Cut"},
                    {"EDIT__COPY", "Copy"},
                    {"EDIT__PASTE", "Paste"},
                    {"EDIT__DELETE", "Delete"},
                    {"EDIT__SELECT_ALL", "Select All"}};
    for (const auto& entry : kBuiltIn)
        if (key == entry.key) return entry.text;
    return key;
}

} // namespace player
