#include "host/foundation/UserDefaults.h"

#include <cstdio>

#include "host/foundation/FileManager.h"
#include "host/foundation/HostLog.h"
#include "host/foundation/PropertyList.h"

namespace hostfoundation {

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = [] {
        // Without a preferences folder the defaults live in memory only.
        std::string folder = FileManager::directory(FileManager::Directory::Preferences);
        return new UserDefaults(folder.empty() ? std::string()
                                               : folder + "/" + FileManager::applicationName() + ".plist");
    }();
    return *defaults;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    std::lock_guard<std::mutex> hold(lock_);
    load();
}

void UserDefaults::load() {
    loadError_.clear();
    unreadable_ = false;
    if (path_.empty() || !FileManager::fileExists(path_)) {
        values_.clear();
        return;
    }
    std::string error;
    std::optional<PropertyValue> list = PropertyList::readFile(path_, &error);
    if (list && list->dictionary()) {
        values_ = *list->dictionary();
        return;
    }
    loadError_ = list ? path_ + ": the user defaults are not a dictionary" : error;
    unreadable_ = true;
    log("user defaults: " + loadError_);
}

bool UserDefaults::save(std::string* error) {
    if (path_.empty()) {
        if (error) *error = "the user defaults have no file (no preferences folder)";
        return false;
    }
    if (unreadable_) {
        // Nothing is lost: the file that could not be read is kept aside.
        std::string aside = path_ + ".unreadable";
        if (std::rename(path_.c_str(), aside.c_str()) == 0)
            log("user defaults: kept the unreadable file as " + aside);
        unreadable_ = false;
    }
    return PropertyList::writeFile(path_, PropertyValue(values_), error);
}

const PropertyValue* UserDefaults::lookup(const std::string& key) const {
    auto over = overrides_.find(key);
    if (over != overrides_.end()) return &over->second;
    auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

std::optional<PropertyValue> UserDefaults::object(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock_);
    const PropertyValue* value = lookup(key);
    if (!value) return std::nullopt;
    return *value;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock_);
    const PropertyValue* value = lookup(key);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

std::optional<PropertyValue::Array> UserDefaults::array(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock_);
    const PropertyValue* value = lookup(key);
    if (!value || !value->array()) return std::nullopt;
    return *value->array();
}

std::optional<PropertyValue::Dictionary> UserDefaults::dictionary(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock_);
    const PropertyValue* value = lookup(key);
    if (!value || !value->dictionary()) return std::nullopt;
    return *value->dictionary();
}

int64_t UserDefaults::integer(const std::string& key, int64_t fallback) const {
    std::lock_guard<std::mutex> hold(lock_);
    const PropertyValue* value = lookup(key);
    if (!value) return fallback;
    if (const int64_t* i = value->get<int64_t>()) return *i;
    if (const double* d = value->get<double>()) return *d >= -9.2e18 && *d <= 9.2e18 ? int64_t(*d) : fallback;
    if (const bool* b = value->get<bool>()) return *b ? 1 : 0;
    return fallback;
}

double UserDefaults::real(const std::string& key, double fallback) const {
    std::lock_guard<std::mutex> hold(lock_);
    const PropertyValue* value = lookup(key);
    if (!value) return fallback;
    if (const double* d = value->get<double>()) return *d;
    if (const int64_t* i = value->get<int64_t>()) return double(*i);
    if (const bool* b = value->get<bool>()) return *b ? 1.0 : 0.0;
    return fallback;
}

bool UserDefaults::boolean(const std::string& key, bool fallback) const {
    std::lock_guard<std::mutex> hold(lock_);
    const PropertyValue* value = lookup(key);
    if (!value) return fallback;
    if (const bool* b = value->get<bool>()) return *b;
    if (const int64_t* i = value->get<int64_t>()) return *i != 0;
    if (const double* d = value->get<double>()) return *d != 0;
    return fallback;
}

bool UserDefaults::set(const std::string& key, PropertyValue value, std::string* error) {
    std::lock_guard<std::mutex> hold(lock_);
    values_[key] = std::move(value);
    return save(error);
}

bool UserDefaults::remove(const std::string& key, std::string* error) {
    std::lock_guard<std::mutex> hold(lock_);
    if (values_.erase(key) == 0) return true;
    return save(error);
}

void UserDefaults::setOverride(const std::string& key, PropertyValue value) {
    std::lock_guard<std::mutex> hold(lock_);
    overrides_[key] = std::move(value);
}

void UserDefaults::removeOverride(const std::string& key) {
    std::lock_guard<std::mutex> hold(lock_);
    overrides_.erase(key);
}

void UserDefaults::clearOverrides() {
    std::lock_guard<std::mutex> hold(lock_);
    overrides_.clear();
}

void UserDefaults::synchronize() {
    std::lock_guard<std::mutex> hold(lock_);
    load();
}

std::string UserDefaults::loadError() const {
    std::lock_guard<std::mutex> hold(lock_);
    return loadError_;
}

} // namespace hostfoundation
