// Reads values, one a line, and writes the sum (the + operator) of every
// ordered pair (i, j): "d <number bits>" for a number, "s <units>" for a
// String; differential/add.mjs checks them against the engine's own.
//
// Values: the lines of oracle::readAtom (objects refer to earlier values).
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
            // on them (see atom_oracle.cpp).
            std::vector<Atom> values(lines.size(), 0);
            HXgc::GC::AutoRCRootSegment root(gc, values.data(), uint32_t(values.size() * sizeof(Atom)));
            auto types = std::make_unique<TestTypes>(core);
            VTable* objectVTable =
                types->vtable(types->type("Object", sizeof(WireObject), false, BUILTIN_object));
            for (size_t i = 0; i < lines.size(); ++i)
                values[i] = readAtom(core, lines[i], values, objectVTable);
            std::string out;
            for (Atom a : values)
                for (Atom b : values) {
                    const Atom sum = core->addAtoms(a, b);
                    if (atomIsString(sum))
                        out += "s " + unitsOf(static_cast<String*>(atomPtr(sum)));
                    else if (atomIsNumber(sum))
                        out += "d " + bitsOf(core->atomToNumber(sum));
                    else
                        out += "? " + std::to_string(sum);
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
