// The user-interface texts of the text-editing commands interactive objects
// offer ("EDIT__CUT", "EDIT__COPY", ...), by key, from the text table the
// platform installs. Without a table, or for a key the table does not
// hold, the text is the key itself. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace player {

class EditStringTable {
public:
    virtual ~EditStringTable() = default;
    // The key's text, or nothing when the table has none.
    virtual std::optional<std::string> lookup(const std::string& key) = 0;
};

// Not owned; null removes the table.
void setEditStringTable(EditStringTable* table);
EditStringTable* editStringTable();
std::string editStringFor(const std::string& key);

} // namespace player
