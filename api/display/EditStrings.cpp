// The process-wide edit-text table and the built-in English texts. The two
// functions are weak and this file stays out of the unity batches, so a
// library that defines them beside the interactive objects' natives takes
// their place without a clash.
#include "api/display/EditStrings.h"

#include <atomic>

namespace player {

namespace {

std::atomic<EditStringTable*> editStringTable{nullptr};

} // namespace

__attribute__((weak)) void setEditStringTable(EditStringTable* table) {
    editStringTable.store(table);
}

__attribute__((weak)) std::string editString(const std::string& key) {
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
