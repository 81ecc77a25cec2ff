// JSON: parsing and writing (compact and with a gap) one document of about
// 1 MB (an array of records with strings, numbers, Booleans, nulls and
// nested lists), here and by Node.js on the same text (BM_Node*, timed
// inside node; compare the per-iteration times).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "bench/BenchCore.h"
#include "vm/core/QvmCore.h"
// after the core, whose definition it needs
#include "vm/classes/tests/JsonWorld.h"

namespace {

using namespace qvmplus;
using namespace qvmplus::json_test;

const std::string& documentUtf8() {
    static const std::string text = [] {
        const char* names[] = {"alpha", "caf\xc3\xa9", "gamma \\\"quoted\\\"", "delta\\n",
                               "\xe4\xb8\xad\xe6\x96\x87"};
        std::string t = "[";
        uint32_t x = 2463534242u;
        for (int i = 0; t.size() < (1u << 20); i++) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            if (i) t += ",";
            t += "{\"id\":" + std::to_string(i) + ",\"name\":\"" + names[x % 5] +
                 "\",\"score\":" + std::to_string((x % 100000) / 7.0) +
                 ",\"active\":" + ((x & 1) ? "true" : "false") + ",\"tags\":[\"t" + std::to_string(x % 13) +
                 "\",\"u" + std::to_string(x % 7) +
                 "\"],\"parent\":null,\"pos\":{\"x\":" + std::to_string(int(x % 1000) - 500) +
                 ",\"y\":" + std::to_string(x % 77) + "}}";
        }
        return t + "]";
    }();
    return text;
}

JsonWorld& world() {
    static JsonWorld* w = [] {
        auto* made = new JsonWorld;
        if (!made->build(benchsupport::benchCore(16384))) std::abort();
        return made;
    }();
    return *w;
}

QvmCore* core() {
    return benchsupport::benchCore(16384);
}

String* documentString() {
    static String* s = core()->internFromUTF8(documentUtf8().data(), int32_t(documentUtf8().size()));
    return s;
}

void BM_JsonParse1MB(benchmark::State& state) {
    world();
    String* s = documentString();
    uint32_t n = 0;
    for (auto _ : state) n = QvmCore::atomToScriptObject(world().json()->parseCore(s))->getLength();
    state.counters["records"] = n;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(documentUtf8().size()));
}
BENCHMARK(BM_JsonParse1MB)->Unit(benchmark::kMillisecond);

void stringifyBench(benchmark::State& state, const char* gap) {
    world();
    Atom v = world().json()->parseCore(documentString());
    world().held.scratch[0] = QvmCore::atomToScriptObject(v);
    String* g = core()->internStaticLatin1(gap);
    int32_t length = 0;
    for (auto _ : state)
        length = world().json()->stringifySpecializedToString(v, nullptr, nullptr, g)->length();
    world().held.scratch[0] = nullptr;
    state.counters["length"] = length;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(documentUtf8().size()));
}

void BM_JsonStringify1MB(benchmark::State& state) {
    stringifyBench(state, "");
}
BENCHMARK(BM_JsonStringify1MB)->Unit(benchmark::kMillisecond);

void BM_JsonStringifyGap1MB(benchmark::State& state) {
    stringifyBench(state, "  ");
}
BENCHMARK(BM_JsonStringifyGap1MB)->Unit(benchmark::kMillisecond);

// Seconds per operation that node measured on the same document (0 without node).
double nodeSeconds(const std::string& operation) {
    const std::string path = "/tmp/nimbra-json-bench-" + std::to_string(getpid()) + ".json";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(documentUtf8().data(), 1, documentUtf8().size(), f);
        std::fclose(f);
    } else {
        return 0;
    }
    const std::string script = "const t = require('fs').readFileSync('" + path + "', 'utf8');\n" +
                               "const v = JSON.parse(t);\nlet k = 0;\nconst op = () => { k += " + operation +
                               ".length; };\n" + "for (let i = 0; i < 5; i++) op();\nconst n = 20;\n" +
                               "const s = process.hrtime.bigint();\nfor (let i = 0; i < n; i++) op();\n" +
                               "console.log(Number(process.hrtime.bigint() - s) / n / 1e9);\n";
    const std::string scriptPath = path + ".js";
    if (FILE* f = std::fopen(scriptPath.c_str(), "wb")) {
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
    }
    const std::string command = "node " + scriptPath + " 2>/dev/null";
    double seconds = 0;
    if (FILE* p = popen(command.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
        pclose(p);
    }
    std::remove(path.c_str());
    std::remove(scriptPath.c_str());
    return seconds;
}

void nodeBenchmark(benchmark::State& state, const std::string& operation) {
    const double seconds = nodeSeconds(operation);
    if (seconds <= 0) {
        state.SkipWithError("node is not available");
        return;
    }
    for (auto _ : state) state.SetIterationTime(seconds);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(documentUtf8().size()));
}

void BM_NodeJsonParse1MB(benchmark::State& state) {
    nodeBenchmark(state, "JSON.parse(t)");
}
BENCHMARK(BM_NodeJsonParse1MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NodeJsonStringify1MB(benchmark::State& state) {
    nodeBenchmark(state, "JSON.stringify(v)");
}
BENCHMARK(BM_NodeJsonStringify1MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NodeJsonStringifyGap1MB(benchmark::State& state) {
    nodeBenchmark(state, "JSON.stringify(v, null, '  ')");
}
BENCHMARK(BM_NodeJsonStringifyGap1MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
