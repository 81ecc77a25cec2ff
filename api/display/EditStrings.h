// The user-interface texts of the default edit menu ("EDIT__CUT",
// "EDIT__COPY", "EDIT__PASTE", "EDIT__DELETE", "EDIT__SELECT_ALL"): a
// process-wide table the shell fills from its localized resources. Without
// one the texts are English; a key the table does not know reads as itself.
#pragma once

#include <string>

namespace player {

class EditStringTable {
public:
    virtual ~EditStringTable() = default;
    // The text of key; false when the table has none for it.
    virtual bool text(const std::string& key, std::string* out) = 0;
};

// The table asked from now on (null: the built-in texts). The caller keeps
// it alive while it is set.
void setEditStringTable(EditStringTable* table);
std::string editString(const std::string& key);

} // namespace player
