#include "host/uikit/Pasteboard.h"

#include <memory>

namespace hostuikit {

namespace {
std::map<std::string, std::unique_ptr<Pasteboard>>& namedBoards() {
    static std::map<std::string, std::unique_ptr<Pasteboard>> boards;
    return boards;
}
Pasteboard::Mirror gMirror;
} // namespace

void Pasteboard::setMirror(Mirror mirror) {
    gMirror = std::move(mirror);
}

Pasteboard& Pasteboard::general() {
    static Pasteboard board("general");
    return board;
}

Pasteboard* Pasteboard::named(const std::string& name, bool create) {
    auto& boards = namedBoards();
    auto it = boards.find(name);
    if (it != boards.end()) return it->second.get();
    if (!create) return nullptr;
    return boards.emplace(name, std::make_unique<Pasteboard>(name)).first->second.get();
}

Pasteboard& Pasteboard::withUniqueName() {
    static uint64_t next = 0;
    auto& boards = namedBoards();
    std::string name;
    do {
        name = "org.nimbra.pasteboard." + std::to_string(++next);
    } while (boards.count(name));
    return *boards.emplace(name, std::make_unique<Pasteboard>(name)).first->second;
}

void Pasteboard::remove(const std::string& name) {
    namedBoards().erase(name);
}

std::optional<std::string> Pasteboard::string() const {
    if (this == &general() && gMirror.get) {
        if (auto text = gMirror.get()) return text;
    }
    auto d = data(kTextType);
    if (!d) return std::nullopt;
    return std::string(d->begin(), d->end());
}

void Pasteboard::setData(const std::string& type, std::vector<uint8_t> data) {
    // One item: setting a value replaces what was there.
    items_.clear();
    items_[type] = std::move(data);
    ++changes_;
    if (this == &general() && type == kTextType && gMirror.set)
        gMirror.set(std::string(items_[type].begin(), items_[type].end()));
}

std::optional<std::vector<uint8_t>> Pasteboard::data(const std::string& type) const {
    auto it = items_.find(type);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> out;
    for (auto& [type, value] : items_) out.push_back(type);
    return out;
}

void Pasteboard::clear() {
    items_.clear();
    ++changes_;
}

} // namespace hostuikit
