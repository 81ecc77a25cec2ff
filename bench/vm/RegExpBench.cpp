// RegExp: making a RegExp from a literal pattern (the pattern cache's hit
// path, and the compile of a miss for scale), and a global match and a
// global replace over a 1 MB text of words, some with accented letters, run
// here and by Node.js on the same text (BM_Node*, timed inside node; compare
// the per-iteration times).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "bench/BenchCore.h"
#include "vm/classes/RegExpCache.h"
#include "vm/classes/RegExpObject.h"
#include "vm/core/QvmCore.h"
// after the core, whose definition it needs
#include "vm/classes/tests/ClassesWorld.h"

namespace {

using namespace qvmplus;
using namespace qvmplus::classes_test;

// The same patterns in the two syntaxes.
constexpr const char* kMatchPattern = "[a-z\\x{e9}]+ing\\b";
constexpr const char* kNodeMatchPattern = "/[a-z\\u00e9]+ing\\b/g";
constexpr const char* kReplacePattern = "o+";
constexpr const char* kNodeReplacePattern = "/o+/g";

// About 1 MB of words from a fixed list, chosen by a fixed generator.
const std::string& textUtf8() {
    static const std::string text = [] {
        const char* words[] = {"going",   "stone",    "caf\xc3\xa9", "r\xc3\xa9sum\xc3\xa9", "look", "moon",
                               "sing",    "thinking", "bridge",      "na\xc3\xafve",         "door", "a",
                               "context", "running"};
        std::string t;
        uint32_t x = 2463534242u;
        while (t.size() < (1u << 20)) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            t += words[x % (sizeof words / sizeof words[0])];
            t += (x >> 8) % 11 ? ' ' : '\n';
        }
        return t;
    }();
    return text;
}

ClassesWorld& world() {
    static ClassesWorld* w = [] {
        auto* made = new ClassesWorld;
        if (!made->build(benchsupport::benchCore(16384))) std::abort();
        return made;
    }();
    return *w;
}

QvmCore* core() {
    return benchsupport::benchCore(16384);
}

String* text() {
    static String* s = [] {
        String* made = core()->internFromUTF8(textUtf8().data(), int32_t(textUtf8().size()));
        return made;
    }();
    return s;
}

RegExpObject* newRegExp(String* pattern, String* flags) {
    return RegExpObject::create(world().cls(kStringClass)->ivtable(), nullptr, pattern, flags);
}

void BM_RegExpCacheHit(benchmark::State& state) {
    world();
    String* pattern = core()->internStaticLatin1("^\\s*(\\w+)=(\\d+)$");
    String* flags = core()->internStaticLatin1("g");
    newRegExp(pattern, flags);
    for (auto _ : state) benchmark::DoNotOptimize(newRegExp(pattern, flags));
    if (RegExpCache::of(core())->disabled()) state.SkipWithError("the cache switched itself off");
}
BENCHMARK(BM_RegExpCacheHit);

void BM_RegExpCompileMiss(benchmark::State& state) {
    world();
    String* pattern = core()->internStaticLatin1("^\\s*(\\w+)=(\\d+)$");
    String* flags = core()->internStaticLatin1("g");
    for (auto _ : state) {
        RegExpCache::of(core())->clear();
        benchmark::DoNotOptimize(newRegExp(pattern, flags));
    }
}
BENCHMARK(BM_RegExpCompileMiss);

void BM_RegExpMatch1MB(benchmark::State& state) {
    world();
    String* s = text();
    RegExpObject* r = newRegExp(core()->internStaticLatin1(kMatchPattern), core()->internStaticLatin1("g"));
    uint32_t n = 0;
    for (auto _ : state) {
        Atom a = r->match(s);
        n = static_cast<ScriptObject*>(atomPtr(a))->getLength();
    }
    state.counters["matches"] = n;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(textUtf8().size()));
}
BENCHMARK(BM_RegExpMatch1MB)->Unit(benchmark::kMillisecond);

void BM_RegExpReplace1MB(benchmark::State& state) {
    world();
    String* s = text();
    RegExpObject* r = newRegExp(core()->internStaticLatin1(kReplacePattern), core()->internStaticLatin1("g"));
    String* zero = core()->internStaticLatin1("0");
    int32_t length = 0;
    for (auto _ : state) length = r->replace(s, zero)->length();
    state.counters["length"] = length;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(textUtf8().size()));
}
BENCHMARK(BM_RegExpReplace1MB)->Unit(benchmark::kMillisecond);

// Seconds per operation that node measured on the same text (0 without node).
double nodeSeconds(const char* operation) {
    const std::string path = "/tmp/nimbra-regexp-bench-" + std::to_string(getpid()) + ".txt";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(textUtf8().data(), 1, textUtf8().size(), f);
        std::fclose(f);
    } else {
        return 0;
    }
    const bool match = std::string(operation) == "match";
    const std::string script = std::string("const t = require('fs').readFileSync('") + path +
                               "', 'utf8');\n" +
                               "const re = " + (match ? kNodeMatchPattern : kNodeReplacePattern) + ";\n" +
                               "let k = 0;\nconst op = () => { k += " +
                               (match ? "t.match(re).length" : "t.replace(re, '0').length") + "; };\n" +
                               "for (let i = 0; i < 5; i++) op();\nconst n = 20;\n" +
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

void nodeBenchmark(benchmark::State& state, const char* operation) {
    const double seconds = nodeSeconds(operation);
    if (seconds <= 0) {
        state.SkipWithError("node is not available");
        return;
    }
    for (auto _ : state) state.SetIterationTime(seconds);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(textUtf8().size()));
}

void BM_NodeMatch1MB(benchmark::State& state) {
    nodeBenchmark(state, "match");
}
BENCHMARK(BM_NodeMatch1MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NodeReplace1MB(benchmark::State& state) {
    nodeBenchmark(state, "replace");
}
BENCHMARK(BM_NodeReplace1MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
