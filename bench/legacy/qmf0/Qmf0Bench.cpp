// The legacy object encoding beside the VM's binary object encoding, in
// one run on one collector: the same graph of 10,000 objects (an array of
// 5,000 plain objects, each with a label from 100 shared texts, a number, a
// link to its neighbour and an array of four integers) written and read
// back by each. Bytes and objects per second; the legacy codec is meant to
// stay within 1.5 times the VM's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "bench/legacy/LegacyBenchPlayer.h"
#include "gc/GCRoot.h"
#include "gc/RCObject.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptObject.h"
#include "vm/boot/BuiltinCore.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ObjectEncodingTypes.h"
#include "vm/classes/QvmStreamWrappers.h"
#include "vm/core/HostStackGuard.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kHolders = 5000; // each with its array: 10,000 objects

class BenchCore : public qvmplus::QvmCore {
public:
    explicit BenchCore(HXgc::GC* gc) : QvmCore(gc, 0), stackGuard_(this) { stackGuard_.bind(); }
    qvmplus::Toplevel* createToplevel(qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(this, env);
    }
    int32_t apiVersion() override { return 0; }
    void interrupt(qvmplus::Toplevel*, int32_t) override {}
    void stackOverflow(qvmplus::Toplevel* toplevel) override { stackGuard_.overflow(toplevel); }
    void onCatch(int32_t kind, uintptr_t at) override { stackGuard_.afterCatch(kind, at); }

private:
    qvmplus::HostStackGuard stackGuard_;
};

using BenchPlayer = benchsupport::LegacyBenchPlayer;

struct World {
    World() {
        HXgc::GC* gc = benchsupport::benchCollector(16384);
        core = new BenchCore(gc);
        legacy = new BenchPlayer(gc);
        root = new HXgc::GCRoot(gc, &held, sizeof held);
        held.toplevel = qvmplus::BuiltinCore::start(core);
        types = qvmplus::ObjectEncodingTypes::of(held.toplevel);
        // Both graphs' top arrays are counted objects that only this heap
        // record refers to: the root keeps them marked, but a reap of the
        // zero-count table (which the next allocations may start) pins
        // only what stacks and counted slots refer to, so each takes a count.
        held.graph = makeGraph();
        HXgc::RCObject::incrementRef(held.graph);
        held.legacyGraph = makeLegacyGraph();
        player::ScriptAtom::retain(player::ScriptAtom::fromObjectPointer(held.legacyGraph));
        graphBytes = encode(held.graph->atom());
        legacyBytes = write();
    }

    qvmplus::ScriptObject* makeGraph() {
        using namespace qvmplus;
        Toplevel* t = held.toplevel;
        auto* arrays = static_cast<ArrayClass*>(t->arrayClass());
        ArrayObject* all = arrays->newArray(kHolders);
        String* label = core->internStaticLatin1("label");
        String* weight = core->internStaticLatin1("weight");
        String* next = core->internStaticLatin1("next");
        String* ints = core->internStaticLatin1("ints");
        Atom previous = nullObjectAtom;
        for (uint32_t i = 0; i < kHolders; i++) {
            ScriptObject* o = t->objectClass()->constructNoArgs();
            const Atom a = o->atom();
            const std::string text = "label" + std::to_string(i % 100);
            t->setPublicProperty(a, label, core->internFromLatin1(text.c_str(), -1)->atom());
            t->setPublicProperty(a, weight, core->doubleToAtom(i * 0.25 + 0.1));
            t->setPublicProperty(a, next, previous);
            ArrayObject* v = arrays->newArray(4);
            for (int32_t k = 0; k < 4; k++) v->setPropertyByIndex(uint32_t(k), intToAtom(int32_t(i) * 4 + k));
            t->setPublicProperty(a, ints, v->atom());
            all->setPropertyByIndex(i, a);
            previous = a;
        }
        return all;
    }

    player::ScriptObject* makeLegacyGraph() {
        using player::ScriptAtom;
        HXgc::GC* gc = legacy->collector();
        player::ScriptObject* all = legacy->createArray(kHolders);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(all));
        const ScriptAtom label = legacy->nameToAtom("label");
        const ScriptAtom weight = legacy->nameToAtom("weight");
        const ScriptAtom next = legacy->nameToAtom("next");
        const ScriptAtom ints = legacy->nameToAtom("ints");
        ScriptAtom previous = ScriptAtom::null();
        for (uint32_t i = 0; i < kHolders; i++) {
            player::ScriptObject* o = legacy->createScriptObject(4);
            all->appendElement(ScriptAtom::fromObjectPointer(o));
            const std::string text = "label" + std::to_string(i % 100);
            o->setVariable(label, ScriptAtom::fromCString(text.c_str(), legacy, 10));
            o->setVariable(weight, ScriptAtom::fromNumber(i * 0.25 + 0.1, gc));
            o->setVariable(next, previous);
            player::ScriptObject* v = legacy->createArray(4);
            o->setVariable(ints, ScriptAtom::fromObjectPointer(v));
            for (int32_t k = 0; k < 4; k++) v->appendElement(ScriptAtom::fromInt(int32_t(i) * 4 + k, gc));
            previous = ScriptAtom::fromObjectPointer(o);
        }
        ScriptAtom::release(ScriptAtom::fromObjectPointer(all));
        return all;
    }

    Bytes encode(qvmplus::Atom value) {
        qvmplus::ByteArray sink(held.toplevel);
        qvmplus::QvmOutputWrapper out(held.toplevel, &sink, types);
        out.writeAtom(value);
        return Bytes(sink.bytes(), sink.bytes() + sink.getLength());
    }
    qvmplus::Atom decode(const Bytes& bytes) {
        qvmplus::ByteArray source(held.toplevel);
        source.write(bytes.data(), uint32_t(bytes.size()));
        source.setPosition(0);
        qvmplus::QvmInputWrapper in(held.toplevel, &source, types);
        return in.readAtom();
    }
    Bytes write() {
        player::Qmf0Stream writer(legacy, 1);
        player::ScriptAtom value = player::ScriptAtom::fromObjectPointer(held.legacyGraph);
        writer.writeValue(&value, true);
        return Bytes(writer.data(), writer.data() + writer.size());
    }
    bool read(const Bytes& bytes) {
        player::Qmf0Stream reader(bytes.data(), int32_t(bytes.size()), legacy, 0);
        player::RCScriptAtom value;
        return reader.readValue(value.slot(), true) && value.get().isObject();
    }

    BenchCore* core;
    BenchPlayer* legacy;
    HXgc::GCRoot* root;
    struct Held {
        qvmplus::Toplevel* toplevel = nullptr;
        qvmplus::ScriptObject* graph = nullptr;
        player::ScriptObject* legacyGraph = nullptr;
    } held;
    qvmplus::ObjectEncodingTypes types;
    Bytes graphBytes;
    Bytes legacyBytes;
};

World& world() {
    static World* w = new World;
    return *w;
}

void BM_Qmf0GraphWrite(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.write().size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.legacyBytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kHolders * 2);
}
BENCHMARK(BM_Qmf0GraphWrite)->Unit(benchmark::kMillisecond);

void BM_Qmf3GraphWrite(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.encode(w.held.graph->atom()).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.graphBytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kHolders * 2);
}
BENCHMARK(BM_Qmf3GraphWrite)->Unit(benchmark::kMillisecond);

void BM_Qmf0GraphRead(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.read(w.legacyBytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.legacyBytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kHolders * 2);
}
BENCHMARK(BM_Qmf0GraphRead)->Unit(benchmark::kMillisecond);

void BM_Qmf3GraphRead(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.decode(w.graphBytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.graphBytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kHolders * 2);
}
BENCHMARK(BM_Qmf3GraphRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
