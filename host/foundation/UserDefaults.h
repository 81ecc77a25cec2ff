// The application's user defaults: a property list in the sandbox's
// Library/Preferences named after the application (bundle identifier +
// ".plist"), read when the defaults are made and written at every change,
// so that the next process sees them. Overrides set in memory (for tests,
// or the host's command line) hide the file's values without touching it.
// A file that cannot be read is logged and kept aside (".unreadable") before
// the first change replaces it.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "host/foundation/PropertyValue.h"

namespace hostfoundation {

class UserDefaults {
public:
    // The defaults of the application, made on first use.
    static UserDefaults& standard();
    // Defaults kept in the given file ("": in memory only).
    explicit UserDefaults(std::string path);

    const std::string& path() const { return path_; }

    // The value of a key: the override, else the file's.
    std::optional<PropertyValue> object(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<PropertyValue::Array> array(const std::string& key) const;
    std::optional<PropertyValue::Dictionary> dictionary(const std::string& key) const;
    // Numbers and Booleans convert into one another; anything else (or
    // nothing) gives the fallback.
    int64_t integer(const std::string& key, int64_t fallback = 0) const;
    double real(const std::string& key, double fallback = 0) const;
    bool boolean(const std::string& key, bool fallback = false) const;

    // Changes the file's value and writes the file; false with *error when
    // the file cannot be written (the value is kept in memory).
    bool set(const std::string& key, PropertyValue value, std::string* error = nullptr);
    bool remove(const std::string& key, std::string* error = nullptr);

    void setOverride(const std::string& key, PropertyValue value);
    void removeOverride(const std::string& key);
    void clearOverrides();

    // Reads the file again, to see what another process wrote.
    void synchronize();
    // Why the file could not be read ("" when it could or was absent).
    std::string loadError() const;

private:
    void load();
    bool save(std::string* error);
    const PropertyValue* lookup(const std::string& key) const;

    std::string path_;
    mutable std::mutex lock_;
    PropertyValue::Dictionary values_;
    PropertyValue::Dictionary overrides_;
    std::string loadError_;
    bool unreadable_ = false;
};

} // namespace hostfoundation
