// What the test extensions' entry points record, in call order.
#pragma once

#include <string>
#include <vector>

namespace testextensions {

inline std::vector<std::string>& log() {
    static std::vector<std::string> calls;
    return calls;
}

} // namespace testextensions
