// The calls a context made, in order, as their entry point's name and their
// arguments printed: what tests read to see the order of GL work (a
// renderbuffer detached before it takes storage again).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace hostgl {

struct GlCall {
    std::string name;      // "glBindRenderbuffer"
    std::string arguments; // "0x8D41, 1"
};

class GlCallRecorder {
public:
    template <typename... Args>
    void record(const char* name, const std::tuple<Args...>& arguments) {
        GlCall call{name, {}};
        std::apply([&](const auto&... a) { (append(call.arguments, a), ...); }, arguments);
        calls_.push_back(std::move(call));
    }
    const std::vector<GlCall>& calls() const { return calls_; }
    // The names alone, in order; with a prefix, only the calls whose name
    // starts with it.
    std::vector<std::string> names(std::string_view prefix = {}) const;
    // The position of the first call named name at or after from; -1 for none.
    int64_t find(std::string_view name, size_t from = 0) const;
    void clear() { calls_.clear(); }

private:
    static void separate(std::string& out) {
        if (!out.empty()) out += ", ";
    }
    template <typename T>
    static void append(std::string& out, const T& value) {
        separate(out);
        // Names (uniforms, attributes) as their text, in quotes.
        if constexpr (std::is_same_v<T, const char*>)
            out += value ? "\"" + std::string(value) + "\"" : "null";
        else if constexpr (std::is_pointer_v<T>)
            out += value ? "ptr" : "null";
        else if constexpr (std::is_floating_point_v<T>)
            out += formatFloat(double(value));
        else if constexpr (std::is_same_v<T, uint32_t>)
            out += formatUnsigned(value);
        else
            out += std::to_string(value);
    }
    static std::string formatFloat(double value);
    // Enums and names alike: small values in decimal, the rest in hex.
    static std::string formatUnsigned(uint32_t value);

    std::vector<GlCall> calls_;
};

} // namespace hostgl
