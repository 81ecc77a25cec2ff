// The characters a stage text lets the user type, from its restrict
// pattern: one bit a UTF-16 code unit, compiled as text fields compile
// their restriction. Disabled, every character is allowed; enabled with
// an empty pattern, none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace player::richtext {
class RestrictSet;
}

namespace qvmplus {

class RestrictMap {
public:
    static constexpr uint32_t kMapSize = 8192;

    RestrictMap(const std::u16string& pattern, bool enabled);
    ~RestrictMap();
    RestrictMap(const RestrictMap&) = delete;
    RestrictMap& operator=(const RestrictMap&) = delete;

    // ignoreCase lets an ASCII letter through when its other case is in
    // the map; no other letters fold.
    bool isCharAvailable(char16_t c, bool ignoreCase) const;
    // Changes one code unit, or every one; a map made for an empty pattern
    // gets its bits then.
    void setCode(char16_t c, bool on);
    void setAll(bool on);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool hasMap() const { return map_ != nullptr; }

private:
    void ensureMap();

    std::unique_ptr<player::richtext::RestrictSet> map_;
    bool enabled_;
};

} // namespace qvmplus
