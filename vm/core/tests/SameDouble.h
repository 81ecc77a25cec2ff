// Comparison of doubles for the conversion tests: NaN equals NaN and -0 is
// not +0.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qvmplus::testing {

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

inline ::testing::AssertionResult same(double a, double b) {
    if ((std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << a << " vs " << b;
}

} // namespace qvmplus::testing
