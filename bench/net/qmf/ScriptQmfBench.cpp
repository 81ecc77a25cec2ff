// The script-value codec of the older object encoding beside the VM's
// binary object encoding, in one run on one core: an array of 10,000 plain
// objects of five properties (a label from 100 shared texts, a number, an
// integer, a flag and a link to the previous object) written and read back
// by each. Objects per second; the older encoding is meant to stay within
// 1.5 times the VM's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "gc/GCRoot.h"
#include "gc/RCObject.h"
#include "player/core/ScriptQmf0Codec.h"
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
constexpr uint32_t kObjects = 10000;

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

struct World {
    World() {
        HXgc::GC* gc = benchsupport::benchCollector(16384);
        core = new BenchCore(gc);
        root = new HXgc::GCRoot(gc, &held, sizeof held);
        held.toplevel = qvmplus::BuiltinCore::start(core);
        types = qvmplus::ObjectEncodingTypes::of(held.toplevel);
        held.graph = makeGraph();
        HXgc::RCObject::incrementRef(held.graph);
        older = write(held.graph->atom());
        newer = encode(held.graph->atom());
    }

    qvmplus::ScriptObject* makeGraph() {
        using namespace qvmplus;
        Toplevel* t = held.toplevel;
        auto* arrays = static_cast<ArrayClass*>(t->arrayClass());
        ArrayObject* all = arrays->newArray(kObjects);
        String* label = core->internStaticLatin1("label");
        String* weight = core->internStaticLatin1("weight");
        String* count = core->internStaticLatin1("count");
        String* flag = core->internStaticLatin1("flag");
        String* previous = core->internStaticLatin1("previous");
        Atom last = nullObjectAtom;
        for (uint32_t i = 0; i < kObjects; i++) {
            ScriptObject* o = t->objectClass()->constructNoArgs();
            const Atom a = o->atom();
            const std::string text = "label" + std::to_string(i % 100);
            t->setPublicProperty(a, label, core->internFromLatin1(text.c_str(), -1)->atom());
            t->setPublicProperty(a, weight, core->doubleToAtom(i * 0.25 + 0.1));
            t->setPublicProperty(a, count, intToAtom(int32_t(i)));
            t->setPublicProperty(a, flag, (i & 1) ? trueAtom : falseAtom);
            t->setPublicProperty(a, previous, last);
            all->setPropertyByIndex(i, a);
            last = a;
        }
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
    Bytes write(qvmplus::Atom value) {
        qvmplus::ByteArray sink(held.toplevel);
        player::ScriptQmf0Output out(held.toplevel, &sink, true);
        out.writeQmf0(value);
        return Bytes(sink.bytes(), sink.bytes() + sink.getLength());
    }
    qvmplus::Atom read(const Bytes& bytes) {
        qvmplus::ByteArray source(held.toplevel);
        source.write(bytes.data(), uint32_t(bytes.size()));
        source.setPosition(0);
        player::ScriptQmf0Input in(held.toplevel, &source);
        return in.readQmf0();
    }

    BenchCore* core;
    HXgc::GCRoot* root;
    struct Held {
        qvmplus::Toplevel* toplevel = nullptr;
        qvmplus::ScriptObject* graph = nullptr;
    } held;
    qvmplus::ObjectEncodingTypes types;
    Bytes older;
    Bytes newer;
};

World& world() {
    static World* w = new World;
    return *w;
}

void BM_Qmf0ObjectsWrite(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.write(w.held.graph->atom()).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.older.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_Qmf0ObjectsWrite)->Unit(benchmark::kMillisecond);

void BM_Qmf3ObjectsWrite(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.encode(w.held.graph->atom()).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.newer.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_Qmf3ObjectsWrite)->Unit(benchmark::kMillisecond);

void BM_Qmf0ObjectsRead(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.read(w.older));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.older.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_Qmf0ObjectsRead)->Unit(benchmark::kMillisecond);

void BM_Qmf3ObjectsRead(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.decode(w.newer));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.newer.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_Qmf3ObjectsRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
