// The binary object encoding: writing and reading a graph of 10,000 plain
// objects (each with an integer, a shared string, a Number and a link to a
// neighbour, so reference tables are exercised), in bytes and objects per
// second.
#include <benchmark/benchmark.h>

#include <string>

#include "vm/classes/tests/ObjectCodecTestSupport.h"

namespace {

using namespace qvmplus;

constexpr int32_t kObjects = 10000;

class World : public ObjectCodecFixture {
public:
    void start() {
        SetUp();
        graph = newArray({});
        kept_ = std::make_unique<HXgc::GC::AutoRCRootSegment>(gc, &graph, uint32_t(sizeof graph));
        ScriptObject* previous = nullptr;
        for (int32_t i = 0; i < kObjects; ++i) {
            const std::string label = "label" + std::to_string(i % 100);
            ScriptObject* o = newObject({{"i", intToAtom(i)},
                                         {"label", core->internFromLatin1(label.c_str(), -1)->atom()},
                                         {"weight", core->doubleToAtom(i * 0.25 + 0.1)}});
            if (previous)
                toplevel()->setPublicProperty(o->selfAtom(), core->internFromLatin1("next", -1),
                                              previous->selfAtom());
            graph->setPropertyByIndex(uint32_t(i), o->selfAtom());
            previous = o;
        }
        bytes = encode(graph->selfAtom());
    }
    void TestBody() override {}
    using ObjectCodecFixture::decode;
    using ObjectCodecFixture::encode;
    using Bytes = ObjectCodecFixture::Bytes;

    ArrayObject* graph = nullptr;
    Bytes bytes;

private:
    std::unique_ptr<HXgc::GC::AutoRCRootSegment> kept_;
};

World& world() {
    static World* w = [] {
        auto* made = new World;
        made->start();
        return made;
    }();
    return *w;
}

void BM_ObjectCodecEncode(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.encode(w.graph->selfAtom()).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ObjectCodecEncode)->Unit(benchmark::kMillisecond);

void BM_ObjectCodecDecode(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.decode(w.bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ObjectCodecDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
