// A value of a property list: a dictionary (keys in sorted order), an array,
// a string (UTF-8), an integer, a real, a Boolean, data or a date.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace hostfoundation {

// A point in time: seconds from 1 January 2001 00:00 UTC.
struct PropertyDate {
    double absolute = 0;
    bool operator==(const PropertyDate&) const = default;
};

class PropertyValue {
public:
    using Dictionary = std::map<std::string, PropertyValue>;
    using Array = std::vector<PropertyValue>;
    using Data = std::vector<uint8_t>;
    enum class Kind { Dictionary, Array, String, Integer, Real, Boolean, Data, Date };

    PropertyValue() : value_(Dictionary{}) {}
    PropertyValue(Dictionary v) : value_(std::move(v)) {}
    PropertyValue(Array v) : value_(std::move(v)) {}
    PropertyValue(std::string v) : value_(std::move(v)) {}
    PropertyValue(const char* v) : value_(std::string(v)) {}
    PropertyValue(int64_t v) : value_(v) {}
    PropertyValue(int v) : value_(int64_t(v)) {}
    PropertyValue(double v) : value_(v) {}
    PropertyValue(bool v) : value_(v) {}
    PropertyValue(Data v) : value_(std::move(v)) {}
    PropertyValue(PropertyDate v) : value_(v) {}

    Kind kind() const { return Kind(value_.index()); }

    // The value when it is of that kind, else null.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    template <class T>
    T* get() {
        return std::get_if<T>(&value_);
    }
    const Dictionary* dictionary() const { return get<Dictionary>(); }
    const Array* array() const { return get<Array>(); }
    const std::string* string() const { return get<std::string>(); }

    // A dictionary's member, or null (also when this is not a dictionary).
    const PropertyValue* find(const std::string& key) const;

    bool operator==(const PropertyValue&) const = default;

private:
    std::variant<Dictionary, Array, std::string, int64_t, double, bool, Data, PropertyDate> value_;
};

} // namespace hostfoundation
