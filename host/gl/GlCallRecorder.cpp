#include "host/gl/GlCallRecorder.h"

#include <cstdio>

namespace hostgl {

std::vector<std::string> GlCallRecorder::names(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const GlCall& c : calls_)
        if (std::string_view(c.name).substr(0, prefix.size()) == prefix) out.push_back(c.name);
    return out;
}

int64_t GlCallRecorder::find(std::string_view name, size_t from) const {
    for (size_t i = from; i < calls_.size(); ++i)
        if (calls_[i].name == name) return int64_t(i);
    return -1;
}

std::string GlCallRecorder::formatFloat(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string GlCallRecorder::formatUnsigned(uint32_t value) {
    if (value < 0x100) return std::to_string(value);
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace hostgl
