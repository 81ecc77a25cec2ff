// Pasteboards in memory: the general one and named ones, each holding one
// item of typed values (a string under "public.utf8-plain-text", or data
// under any type name). In a window the general pasteboard's text is
// mirrored to the desktop clipboard through the hooks the window installs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hostuikit {

class Pasteboard {
public:
    static constexpr const char* kTextType = "public.utf8-plain-text";
    static Pasteboard& general();
    // The named pasteboard, made when `create` is true; null otherwise.
    static Pasteboard* named(const std::string& name, bool create);
    // A new pasteboard under a name no other pasteboard has.
    static Pasteboard& withUniqueName();
    static void remove(const std::string& name);

    const std::string& name() const { return name_; }
    void setString(const std::string& text) { setData(kTextType, {text.begin(), text.end()}); }
    std::optional<std::string> string() const;
    void setData(const std::string& type, std::vector<uint8_t> data);
    std::optional<std::vector<uint8_t>> data(const std::string& type) const;
    std::vector<std::string> types() const;
    // Counts the changes.
    int64_t changeCount() const { return changes_; }
    void clear();

    explicit Pasteboard(std::string name) : name_(std::move(name)) {}

    // The desktop clipboard's setter and getter; empty functions unhook.
    struct Mirror {
        std::function<void(const std::string&)> set;
        std::function<std::optional<std::string>()> get;
    };
    static void setMirror(Mirror mirror);

private:
    std::string name_;
    std::map<std::string, std::vector<uint8_t>> items_;
    int64_t changes_ = 0;
};

} // namespace hostuikit
