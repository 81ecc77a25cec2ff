// The natives that take outside data, called as script calls them through a
// core over the real builtin block, with a small stack window and a small
// heap limit, so that unbounded depth and size show as faults: the first
// byte picks JSON.parse, building and printing XML from text, RegExp
// compilation and matching (pattern and subject split at the first zero
// byte), parseFloat and parseInt, or Date.parse and a Date made from the
// text; the rest is the input (the object
// reader has a target of its own, fuzz_object_codec_builtin). Checks:
// no crash, no hang, no abort of the heap; a refusal is a script error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/fuzz/GrowthCollection.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/classes/FunctionObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"

using namespace qvmplus;

namespace {

// What a deep input may use of the stack, and the heap's limit (pages):
// the input is at most 16 KB, so nothing it asks for comes near it.
constexpr size_t kStackWindow = 192 * 1024;
constexpr uint32_t kHeapLimitPages = 16384; // 64 MB

class World : public BootTest {
public:
    void TestBody() override {}
    HXgc::GCHeapConfig heapConfig() override {
        HXgc::GCHeapConfig config = BootTest::heapConfig();
        config.hardLimitPages = kHeapLimitPages;
        return config;
    }
    HXgc::GCConfig collectorConfig() override { return HXgc::GCConfig{}; }

    // Every class the inputs use is made before the small stack window is
    // set: a class's defining script runs on its first use, and a first use
    // at the window's end would fail for want of stack, not for the input.
    void start() {
        SetUp();
        for (int32_t index :
             {Toplevel::kClassJSON, Toplevel::kClassXML, Toplevel::kClassXMLList, Toplevel::kClassQName,
              Toplevel::kClassNamespace, Toplevel::kClassRegExp, Toplevel::kClassDate})
            check(errorOf([&] { builtinClass(index); }) == 0);
        core->stackGuard = HostStackGuard(core, kStackWindow);
    }

    // A method of receiver (the global object for a global function).
    Atom call(Atom receiver, const char* method, int32_t argc, Atom* argv) {
        const Atom f = read(receiver, name(method));
        check(atomIsObject(f) && !atomIsNull(f));
        return static_cast<FunctionObject*>(atomPtr(f))->callNative(receiver, argc, argv);
    }
    // A class of the builtin block by its manifest index.
    Atom builtinClass(int32_t index) {
        ClassClosure* c = toplevel()->builtinClasses()->classAt(uint32_t(index));
        check(c != nullptr);
        return c->atom();
    }
    // argv: the arguments; the receiver slot before them is filled here.
    Atom construct(int32_t classIndex, int32_t argc, const Atom* argv) {
        const Atom c = builtinClass(classIndex);
        check(atomIsObject(c) && !atomIsNull(c));
        Atom all[3] = {c, argc > 0 ? argv[0] : undefinedAtom, argc > 1 ? argv[1] : undefinedAtom};
        return static_cast<ScriptObject*>(atomPtr(c))->construct(argc, all);
    }
    Atom string(const uint8_t* data, size_t size) {
        return core->stringFromUTF8(reinterpret_cast<const char*>(data), int32_t(size))->atom();
    }

    void run(const uint8_t* data, size_t size) {
        if (size == 0) return;
        const uint8_t which = data[0] % 5;
        data++;
        size--;
        const int32_t id = errorOf([&] { runOne(which, data, size); });
        if (id != 0 && getenv("FUZZ_DEBUG")) fprintf(stderr, "error %d\n", id);
        // Any script error is a refusal; the core must stay usable.
        check(errorOf([&] { call(builtinClass(Toplevel::kClassJSON), "stringify", 1, probe()); }) == 0);
        // A full collection of the builtin world costs a hundred inputs:
        // it runs once the heap has grown.
        collection_.step(gc);
    }

private:
    static void check(bool ok) {
        if (!ok) std::abort();
    }
    Atom* probe() {
        probe_[0] = core->intToAtom(1);
        return probe_;
    }

    void runOne(uint8_t which, const uint8_t* data, size_t size) {
        Atom args[2];
        switch (which) {
        case 0:
            args[0] = string(data, size);
            call(builtinClass(Toplevel::kClassJSON), "parse", 1, args);
            break;
        case 1: {
            args[0] = string(data, size);
            // Printed through the conversion to text (a property read of
            // "toXMLString" would be a query of the children so named).
            core->atomToString(construct(Toplevel::kClassXML, 1, args));
            break;
        }
        case 2: {
            size_t split = 0;
            while (split < size && data[split] != 0) split++;
            args[0] = string(data, split);
            args[1] = core->stringFromLatin1("gims", -1)->atom();
            const Atom re = construct(Toplevel::kClassRegExp, 2, args);
            const size_t rest = split < size ? split + 1 : size;
            args[0] = string(data + rest, size - rest);
            call(re, "exec", 1, args);
            break;
        }
        case 3:
            args[0] = string(data, size);
            call(global()->atom(), "parseFloat", 1, args);
            call(global()->atom(), "parseInt", 1, args);
            break;
        default: {
            args[0] = string(data, size);
            call(builtinClass(Toplevel::kClassDate), "parse", 1, args);
            core->atomToString(construct(Toplevel::kClassDate, 1, args));
            break;
        }
        }
    }

    Atom probe_[1] = {};
    nimbra::fuzzing::GrowthCollection collection_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;
    static World* world = [] {
        auto* w = new World;
        w->start();
        return w;
    }();
    world->run(data, size);
    return 0;
}
