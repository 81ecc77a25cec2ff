#include "vm/classes/NumberClass.h"

#include <bit>

#include "vm/core/NumberUtils.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

NumberClass::NumberClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->setNumberClass(this);
    makePlainPrototype();
}

Atom NumberClass::construct(int32_t argc, Atom* argv) {
    return argc >= 1 ? core()->numberAtom(argv[1]) : core()->intToAtom(0);
}

String* NumberClass::numberToString(double n, int32_t radix) {
    if (radix == 10 || NumberUtils::isInfinite(n) || NumberUtils::isNaN(n)) return core()->textOfNumber(n);
    if (radix < 2 || radix > 36) toplevel()->raiseRangeError1(kRadixRangeError, core()->internIntText(radix));
    return NumberUtils::doubleToRadixString(core(), n, radix);
}

String* NumberClass::convert(double n, int32_t precision, int32_t mode) {
    const bool isPrecision = mode == DTOSTR_PRECISION;
    const int32_t low = isPrecision ? 1 : 0;
    const int32_t high = isPrecision ? 21 : 20;
    // Unsigned, so that a negative precision fails too.
    if (uint32_t(precision - low) > uint32_t(high - low)) {
        QvmCore* c = core();
        toplevel()->raiseRangeError3(kPrecisionRangeError, c->internIntText(precision), c->internIntText(low),
                                     c->internIntText(high));
    }
    String* s = NumberUtils::doubleToString(core(), n, mode, precision);
    // A mode the script half never passes.
    if (!s)
        toplevel()->raiseRangeError3(kPrecisionRangeError, core()->internIntText(precision),
                                     core()->internIntText(low), core()->internIntText(high));
    return s;
}

double NumberClass::minValue() {
    // volatile: the test must happen on the running unit, not in the compiler.
    volatile double denormal = std::bit_cast<double>(uint64_t(1));
    if (denormal != 0.0) return denormal;
    return std::bit_cast<double>(uint64_t(0x0010000000000000));
}

double NumberClass::random() {
    // One generator per Toplevel: Math's, made on first use when Math's
    // script has not run.
    ClassClosure* math = toplevel()->builtinClasses()->classAt(Toplevel::kClassMath);
    return static_cast<MathClass*>(math)->random();
}

IntClass::IntClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->setIntClass(this);
    makePlainPrototype();
}

Atom IntClass::construct(int32_t argc, Atom* argv) {
    return core()->intToAtom(argc >= 1 ? core()->atomToInt32(argv[1]) : 0);
}

UIntClass::UIntClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->setUintClass(this);
    makePlainPrototype();
}

Atom UIntClass::construct(int32_t argc, Atom* argv) {
    return core()->uintToAtom(argc >= 1 ? core()->atomToUint32(argv[1]) : 0);
}

} // namespace qvmplus
