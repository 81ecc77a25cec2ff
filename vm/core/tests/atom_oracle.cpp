// Reads primitive values, one a line, converts each through a VM core and
// writes the results, then compares every pair; differential/atoms.mjs
// checks the output against the engine's own semantics.
//
// Values: the lines of oracle::readAtom (objects refer to earlier values).
// For each value: "<bool> <number bits> <int32> <string units> <typeof>",
// NaN bits written as the canonical 7ff8000000000000. Then, after a line
// "pairs", for every ordered pair (i, j): "<strict equals> <less than>
// <equals>" with t, f and u (undefined) as letters.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEnterFrame.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/tests/ObjectTestSupport.h"
#include "vm/core/tests/OracleWire.h"

using namespace qvmplus;
using namespace qvmplus::oracle;

namespace {

class OracleCore : public QvmCore {
public:
    explicit OracleCore(HXgc::GC* gc) : QvmCore(gc, 0) {}
    Toplevel* createToplevel(QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel*) override {}
};

char letter(Atom a) {
    return a == trueAtom ? 't' : a == falseAtom ? 'f' : 'u';
}

} // namespace

int main() {
    HXgc::GCHeap::init(HXgc::GCHeapConfig());
    int status = 0;
    {
        HXgc::HeapEnterFrame frame;
        auto* gc = new HXgc::GC(HXgc::GCHeap::instance());
        {
            HXgc::GCAutoEnter enter(gc);
            auto* core = new OracleCore(gc);
            std::vector<std::string> lines;
            std::string line;
            while (std::getline(std::cin, line) && !line.empty()) lines.push_back(line);
            // The values live in a counted-root segment while the core works
            // on them: marking scans it, and so do the zero-count table's
            // reaps, which would otherwise free the uncounted strings.
            std::vector<Atom> values(lines.size(), 0);
            HXgc::GC::AutoRCRootSegment root(gc, values.data(), uint32_t(values.size() * sizeof(Atom)));
            // The objects' plain sealed type.
            auto types = std::make_unique<TestTypes>(core);
            VTable* objectVTable =
                types->vtable(types->type("Object", sizeof(WireObject), false, BUILTIN_object));
            for (size_t i = 0; i < lines.size(); ++i)
                values[i] = readAtom(core, lines[i], values, objectVTable);
            std::string out;
            for (Atom a : values) {
                out += QvmCore::atomToBool(a) ? 't' : 'f';
                out += ' ' + bitsOf(core->atomToNumber(a));
                out += ' ' + std::to_string(core->atomToInt32(a));
                out += ' ' + unitsOf(core->atomToString(a));
                out += ' ';
                const String* type = core->typeOf(a);
                for (int32_t i = 0; i < type->length(); ++i) out += char(type->codeUnitAt(i));
                out += '\n';
            }
            out += "pairs\n";
            for (Atom a : values)
                for (Atom b : values) {
                    out += letter(core->strictEquals(a, b));
                    out += ' ';
                    out += letter(core->lessThan(a, b));
                    out += ' ';
                    out += letter(core->equals(a, b));
                    out += '\n';
                }
            std::fwrite(out.data(), 1, out.size(), stdout);
            types.reset();
            delete core;
        }
        delete gc;
    }
    if (HXgc::GCHeap::destroy() != 0) {
        std::fprintf(stderr, "fixed-size memory left after teardown\n");
        status = 1;
    }
    return status;
}
