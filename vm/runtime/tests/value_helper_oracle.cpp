// Runs the value functions of compiled code on operands read one call a
// line, for differential/values.mjs, which checks each answer against the
// reference engine (or, where the VM's own rules hold, against them).
//
// Request: "<function> <operand>..." with operands i<int32>, u<uint32>,
// d<16 hex digits of the double's bits>, s<4 hex digits per UTF-16 unit,
// "~" for empty>, S (the null String), and atoms: au, an, ab0/ab1, ai<int>,
// ad<bits> (boxed as the core boxes a Number), aD<bits> (always a double
// atom), as<units>.
// Answer: i<int32>, u<uint32>, d<bits>, s<units> or S, atoms as A<kind> with
// kinds u, n (any null kind), b0/b1, i<int> (int atom), d<bits> (double
// atom), s<units>; "E<id>" when the call raised a script error.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vm/core/String.h"
#include "vm/runtime/AotValueHelpers.h"
#include "vm/runtime/tests/AotEnvSupport.h"

using namespace qvmplus;

namespace {

QvmCore* core = nullptr;
MethodEnv* env = nullptr;
// The operands of the current request: a counted root segment, so that the
// zero-count table's reaps keep the uncounted strings made for them.
Atom operands[8] = {};
size_t operandCount = 0;

double fromBits(const std::string& hex) {
    uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
std::string bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if (std::isnan(d)) bits = 0x7ff8000000000000ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}
String* stringOf(const std::string& hex) {
    std::u16string units;
    if (hex != "~")
        for (size_t i = 0; i + 4 <= hex.size(); i += 4)
            units.push_back(char16_t(std::stoul(hex.substr(i, 4), nullptr, 16)));
    String* s = core->stringFromUTF16(units.data(), int32_t(units.size()));
    operands[operandCount++ % 8] = s->atom();
    return s;
}
std::string unitsOf(String* s) {
    if (!s) return "S";
    std::string out = "s";
    char unit[8];
    for (int32_t i = 0; i < s->length(); i++) {
        std::snprintf(unit, sizeof unit, "%04x", unsigned(s->codeUnitAt(i)));
        out += unit;
    }
    return s->length() ? out : "s~";
}

[[noreturn]] void bad(const std::string& what) {
    std::fprintf(stderr, "bad request: %s\n", what.c_str());
    std::exit(2);
}

// Operand decoding by the parameter's native type.
template <class T>
T decode(const std::string& op);
template <>
int32_t decode<int32_t>(const std::string& op) {
    if (op[0] != 'i') bad(op);
    return int32_t(std::stoll(op.substr(1)));
}
template <>
uint32_t decode<uint32_t>(const std::string& op) {
    if (op[0] != 'u') bad(op);
    return uint32_t(std::stoull(op.substr(1)));
}
template <>
double decode<double>(const std::string& op) {
    if (op[0] != 'd') bad(op);
    return fromBits(op.substr(1));
}
template <>
String* decode<String*>(const std::string& op) {
    if (op == "S") return nullptr;
    if (op[0] != 's') bad(op);
    return stringOf(op.substr(1));
}
template <>
Atom decode<Atom>(const std::string& op) {
    if (op.size() < 2 || op[0] != 'a') bad(op);
    const std::string v = op.substr(2);
    switch (op[1]) {
    case 'u':
        return undefinedAtom;
    case 'n':
        return nullObjectAtom;
    case 'b':
        return booleanAtom(v == "1");
    case 'i':
        return core->intToAtom(int32_t(std::stoll(v)));
    case 'd':
        return core->doubleToAtom(fromBits(v));
    case 'D':
        return core->allocDouble(fromBits(v));
    case 's':
        return stringOf(v)->atom();
    }
    bad(op);
}

std::string encode(int32_t v) {
    return "i" + std::to_string(v);
}
std::string encode(uint32_t v) {
    return "u" + std::to_string(v);
}
std::string encode(double d) {
    return "d" + bitsOf(d);
}
std::string encode(String* s) {
    return unitsOf(s);
}
std::string encode(MethodEnv*) {
    return "ok";
}
std::string encode(Atom a) {
    if (a <= 3) return "An";
    switch (atomKind(a)) {
    case kSpecialType:
        return "Au";
    case kBooleanType:
        return a == trueAtom ? "Ab1" : "Ab0";
    case kIntptrType:
        return "Ai" + std::to_string(atomGetInt(a));
    case kDoubleType:
        return "Ad" + bitsOf(atomGetDouble(a));
    case kStringType:
        return "A" + unitsOf(static_cast<String*>(atomPtr(a)));
    default:
        return "A?";
    }
}

using Runner = std::function<std::string(const std::vector<std::string>&)>;

template <class R, class... A, size_t... I>
std::string apply(R (*f)(MethodEnv*, A...), const std::vector<std::string>& ops, std::index_sequence<I...>) {
    return encode(f(env, decode<A>(ops[I + 1])...));
}
template <class R, class... A>
Runner adapt(R (&f)(MethodEnv*, A...)) {
    return [fp = &f](const std::vector<std::string>& ops) {
        if (ops.size() != sizeof...(A) + 1) bad(ops[0]);
        return apply(fp, ops, std::index_sequence_for<A...>());
    };
}

std::string exactInt(double d) {
    int32_t out = 0;
    int32_t ok = aotDoubleToExactInt(d, &out);
    return ok ? encode(out) : "i-";
}

#define H(name)                                                                                              \
    { #name, adapt(name) }
const std::map<std::string, Runner>& runners() {
    static const std::map<std::string, Runner> table = {
        H(aotBooleanToAtom),
        H(aotIntToAtom),
        H(aotUintToAtom),
        H(aotNumberToAtom),
        H(aotCoerceToObjectAtom),
        H(aotCheckAtomNotNull),
        // Booleans
        H(aotBooleanAtomToBool),
        H(aotBoolNormalize),
        H(aotNotBoolean),
        H(aotTestBoolean),
        H(aotNumberToBoolean),
        H(aotAtomToBoolean),
        H(aotStringToBoolean),
        H(aotNotAtom),
        H(aotNotString),
        // Coercions
        H(aotAtomToInt),
        H(aotNumberToInt),
        H(aotNumberAtomToInt),
        H(aotNumberAtomToUint),
        H(aotIntToNumber),
        H(aotUintToNumber),
        H(aotAtomToNumber),
        H(aotAtomToString),
        H(aotAtomToStringConvert),
        H(aotUintToString),
        H(aotTypeOf),
        // Native comparisons
        H(aotEqualsIntInt),
        H(aotEqualsUintUint),
        H(aotEqualsIntUint),
        H(aotEqualsUintInt),
        H(aotEqualsNumberNumber),
        H(aotEqualsNumberInt),
        H(aotEqualsIntNumber),
        H(aotEqualsNumberUint),
        H(aotEqualsUintNumber),
        H(aotLessIntInt),
        H(aotLessUintUint),
        H(aotLessIntUint),
        H(aotLessNumberNumber),
        H(aotLessNumberInt),
        H(aotLessNumberUint),
        H(aotLessIntNumber),
        H(aotGreaterIntInt),
        H(aotGreaterUintUint),
        H(aotGreaterUintInt),
        H(aotGreaterNumberNumber),
        H(aotGreaterNumberInt),
        H(aotGreaterNumberUint),
        H(aotGreaterUintNumber),
        H(aotGreaterIntNumber),
        H(aotLessEqualIntInt),
        H(aotLessEqualUintInt),
        H(aotLessEqualNumberNumber),
        H(aotLessEqualNumberInt),
        H(aotGreaterEqualIntInt),
        H(aotGreaterEqualUintInt),
        H(aotGreaterEqualNumberNumber),
        H(aotGreaterEqualNumberInt),
        // Generic comparisons
        H(aotEqualsAtomAtom),
        H(aotEqualsAtomInt),
        H(aotEqualsUintAtom),
        H(aotEqualsAtomString),
        H(aotEqualsStringAtom),
        H(aotEqualsStringString),
        H(aotEqualsAtomBoolean),
        H(aotStrictEqualsAtomAtom),
        H(aotStrictEqualsAtomInt),
        H(aotStrictEqualsIntAtom),
        H(aotStrictEqualsAtomUint),
        H(aotStrictEqualsAtomNumber),
        H(aotStrictEqualsAtomString),
        H(aotStrictEqualsStringAtom),
        H(aotStrictEqualsStringString),
        H(aotEqualsAtoms),
        H(aotStrictEqualsAtoms),
        H(aotLessAtomInt),
        H(aotLessUintAtom),
        H(aotGreaterAtomInt),
        H(aotGreaterUintAtom),
        // Arithmetic
        H(aotAddInt),
        H(aotSubtractInt),
        H(aotMultiplyInt),
        H(aotIncrementInt),
        H(aotDecrementInt),
        H(aotBitAnd),
        H(aotBitOr),
        H(aotShiftLeft),
        H(aotShiftRight),
        H(aotAddNumber),
        H(aotSubtractNumber),
        H(aotMultiplyNumber),
        H(aotDivideNumber),
        H(aotIncrementNumber),
        H(aotDecrementNumber),
        H(aotNegateNumber),
        H(aotAbsNumber),
        H(aotAddNumberUint),
        H(aotMultiplyNumberUint),
        H(aotMultiplyNumberInt),
        H(aotMultiplyIntNumber),
        H(aotMultiplyIntInt),
        H(aotMultiplyUintUint),
        H(aotSubtractIntInt),
        H(aotSubtractUintUint),
        H(aotSubtractIntNumber),
        H(aotDivideNumberInt),
        H(aotDivideIntNumber),
        H(aotDivideIntInt),
        H(aotIncrementUint),
        H(aotIncrementIntNumber),
        H(aotDecrementUint),
        H(aotDecrementIntNumber),
        H(aotModuloNumberInt),
        H(aotDivideAtomInt),
        H(aotSqrt),
        H(aotFloor),
        // The untyped + (alone and inside a run of sites), and the untyped
        // % by an int as compiled code makes it: the Number, its remainder,
        // the atom.
        {"aotAddAtoms",
         [](const std::vector<std::string>& ops) {
             return encode(aotAddAtoms(core, decode<Atom>(ops.at(1)), decode<Atom>(ops.at(2))));
         }},
        {"aotAddAtomsInRun",
         [](const std::vector<std::string>& ops) {
             Atom run = trueAtom;
             return encode(aotAddAtomsInRun(core, decode<Atom>(ops.at(1)), decode<Atom>(ops.at(2)), run));
         }},
        {"aotModuloAtomInt",
         [](const std::vector<std::string>& ops) {
             const Atom a = decode<Atom>(ops.at(1));
             const int32_t b = decode<int32_t>(ops.at(2));
             const double r = aotModuloAtomInt(a, aotAtomToNumber(env, a), b);
             return encode(aotModuloAtomIntToAtom(env, a, r, b));
         }},
        {"aotDoubleToExactInt",
         [](const std::vector<std::string>& ops) { return exactInt(decode<double>(ops.at(1))); }},
        // The + operator with a String operand
        H(aotAddStringString),
        H(aotAddStringAtom),
        H(aotAddAtomString),
        H(aotAddStringNumber),
        H(aotAddStringInt),
        H(aotAddStringUint),
        H(aotAddStringBoolean),
        H(aotAddStringStringToAtom),
        H(aotAddStringAtomToAtom),
        H(aotAddAtomStringToAtom),
        H(aotAddAtomInt),
    };
    return table;
}
#undef H

} // namespace

int main() {
    qvmplus::testing::LoadedLibrary library;
    qvmplus::testing::AotEnv fixture(library);
    core = &library.core;
    env = fixture.env;
    HXgc::GC::AutoRCRootSegment pin(library.vm.gc(), operands, sizeof operands);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        std::istringstream in(line);
        std::vector<std::string> ops;
        for (std::string op; in >> op;) ops.push_back(op);
        operandCount = 0;
        auto it = runners().find(ops[0]);
        if (it == runners().end()) bad(line);
        std::string answer;
        {
            TryFrame frame(core);
            try {
                answer = it->second(ops);
            } catch (const ScriptThrow&) {
                frame.resumeAfterThrow();
                answer = "E" + std::to_string(core->currentException->errorId());
            }
        }
        std::cout << answer << '\n';
    }
    return 0;
}
