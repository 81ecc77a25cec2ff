// Helpers of the Array statics' tests: arrays built from a short notation and
// printed back, a script comparison function and callbacks.
#pragma once

#include <string>
#include <vector>

#include "vm/classes/tests/ClassesFixture.h"

namespace qvmplus::classes_test {

class ArrayStaticsTest : public ClassesTest {
protected:
    // The value of one item: an int, a double ("1.5"), "u" undefined, "_"
    // a hole, "null", anything else a string ('quoted' or bare).
    Atom value(const std::string& s) {
        if (s == "u") return undefinedAtom;
        if (s == "null") return nullObjectAtom;
        if (s.size() > 1 && s.front() == '\'') return strAtom(s.substr(1, s.size() - 2).c_str());
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        if (!s.empty() && *end == 0) return core->doubleToAtom(d);
        return strAtom(s.c_str());
    }
    ArrayObject* array(const std::vector<std::string>& items, int slot = 0) {
        ArrayObject* a = newArray();
        held.scratch[slot] = a;
        for (uint32_t i = 0; i < items.size(); i++)
            if (items[i] != "_") a->setPropertyByIndex(i, value(items[i]));
        a->setLength(uint32_t(items.size()));
        return a;
    }
    ArrayObject* atomsArray(const std::vector<Atom>& items, int slot) {
        ArrayObject* a = newArray();
        held.scratch[slot] = a;
        for (uint32_t i = 0; i < items.size(); i++) a->setPropertyByIndex(i, items[i]);
        return a;
    }
    // Elements joined by commas: holes "_", undefined "u", strings bare.
    std::string show(Atom o) {
        if (!atomIsObject(o)) return atomIsIntptr(o) ? std::to_string(atomGetInt(o)) : "?";
        ScriptObject* a = QvmCore::atomToScriptObject(o);
        std::string out;
        for (uint32_t i = 0, n = a->getLength(); i < n; i++) {
            if (i) out += ",";
            if (!a->hasPropertyByIndex(i)) {
                out += "_";
                continue;
            }
            const Atom v = a->getPropertyByIndex(i);
            out += atomIsUndefined(v) ? "u" : text(core->atomToString(v));
        }
        return out;
    }
    // A function comparing by a - b as Numbers (its result through f when
    // given).
    FunctionObject* comparator(std::function<Atom(double, double)> f = nullptr) {
        give(method(kPlain), [this, f](int32_t, Atom* argv) {
            const double a = core->atomToNumber(argv[1]);
            const double b = core->atomToNumber(argv[2]);
            return f ? f(a, b) : core->doubleToAtom(a - b);
        });
        FunctionObject* fn = plainFunction(kPlain);
        held.scratch[7] = fn;
        return fn;
    }
    Atom sort(ArrayObject* a, const std::vector<Atom>& args) {
        return arrayClass()->genericSort(a->atom(), atomsArray(args, 6));
    }
    Atom sortWith(ArrayObject* a, int32_t options) {
        return sort(a, std::vector<Atom>{core->intToAtom(options)});
    }
};

} // namespace qvmplus::classes_test
