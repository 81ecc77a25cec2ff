// The text fields bound to variable paths: per path text the fields bound
// to it, the newest first. Paths compare exactly, or ignoring ASCII case
// while the table's case bit is off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

class EditText;

class EditTextTable {
public:
    void add(const std::u16string& path, EditText* field);
    // Unlinks one field; the path goes with its last field.
    void remove(const std::u16string& path, EditText* field);
    // The newest field bound to the path, or null.
    EditText* editTextFor(const std::u16string& path) const;
    bool empty() const { return entries_.empty(); }
    // The fields bound to one path (none when it is not in the table).
    std::vector<EditText*> fieldsFor(const std::u16string& path) const {
        const Entry* entry = find(path);
        return entry ? entry->fields : std::vector<EditText*>();
    }
    // Every field of every path, in table order.
    template <typename Visit>
    void forEachField(Visit&& visit) const {
        for (const Entry& entry : entries_)
            for (EditText* field : entry.fields) visit(field);
    }

    bool caseSensitive() const { return caseSensitive_; }
    void setCaseSensitive(bool on) { caseSensitive_ = on; }

private:
    struct Entry {
        std::u16string path;
        std::vector<EditText*> fields; // oldest first
    };
    const Entry* find(const std::u16string& path) const;

    std::vector<Entry> entries_;
    bool caseSensitive_ = true;
};

} // namespace player
