// The line protocol between the differential drivers (Node.js scripts under
// differential/) and the oracle programs: doubles travel as the 16 hex
// digits of their bits (one NaN), texts as 4 hex digits per UTF-16 unit,
// with "~" for the empty text. Script values travel as one line each (see
// readAtom).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus::oracle {

inline double fromBits(const std::string& hex) {
    uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline std::string bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if (d != d) bits = 0x7ff8000000000000ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

inline std::u16string decodeUnits(const std::string& hex) {
    std::u16string units;
    if (hex == "~") return units;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4)
        units.push_back(static_cast<char16_t>(std::strtoul(hex.substr(i, 4).c_str(), nullptr, 16)));
    return units;
}

inline std::string unitsOf(const String* s) {
    if (s->length() == 0) return "~";
    std::string out;
    char unit[8];
    for (int32_t i = 0; i < s->length(); ++i) {
        std::snprintf(unit, sizeof unit, "%04x", unsigned(s->codeUnitAt(i)));
        out += unit;
    }
    return out;
}

// A script object whose default value (with either hint) is another value
// of the same request: the driver's object { valueOf() { return v; },
// toString() { return String(v); } }.
class WireObject : public ScriptObject {
public:
    // vtable: of a plain sealed type without slots.
    static WireObject* create(VTable* vtable, QvmCore* core, Atom value) {
        return new (ScriptObject::allocate(vtable, sizeof(WireObject))) WireObject(vtable, core, value);
    }
    Atom toPrimitiveNumberHint() override { return value_; }
    String* toPrimitiveStringHint() override { return core_->atomToString(value_); }
    PrintWriter& describe(PrintWriter& writer) const override { return writer.writeCString("[wire object]"); }

private:
    WireObject(VTable* vtable, QvmCore* core, Atom value)
        : ScriptObject(vtable, nullptr), core_(core), value_(value) {}
    QvmCore* core_;
    Atom value_;
};

// One value line:  u (undefined)  n (null)  b0 / b1  i<decimal> (an int
// through intToAtom)  d<16 hex digits> (a double through doubleToAtom)
// s<units> (a String)  o<index> (a WireObject over the value at that index
// of the earlier lines, which must stay reachable while it is used; its
// type is objectVTable's).
inline Atom readAtom(QvmCore* core, const std::string& line, const std::vector<Atom>& earlier,
                     VTable* objectVTable = nullptr) {
    switch (line.empty() ? '?' : line[0]) {
    case 'u':
        return undefinedAtom;
    case 'n':
        return nullObjectAtom;
    case 'b':
        return booleanAtom(line[1] == '1');
    case 'i':
        return core->intToAtom(int32_t(std::stol(line.substr(1))));
    case 'd':
        return core->doubleToAtom(fromBits(line.substr(1)));
    case 's': {
        const std::u16string units = decodeUnits(line.substr(1));
        return core->stringFromUTF16(units.data(), int32_t(units.size()))->atom();
    }
    case 'o': {
        const size_t index = std::stoul(line.substr(1));
        if (objectVTable && index < earlier.size())
            return WireObject::create(objectVTable, core, earlier[index])->atom();
        break;
    }
    }
    std::fprintf(stderr, "bad value line: %s\n", line.c_str());
    std::exit(2);
}

} // namespace qvmplus::oracle
