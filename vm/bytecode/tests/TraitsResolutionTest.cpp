// Resolution of types beyond the layout: override signatures, types of
// bindings, initial values, the counted-slot map with the clearing and
// tracing of instances, names, lookups by name alone, and the bindings and
// metadata held weakly behind the core's caches.
#include <gtest/gtest.h>

#include <functional>

#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "gc/Telemetry.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QCache.h"

namespace qvmplus {
namespace {

using testing::LoadedLibrary;
using testing::nameOf;
using testing::text;

using testing::errorOf;
using Block = testing::TestBlock;

// The given methods and classes, and a script defining the named classes.
std::string blockSource(const std::string& body, const std::vector<std::string>& defs) {
    return body + testing::scriptDefining(defs);
}

std::string method(const std::string& label, const std::string& signature, bool body = true) {
    return ".method @" + label + "\n  name \"" + label + "\"\n" + signature +
           (body ? "  .body\n    returnvoid\n" : "") + ".end\n";
}

TEST(TraitsResolution, OverrideSignaturesMustMatch) {
    struct Case {
        const char* what;
        const char* overriding; // the signature of B's f
        int error;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"the same signature", "  returns \"int\"\n  param \"int\"\n", 0, nullptr},
        {"another return type", "  returns \"Number\"\n  param \"int\"\n", 1053, "return types dont match\n"},
        {"one parameter fewer", "  returns \"int\"\n", 1053, "param count mismatch\n"},
        {"an optional parameter", "  returns \"int\"\n  param \"int\" \"a\" = int 1\n", 1053,
         "param count mismatch\n"},
        {"another parameter type", "  returns \"int\"\n  param \"Number\"\n", 1053, "param 1 incompatible\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedLibrary lib;
        Block blk(lib, blockSource(
                           method("f0", "  returns \"int\"\n  param \"int\"\n") + method("f1", c.overriding) +
                               ".class @A \"A\"\n  extends \"Object\"\n  method \"f\" @f0\n.end\n"
                               ".class @B \"B\"\n  extends \"A\"\n  method \"f\" override @f1\n.end\n",
                           {"A", "B"}));
        ReaderToplevel top;
        Traits* b = blk.type("B");
        try {
            b->resolveWithSupertypes(&top);
            EXPECT_EQ(c.error, 0);
            EXPECT_TRUE(b->isResolved());
        } catch (const VerifyError& e) {
            EXPECT_EQ(e.id(), c.error);
            // The error names the overriding method, then its class.
            EXPECT_EQ(e.args(), (std::vector<std::string>{"f1()", "B"}));
            EXPECT_FALSE(b->isResolved()) << "a type that fails stays unresolved";
            ASSERT_NE(c.diagnostic, nullptr);
            EXPECT_NE(lib.console().find(c.diagnostic), std::string::npos) << lib.console();
            EXPECT_NE(lib.console().find("   virt "), std::string::npos);
        }
    }
}

TEST(TraitsResolution, InterfaceMethodsNeedTheirSignature) {
    auto source = [](bool same) {
        return blockSource(
            method("i0", "  returns \"int\"\n", false) + method("i1", "", false) +
                method("c0", same ? "  returns \"int\"\n" : "  returns \"Number\"\n") +
                ".class @I \"I\"\n  flags interface\n  iinit @i1\n  method \"g\" @i0\n.end\n"
                ".class @C \"C\"\n  extends \"Object\"\n  implements \"I\"\n  method \"g\" @c0\n.end\n",
            {"I", "C"});
    };
    for (bool same : {true, false}) {
        LoadedLibrary lib;
        Block blk(lib, source(same));
        ReaderToplevel top;
        EXPECT_EQ(errorOf([&] { blk.type("C")->resolveWithSupertypes(&top); }), same ? 0 : 1053) << same;
    }
    // The error names the interface method that the class does not satisfy.
    {
        LoadedLibrary named;
        Block differing(named, source(false));
        ReaderToplevel top;
        try {
            differing.type("C")->resolveWithSupertypes(&top);
            ADD_FAILURE() << "no error";
        } catch (const VerifyError& e) {
            EXPECT_EQ(e.args(), (std::vector<std::string>{"g", "C"}));
        }
    }
    // Without a toplevel the type is resolved all the same; verify-only mode
    // says so on the console.
    LoadedLibrary lib;
    lib.core.settings.verifyOnly = 1;
    Block blk(lib, source(false));
    blk.type("C")->resolveWithSupertypes(nullptr);
    EXPECT_TRUE(blk.type("C")->isResolved());
    EXPECT_NE(lib.console().find("return types dont match\n"), std::string::npos);
    EXPECT_NE(lib.console().find("ILLEGAL OVERRIDE\n"), std::string::npos);
}

TEST(TraitsResolution, TypeOfBindingAndLookupByName) {
    LoadedLibrary lib;
    Block blk(lib,
              blockSource(method("g", "  returns \"Number\"\n") + method("s", "  param \"int\"\n") +
                              method("m", "  returns \"int\"\n") +
                              ".class @A \"A\"\n  extends \"Object\"\n  slot \"n\" : \"int\"\n"
                              "  slot qname(package \"p\", \"o\")\n  getter \"x\" @g\n  setter \"x\" @s\n"
                              "  method \"m\" @m\n.end\n",
                          {"A"}));
    Traits* a = blk.type("A");
    a->resolveWithSupertypes(nullptr);
    TraitsBindings* b = a->getBindings();
    Namespace* pub = lib.core.publicNs(10);
    Traits* intType = lib.core.builtin(QvmCore::kTraitsInt);
    EXPECT_EQ(a->typeOfBinding(b->find(nameOf("n"), pub)), intType);
    EXPECT_EQ(a->typeOfBinding(b->find(nameOf("x"), pub)), lib.core.builtin(QvmCore::kTraitsNumber))
        << "a getter-setter pair: the getter's return type";
    EXPECT_EQ(a->typeOfBinding(b->find(nameOf("m"), pub)), nullptr) << "a method";
    EXPECT_EQ(a->typeOfBinding(0), nullptr);
    // By name alone: whatever namespace holds it, the bases searched too.
    const uint32_t o = b->lookupNameThroughBases(nameOf("o"));
    EXPECT_EQ(o, b->find(nameOf("o"), lib.core.ns("p")));
    EXPECT_EQ(binding::kindOf(o), binding::kVarSlot);
    EXPECT_EQ(b->lookupNameThroughBases(nameOf("missing")), 0u);
}

// Records every slot given an initial value.
struct Recorder : InitVisitor {
    void visitValue(Atom value, uint32_t slot, Traits* type) override { seen.push_back({slot, value, type}); }
    struct Seen {
        uint32_t slot;
        Atom value;
        Traits* type;
    };
    std::vector<Seen> seen;
};

TEST(TraitsResolution, InitialValuesSkipWhatZeroedMemoryHolds) {
    LoadedLibrary lib;
    Block blk(lib, blockSource(".class @A \"A\"\n  extends \"Object\"\n"
                               "  slot \"i0\" : \"int\" = int 0\n"       // 0: skipped
                               "  slot \"i5\" : \"int\" = int 5\n"       // 1
                               "  slot \"n\" : \"Number\"\n"             // 2: NaN
                               "  slot \"nz\" : \"Number\" = double 0\n" // 3: skipped
                               "  slot \"any\"\n"                        // 4: undefined
                               "  slot \"f\" : \"Function\" = null\n"    // 5: skipped
                               "  slot \"b\" = false\n"                  // 6: any holds false
                               ".end\n",
                               {"A"}));
    Traits* a = blk.type("A");
    ReaderToplevel top;
    a->resolveWithSupertypes(&top);
    Recorder r;
    a->visitInitialValues(&r, &top, a->getBindings());
    std::vector<uint32_t> slots;
    for (const auto& s : r.seen) slots.push_back(s.slot);
    EXPECT_EQ(slots, (std::vector<uint32_t>{1, 2, 4, 6}));
    ASSERT_EQ(r.seen.size(), 4u);
    EXPECT_EQ(r.seen[0].value, intToAtom(5));
    EXPECT_EQ(r.seen[1].value, lib.core.nanAtom());
    EXPECT_EQ(r.seen[2].value, undefinedAtom);
    EXPECT_EQ(r.seen[2].type, nullptr);
    // The class has an initializer of its own: none is made.
    EXPECT_FALSE(a->init->isSynthesized());

    // An illegal value raises 1102 with the toplevel.
    Block bad(lib,
              blockSource(".class @B \"B\"\n  extends \"Object\"\n  slot \"i\" : \"int\" = \"text\"\n.end\n",
                          {"B"}));
    EXPECT_EQ(errorOf([&] { bad.type("B")->resolveWithSupertypes(&top); }), 1102);
}

TEST(TraitsResolution, ActivationWithInitialValuesGetsASynthesizedInitializer) {
    LoadedLibrary lib;
    Block blk(lib, blockSource(".method @f\n  flags need_activation\n  .body\n"
                               "  .trait slot \"v\" id 1 : \"int\" = int 7\n    returnvoid\n.end\n"
                               ".method @g\n  flags need_activation\n  .body\n"
                               "  .trait slot \"w\" id 1 : \"int\"\n    returnvoid\n.end\n",
                               {}));
    Traits* withValue = blk.pool->methods[0]->activationTraits();
    Traits* plain = blk.pool->methods[1]->activationTraits();
    ASSERT_NE(withValue, nullptr);
    ASSERT_NE(plain, nullptr);
    withValue->resolveWithSupertypes(nullptr);
    plain->resolveWithSupertypes(nullptr);
    ASSERT_NE(withValue->init, nullptr);
    EXPECT_TRUE(withValue->init->isSynthesized());
    EXPECT_EQ(withValue->init->declaringTraits(), withValue);
    const uint8_t* body = withValue->init->body();
    EXPECT_EQ(std::vector<uint8_t>(body, body + 8), (std::vector<uint8_t>{2, 1, 1, 1, 1, 0x47, 0, 0}));
    EXPECT_EQ(plain->init, nullptr) << "nothing to initialize";
}

// A managed instance of a resolved type, traced through its type's
// counted-slot map and cleared by it.
class Instance : public HXgc::GCFinalizedObject {
public:
    static Instance* create(HXgc::GC* gc, Traits* t) {
        void* memory = gc->allocate(t->totalSize, HXgc::GC::kZero | HXgc::GC::kContainsPointers |
                                                      HXgc::GC::kFinalize | HXgc::GC::kExact);
        return new (memory) Instance(t);
    }
    bool gcTrace(HXgc::GC* gc, size_t) override {
        if (type) type->traceSlotArea(gc, this);
        return false;
    }
    template <class T>
    T& at(uint32_t offset) {
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(this) + offset);
    }
    // Stands where a script object keeps its count word.
    uint64_t header = 0;
    Traits* type;

private:
    explicit Instance(Traits* t) : type(t) {}
};

TEST(TraitsResolution, CountedSlotsAreTracedAndClearedByTheSlotMap) {
    LoadedLibrary lib;
    Block blk(lib, blockSource(".class @A \"A\"\n  extends \"Object\"\n  flags sealed\n"
                               "  slot \"n\" : \"int\"\n  slot \"s\" : \"String\"\n  slot \"a\"\n"
                               "  slot \"d\" : \"Number\"\n.end\n",
                               {"A"}));
    Traits* a = blk.type("A");
    a->resolveWithSupertypes(nullptr);
    ASSERT_TRUE(a->hasCountedSlots());
    EXPECT_TRUE(a->countedSlotBitsInline());
    TraitsBindings* b = a->getBindings();
    Namespace* pub = lib.core.publicNs(10);
    auto offsetOf = [&](const char* n) { return b->slots[binding::idOf(b->find(nameOf(n), pub))].offset(); };
    ASSERT_GE(a->totalSize, offsetOf("d") + 8);

    // The instance's own references: a String in the String slot, a
    // boxed number in the atom slot; the int and Number slots hold words
    // that look like pointers but are never followed.
    void* slots[3] = {};
    HXgc::GCRoot root(lib.vm.gc(), slots, sizeof slots);
    [&] {
        Instance* o = Instance::create(lib.vm.gc(), a);
        slots[0] = o;
        String* s = lib.core.stringFromCString("slot text");
        HXgc::RCObject::incrementRef(s);
        o->at<String*>(offsetOf("s")) = s;
        const Atom boxed = lib.core.allocDouble(-1e300); // boxed, not in the word
        o->at<Atom>(offsetOf("a")) = boxed;
        slots[1] = HXgc::GC::weakRefFor(s);
        slots[2] = HXgc::GC::weakRefFor(atomPtr(boxed));
        o->at<int32_t>(offsetOf("n")) = 12345;
    }();
    testing::collectScrubbed(lib.vm.gc());
    auto* o = static_cast<Instance*>(slots[0]);
    auto* sRef = static_cast<HXgc::GCWeakRef*>(slots[1]);
    auto* boxRef = static_cast<HXgc::GCWeakRef*>(slots[2]);
    ASSERT_NE(sRef->referent(), nullptr) << "the String slot is traced";
    ASSERT_NE(boxRef->referent(), nullptr) << "the atom slot is traced";
    auto* s = static_cast<String*>(sRef->referent());
    EXPECT_EQ(s->refCount(), 1u);

    a->clearInstance(o);
    EXPECT_EQ(s->refCount(), 0u) << "the counted reference is released";
    EXPECT_EQ(o->at<String*>(offsetOf("s")), nullptr);
    EXPECT_EQ(o->at<Atom>(offsetOf("a")), 0u);
    EXPECT_EQ(o->at<int32_t>(offsetOf("n")), 0);
    EXPECT_EQ(o->type, nullptr) << "the native part is zeroed too";
}

TEST(TraitsResolution, ALargeSlotAreaKeepsItsMapInAnArray) {
    LoadedLibrary lib;
    std::string cls = ".class @A \"A\"\n  extends \"Object\"\n  flags sealed\n";
    for (int i = 0; i < 40; i++) cls += "  slot \"i" + std::to_string(i) + "\" : \"int\"\n";
    cls += "  slot \"last\"\n.end\n";
    Block blk(lib, blockSource(cls, {"A"}));
    Traits* a = blk.type("A");
    a->resolveWithSupertypes(nullptr);
    EXPECT_FALSE(a->countedSlotBitsInline());
    EXPECT_TRUE(a->hasCountedSlots());
    TraitsBindings* b = a->getBindings();
    const uint32_t last = b->slots[binding::idOf(b->find(nameOf("last"), lib.core.publicNs(10)))].offset();
    const uint32_t word = (last - a->nativeSize()) / 4;
    EXPECT_GE(word, 40u);
    EXPECT_TRUE(a->isCountedSlotWord(word));
    for (uint32_t w = 0; w < 40; w++) EXPECT_FALSE(a->isCountedSlotWord(w)) << w;
    // The array survives a collection (the type traces it).
    testing::collectScrubbed(lib.vm.gc());
    EXPECT_TRUE(a->isCountedSlotWord(word));

    // Value slots only: the one-bit inline map, nothing to trace.
    Block values(lib,
                 blockSource(".class @V \"V\"\n  extends \"Object\"\n  slot \"i\" : \"int\"\n.end\n", {"V"}));
    Traits* v = values.type("V");
    v->resolveWithSupertypes(nullptr);
    EXPECT_TRUE(v->countedSlotBitsInline());
    EXPECT_FALSE(v->hasCountedSlots());
}

std::string written(QvmCore& core, const std::function<void(PrintWriter&)>& f) {
    testing::ConsoleText sink;
    PrintWriter w;
    w.core = &core;
    w.stream = &sink;
    f(w);
    return sink.text;
}

TEST(TraitsResolution, NamesAndDescriptions) {
    LoadedLibrary lib;
    Block blk(lib, blockSource(".class @A qname(package \"pkg\", \"A\")\n  extends \"Object\"\n.end\n"
                               ".class @P qname(private \"x\", \"P\")\n  extends \"Object\"\n.end\n",
                               {}));
    Traits* a = blk.pool->classes[0]->itraits;
    Traits* p = blk.pool->classes[1]->itraits;
    EXPECT_EQ(written(lib.core, [&](PrintWriter& w) { a->printName(w); }), "pkg::A");
    EXPECT_EQ(written(lib.core, [&](PrintWriter& w) { p->printName(w, false); }), "P");
    EXPECT_EQ(written(lib.core, [&](PrintWriter& w) { p->printName(w, true); }), "x::P");
    const std::string d = written(lib.core, [&](PrintWriter& w) { a->printDescription(w); });
    EXPECT_EQ(d.rfind("pkg::A, type:instance,domain:@", 0), 0u) << d;
    EXPECT_EQ(d.size(), std::string("pkg::A, type:instance,domain:@").size() + 2 * sizeof(void*));
    EXPECT_EQ(written(lib.core, [&](PrintWriter& w) { blk.pool->classes[0]->printDescription(w); })
                  .rfind("pkg::A$, type:class,", 0),
              0u);
    Traits* anonymous = blk.pool->scripts.empty() ? nullptr : blk.pool->scripts[0]->init->activationTraits();
    if (!anonymous) anonymous = Traits::make(blk.pool, nullptr, 16, 0, 0, Traits::kInstance);
    EXPECT_EQ(written(lib.core, [&](PrintWriter& w) { anonymous->printName(w); }).rfind("Traits@", 0), 0u);
    // Resolution is traced under the traits category.
    lib.core.settings.verboseFlags = VMSettings::kVerboseTraits;
    a->resolveWithSupertypes(nullptr);
    EXPECT_NE(lib.console().find("Resolved pkg::A, type:instance,domain:@"), std::string::npos)
        << lib.console();
    EXPECT_NE(lib.console().find("Generate TraitsBindings for pkg.A\npkg.A bindings\npkg.A end bindings \n"),
              std::string::npos)
        << lib.console();
}

TEST(TraitsResolution, BindingsAndMetadataAreRebuiltOnceTheCachesLetThemGo) {
    LoadedLibrary lib;
    Block blk(lib, blockSource(".class @A \"A\"\n  extends \"Object\"\n  slot \"x\" : \"int\"\n.end\n"
                               ".class @B \"B\"\n  extends \"Object\"\n  slot \"y\" : \"int\"\n.end\n",
                               {"A", "B"}));
    Traits *a = blk.type("A"), *b = blk.type("B");
    a->resolveWithSupertypes(nullptr);
    b->resolveWithSupertypes(nullptr);
    // The caches hold what the types hold weakly: emptied, they let both go;
    // rebuilt with room for one, B's bindings push A's out.
    lib.core.setCacheSize(1, 1, 1);
    void* slots[3] = {};
    HXgc::GCRoot root(lib.vm.gc(), slots, sizeof slots);
    [&] { slots[2] = HXgc::GC::weakRefFor(a->getBindings()); }();
    testing::collectFromRoots(lib.vm.gc());
    EXPECT_EQ(static_cast<HXgc::GCWeakRef*>(slots[2])->referent(), nullptr)
        << "nothing kept the old bindings";
    [&] {
        slots[0] = HXgc::GC::weakRefFor(a->getBindings());
        a->getMetadata();
        slots[1] = HXgc::GC::weakRefFor(b->getBindings());
    }();
    EXPECT_EQ(lib.core.bindingsCache()->count(), 1u);
    testing::collectFromRoots(lib.vm.gc());
    EXPECT_EQ(static_cast<HXgc::GCWeakRef*>(slots[0])->referent(), nullptr) << "A's bindings were let go";
    EXPECT_NE(static_cast<HXgc::GCWeakRef*>(slots[1])->referent(), nullptr) << "B's are in the cache";
    // A rebuild gives the same answers, with types since A is resolved.
    TraitsBindings* again = a->getBindings();
    EXPECT_TRUE(again->typesValid);
    EXPECT_EQ(again->find(nameOf("x"), lib.core.publicNs(10)), binding::kVarSlot);
    EXPECT_EQ(again->slots[0].type, lib.core.builtin(QvmCore::kTraitsInt));
    EXPECT_NE(a->getMetadata(), nullptr);
}

// Records the metrics reported to the collector's telemetry.
struct MetricSink : HXgc::Telemetry {
    void writeInt(const char* name, int32_t value) override { metrics.emplace_back(name, value); }
    std::vector<std::pair<std::string, int32_t>> metrics;
};

TEST(DomainEnvMemory, RangeChangesAreReportedToAnActiveTelemetrySink) {
    LoadedLibrary lib;
    MetricSink sink;
    lib.vm.gc()->telemetry = &sink;
    DomainEnv* env = DomainEnv::create(&lib.core, lib.builtinDomain, nullptr);
    std::vector<uint8_t> bytes(8192);
    env->setDomainMemoryRange(bytes.data(), 8192);
    EXPECT_TRUE(sink.metrics.empty()) << "an inactive sink gets nothing";
    sink.setEnabled(true);
    env->setDomainMemoryRange(bytes.data(), 8192);
    env->setDomainMemoryRange(bytes.data(), 0x80000000u);
    ASSERT_EQ(sink.metrics.size(), 2u);
    EXPECT_EQ(sink.metrics[0], (std::pair<std::string, int32_t>{".mem.bytearray.retort", 8}));
    EXPECT_EQ(sink.metrics[1].second, 0x7FFFFFFF >> 10);
    lib.vm.gc()->telemetry = nullptr;
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST(TraitsResolution, ANameOverANamespaceSetIsBoundAtItsLowestVersion) {
    // The set's members carry version numbers 3, 1 and 2 (marks); stored in
    // series 0 as 3, 1, 3 and in series 1 as the VM's own version twice and 2. The entry is bound
    // under the first member at the lowest stored version when its URI
    // exists in several versions, else under the first member itself.
    struct Case {
        int32_t series;
        bool versionedUri;
        int32_t boundVersion;
    };
    const Case cases[] = {{0, true, 1}, {1, true, 2}, {0, false, 3}, {1, false, QvmCore::kApiVmInternal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "series " << c.series << " versioned " << c.versionedUri);
        LoadedLibrary lib(HXgc::GCConfig(), c.series);
        static const char* const versioned[] = {"lib", nullptr};
        if (c.versionedUri) lib.core.addVersionedUris(versioned);
        // Natives make the block a builtin one, where trait names may be sets
        // and URIs keep the versions of their marks.
        auto bytes = qasm::Assembler::assemble(blockSource(
            ".method @n\n  flags native\n.end\n"
            ".class @A \"A\"\n  extends \"Object\"\n"
            "  slot multiname(\"x\", [package \"lib\\u{E297}\", package \"lib\\u{E295}\", package "
            "\"lib\\u{E296}\"])\n"
            ".end\n",
            {"A"}));
        AotBlockInfo info;
        testing::NativeBinding native(&info, {0});
        BlockNativeInfo& binding = native.binding;
        Domain* domain = Domain::create(&lib.core, lib.builtinDomain);
        PoolObject* pool = QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(bytes.data(), bytes.size()),
                                                nullptr, domain, &binding, 10);
        ASSERT_TRUE(pool->isBuiltin);
        Traits* a = pool->classes[0]->itraits;
        TraitsBindings* b = a->getBindings();
        ASSERT_EQ(b->table.size(), 1u);
        const TraitsBindings::Entry& e = b->table.begin()->second;
        EXPECT_EQ(e.name, nameOf("x"));
        EXPECT_EQ(e.ns->uri(), nameOf("lib"));
        EXPECT_EQ(e.ns->apiVersion(), c.boundVersion);
        EXPECT_EQ(e.ns, lib.core.internNamespace(nameOf("lib"), Namespace::kPublic, c.boundVersion));
        // Found under any version of the namespace.
        EXPECT_EQ(b->find(nameOf("x"), lib.core.ns("lib", Namespace::kPublic, 3)), binding::kVarSlot);
    }
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST(TraitsResolution, CompiledActivationsGetTheirInitializerFromTheDescriptor) {
    LoadedLibrary lib;
    auto bytes = qasm::Assembler::assemble(blockSource(
        ".method @f\n  flags need_activation\n  .body\n  .trait slot \"v\" id 1\n    returnvoid\n.end\n"
        ".method @g\n  flags need_activation\n  .body\n    returnvoid\n.end\n"
        ".class @A \"A\"\n  extends \"Object\"\n  method \"f\" @f\n  method \"g\" @g\n.end\n",
        {"A"}));
    AotBlockInfo info;
    static const int code = 0; // an address of the executable: the table holds offsets
    const AotMethodCode methods[] = {{&code, nullptr}, {&code, nullptr}}; // f and g are compiled
    info.methodCode = methods;
    const AotActivationInit inits[] = {{7, &code}, {}}; // g's record stays empty
    info.activationInits = inits;
    BlockNativeInfo binding(&info);
    Domain* domain = Domain::create(&lib.core, lib.builtinDomain);
    PoolObject* pool = QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(bytes.data(), bytes.size()),
                                            nullptr, domain, &binding, 10);
    MethodInfo *f = pool->methods[0], *g = pool->methods[1];
    ASSERT_NE(f->activationTraits(), nullptr);
    ASSERT_NE(g->activationTraits(), nullptr);
    pool->classes[0]->itraits->ensureActivationInits();
    MethodInfo* fi = f->activationTraits()->init;
    ASSERT_NE(fi, nullptr);
    EXPECT_EQ(fi->compiledCode(), &code);
    EXPECT_EQ(fi->index(), 7);
    EXPECT_EQ(fi->declaringTraits(), f->activationTraits());
    EXPECT_EQ(g->activationTraits()->init, nullptr);
    // The activation's scope: its type's declaring scopes (none yet), with
    // the activation as the chain's type.
    ScopeTypeChain* chain = f->activationScope;
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(f->activationTraits()->declaringScope.get(), chain);
    EXPECT_EQ(chain->traits(), f->activationTraits());
    EXPECT_EQ(chain->size(), 0);
    EXPECT_EQ(chain->fullSize(), 0);
    ASSERT_NE(g->activationScope, nullptr) << "a method without a compiled initializer still gets its scope";
    // A second call keeps the first initializer and scope.
    pool->classes[0]->itraits->ensureActivationInits();
    EXPECT_EQ(f->activationTraits()->init, fi);
    EXPECT_EQ(f->activationScope.get(), chain);
}

} // namespace
} // namespace qvmplus
