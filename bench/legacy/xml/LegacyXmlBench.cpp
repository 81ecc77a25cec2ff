// Parsing and printing a document of 1 MB with the legacy XML tree (from its
// UTF-16 source, printed into a UTF-16 buffer) beside libxml2 reading the
// same text from memory and dumping it, in one run. Counters: the nodes of
// the document and the heap allocations (operator new) per node.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "gc/GCRoot.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/XmlNodeRecord.h"

namespace {

std::atomic<uint64_t> gAllocations{0};

class XmlBenchPlayer : public player::LegacyPlayer {
public:
    explicit XmlBenchPlayer(HXgc::GC* gc) : LegacyPlayer(gc) { internCommonNames(); }
    int32_t rootContentVersion() const override { return 10; }
};

// About 1 MB: records with two attributes, a text with entities and an
// empty child each.
const std::string& documentText() {
    static const std::string text = [] {
        std::string out = "<?xml version=\"1.0\"?>\n<catalog>\n";
        for (int i = 0; out.size() < (1u << 20); ++i)
            out += "  <item n=\"" + std::to_string(i) + "\" kind=\"k&amp;" + std::to_string(i % 7) +
                   "\">A text &lt; " + std::to_string(i) + " &amp; more<flag/></item>\n";
        return out + "</catalog>\n";
    }();
    return text;
}

struct LegacySource {
    XmlBenchPlayer player;
    player::StringRep16* source;
    // The element and text nodes of the parsed document.
    int64_t nodes = 0;
    std::unique_ptr<HXgc::GCRoot> root;
    explicit LegacySource(HXgc::GC* gc) : player(gc) {
        const std::string& text = documentText();
        std::u16string units(text.begin(), text.end());
        source = player::StringRep16::create(gc, units.data(), int(units.size()), false);
        root = std::make_unique<HXgc::GCRoot>(gc, &source, uint32_t(sizeof source));
        player::XmlDocumentRecord* document = player::XmlDocumentRecord::create(player, source, nullptr);
        std::vector<player::XmlNodeRecord*> pending{document};
        while (!pending.empty()) {
            player::XmlNodeRecord* node = pending.back();
            pending.pop_back();
            ++nodes;
            for (player::XmlNodeRecord* child : node->children()) pending.push_back(child);
        }
        --nodes; // the document itself
    }
};

LegacySource& legacySource() {
    static LegacySource* made = new LegacySource(benchsupport::benchCollector(16384));
    return *made;
}

void BM_LegacyXmlParse(benchmark::State& state) {
    LegacySource& s = legacySource();
    const uint64_t before = gAllocations.load();
    for (auto _ : state) {
        player::XmlDocumentRecord* document = player::XmlDocumentRecord::create(s.player, s.source, nullptr);
        benchmark::DoNotOptimize(document);
        if (!document || document->status() != 0) state.SkipWithError("the document does not parse");
    }
    state.counters["nodes"] = double(s.nodes);
    state.counters["allocations/node"] =
        double(gAllocations.load() - before) / double(int64_t(state.iterations()) * s.nodes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(documentText().size()));
}

void BM_LegacyXmlPrint(benchmark::State& state) {
    LegacySource& s = legacySource();
    player::XmlDocumentRecord* document = player::XmlDocumentRecord::create(s.player, s.source, nullptr);
    player::XmlDocumentRecord* roots[1] = {document};
    HXgc::GCRoot root(s.player.collector(), roots, sizeof roots);
    std::u16string out;
    document->printDocument(s.player, out); // values decoded once
    const uint64_t before = gAllocations.load();
    for (auto _ : state) {
        out.clear();
        out.reserve(128);
        document->printDocument(s.player, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocations/node"] =
        double(gAllocations.load() - before) / double(int64_t(state.iterations()) * s.nodes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(documentText().size()));
}

void BM_Libxml2ReadMemory(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) {
        xmlDocPtr document = xmlReadMemory(text.data(), int(text.size()), "bench.xml", nullptr, 0);
        if (!document) state.SkipWithError("libxml2 does not parse the document");
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Libxml2DocDumpMemory(benchmark::State& state) {
    const std::string& text = documentText();
    xmlDocPtr document = xmlReadMemory(text.data(), int(text.size()), "bench.xml", nullptr, 0);
    for (auto _ : state) {
        xmlChar* out = nullptr;
        int size = 0;
        xmlDocDumpMemory(document, &out, &size);
        benchmark::DoNotOptimize(out);
        xmlFree(out);
    }
    xmlFreeDoc(document);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_LegacyXmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2ReadMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyXmlPrint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2DocDumpMemory)->Unit(benchmark::kMillisecond);

} // namespace

void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

BENCHMARK_MAIN();
