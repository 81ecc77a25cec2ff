// Vectors in the binary object encoding, over a core on the builtin block:
// a graph of 10,000 objects (an untyped vector of 5,000 plain objects, each
// with a shared string, a Number, a link to its neighbour and its own
// vector of four ints) and one vector of 100,000 Numbers, written and read
// back; bytes and objects per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "gc/GCRoot.h"
#include "vm/boot/BuiltinCore.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ObjectEncodingTypes.h"
#include "vm/classes/QvmStreamWrappers.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/HostStackGuard.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace {

using namespace qvmplus;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kHolders = 5000; // each with its int vector: 10,000 objects
constexpr uint32_t kNumbers = 100000;

class BenchCore : public QvmCore {
public:
    // The stack window is the constructing thread's, below the caller.
    explicit BenchCore(HXgc::GC* gc) : QvmCore(gc, 0), stackGuard_(this) { stackGuard_.bind(); }
    Toplevel* createToplevel(QbcEnv* env) override { return Toplevel::create(this, env); }
    int32_t apiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel* toplevel) override { stackGuard_.overflow(toplevel); }
    void onCatch(int32_t kind, uintptr_t at) override { stackGuard_.afterCatch(kind, at); }

private:
    HostStackGuard stackGuard_;
};

struct World {
    World() {
        HXgc::GC* gc = benchsupport::benchCollector(16384);
        core = new BenchCore(gc);
        root = new HXgc::GCRoot(gc, &held, sizeof held);
        held.toplevel = BuiltinCore::start(core);
        types = ObjectEncodingTypes::of(toplevel());
        held.graph = makeGraph();
        held.numbers = types.doubleVectorClass->newEmptyVector();
        for (uint32_t i = 0; i < kNumbers; i++)
            held.numbers->setPropertyByIndex(i, core->doubleToAtom(i * 0.5 + 0.1));
        graphBytes = encode(held.graph->atom());
        numberBytes = encode(held.numbers->atom());
    }

    Toplevel* toplevel() const { return held.toplevel; }

    ScriptObject* makeGraph() {
        VectorBaseObject* all = types.vectorClass->classForElementType(nullptr)->newEmptyVector();
        String* label = core->internStaticLatin1("label");
        String* weight = core->internStaticLatin1("weight");
        String* next = core->internStaticLatin1("next");
        String* ints = core->internStaticLatin1("ints");
        Atom previous = nullObjectAtom;
        for (uint32_t i = 0; i < kHolders; i++) {
            ScriptObject* o = toplevel()->objectClass()->constructNoArgs();
            const Atom a = o->atom();
            const std::string text = "label" + std::to_string(i % 100);
            toplevel()->setPublicProperty(a, label, core->internFromLatin1(text.c_str(), -1)->atom());
            toplevel()->setPublicProperty(a, weight, core->doubleToAtom(i * 0.25 + 0.1));
            toplevel()->setPublicProperty(a, next, previous);
            VectorBaseObject* v = types.intVectorClass->newEmptyVector();
            for (int32_t k = 0; k < 4; k++) v->setPropertyByIndex(uint32_t(k), intToAtom(int32_t(i) * 4 + k));
            toplevel()->setPublicProperty(a, ints, v->atom());
            all->setPropertyByIndex(i, a);
            previous = a;
        }
        return all;
    }

    Bytes encode(Atom value) {
        ByteArray sink(toplevel());
        QvmOutputWrapper out(toplevel(), &sink, types);
        out.writeAtom(value);
        return Bytes(sink.bytes(), sink.bytes() + sink.getLength());
    }
    Atom decode(const Bytes& bytes) {
        ByteArray source(toplevel());
        source.write(bytes.data(), uint32_t(bytes.size()));
        source.setPosition(0);
        QvmInputWrapper in(toplevel(), &source, types);
        return in.readAtom();
    }

    BenchCore* core;
    HXgc::GCRoot* root;
    struct Held {
        Toplevel* toplevel = nullptr;
        ScriptObject* graph = nullptr;
        ScriptObject* numbers = nullptr;
    } held;
    ObjectEncodingTypes types;
    Bytes graphBytes;
    Bytes numberBytes;
};

World& world() {
    static World* w = new World;
    return *w;
}

void BM_VectorGraphEncode(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.encode(w.held.graph->atom()).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.graphBytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kHolders * 2);
}
BENCHMARK(BM_VectorGraphEncode)->Unit(benchmark::kMillisecond);

void BM_VectorGraphDecode(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.decode(w.graphBytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.graphBytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kHolders * 2);
}
BENCHMARK(BM_VectorGraphDecode)->Unit(benchmark::kMillisecond);

void BM_NumberVectorEncode(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.encode(w.held.numbers->atom()).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.numberBytes.size()));
}
BENCHMARK(BM_NumberVectorEncode)->Unit(benchmark::kMicrosecond);

void BM_NumberVectorDecode(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.decode(w.numberBytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.numberBytes.size()));
}
BENCHMARK(BM_NumberVectorDecode)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
