// The class object of Math: its statics and the script random generator of
// its Toplevel. Math can be neither called nor constructed.
#pragma once

#include <cstdint>

#include "vm/core/RandomGenerator.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/RestValues.h"

namespace qvmplus {

class MathClass : public ClassClosure {
public:
    // The compatibility bit under which max2 and min2 prefer their first
    // argument between two zeros of the chosen sign.
    static constexpr uint32_t kZeroOrderBit = 0x400;

    explicit MathClass(VTable* cvtable);
    // TypeError 1075.
    Atom call(int32_t argc, Atom* argv) override;
    // TypeError 1076.
    Atom construct(int32_t argc, Atom* argv) override;

    static double abs(double x);
    static double acos(double x);
    static double asin(double x);
    static double atan(double x);
    static double ceil(double x);
    static double cos(double x);
    static double exp(double x);
    static double floor(double x);
    static double log(double x);
    // floor(x + 0.5), without the rounding of the sum.
    static double round(double x);
    static double sin(double x);
    static double sqrt(double x);
    static double tan(double x);
    static double atan2(double y, double x);
    static double pow(double base, double exponent);
    // Two-argument forms: NaN first wins; between +0 and -0 the running
    // content's version decides.
    double max2(double x, double y);
    double min2(double x, double y);
    double _max(double x, double y) { return max2(x, y); }
    double _min(double x, double y) { return min2(x, y); }
    // Many-argument forms: rest values are converted in order, and a NaN
    // ends the scan; +0 beats -0 for max, -0 for min. The Array of the rest
    // values is not needed.
    double max(double x, double y, const Atom* rest, int32_t restCount, UnreadRestArray = {});
    double min(double x, double y, const Atom* rest, int32_t restCount, UnreadRestArray = {});
    // The same for any caller (Number's statics share them).
    static double maxOf(QvmCore* core, double x, double y, const Atom* rest, int32_t restCount);
    static double minOf(QvmCore* core, double x, double y, const Atom* rest, int32_t restCount);
    // The next value of this class's generator, in [0, 1).
    double random() { return generator_.nextDouble(); }

    RandomGenerator& generator() { return generator_; }

private:
    bool firstZeroWins();

    RandomGenerator generator_;
};

} // namespace qvmplus
