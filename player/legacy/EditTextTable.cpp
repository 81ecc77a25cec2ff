#include "player/legacy/EditTextTable.h"
#include "bytes/AsciiCase.h"

#include <algorithm>

namespace player {

namespace {

char16_t fold(char16_t c) {
    return bytes::asciiLower(c);
}

bool samePath(const std::u16string& a, const std::u16string& b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    if (caseSensitive) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

} // namespace

const EditTextTable::Entry* EditTextTable::find(const std::u16string& path) const {
    for (const Entry& entry : entries_)
        if (samePath(entry.path, path, caseSensitive_)) return &entry;
    return nullptr;
}

void EditTextTable::add(const std::u16string& path, EditText* field) {
    if (const Entry* found = find(path)) {
        const_cast<Entry*>(found)->fields.push_back(field);
        return;
    }
    entries_.push_back(Entry{path, {field}});
}

void EditTextTable::remove(const std::u16string& path, EditText* field) {
    auto* entry = const_cast<Entry*>(find(path));
    if (!entry) return;
    auto it = std::find(entry->fields.begin(), entry->fields.end(), field);
    if (it == entry->fields.end()) return;
    entry->fields.erase(it);
    if (entry->fields.empty()) entries_.erase(entries_.begin() + (entry - entries_.data()));
}

EditText* EditTextTable::editTextFor(const std::u16string& path) const {
    const Entry* entry = find(path);
    return entry ? entry->fields.back() : nullptr;
}

} // namespace player
