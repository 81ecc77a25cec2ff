// Verification throughput over the compiler's corpus: every method body of
// each corpus group (read once, after the corpus's core library), verified
// both passes per iteration. Reports methods and bytes of code per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "tools/qbcfile/BlockReader.h"
#include "tools/qbcfile/BlockWriter.h"
#include "tools/qlc/front/DiagnosticEngine.h"
#include "tools/qlc/front/Parser.h"
#include "tools/qlc/front/SourceManager.h"
#include "tools/qlc/gen/Compiler.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/bytecode/tests/VerifyAll.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> compile(const std::vector<std::string>& paths,
                             const std::vector<std::vector<uint8_t>>& imports) {
    qlc::SourceManager sources;
    qlc::DiagnosticEngine diags(sources);
    qlc::Compiler compiler(sources, diags);
    for (const auto& bytes : imports) compiler.addImport(qbc::BlockReader::read(bytes));
    std::vector<qlc::ParsedFile> parsed;
    for (const std::string& p : paths)
        parsed.push_back(qlc::parseFile(sources, sources.addFile(p, readFile(p)), diags));
    if (diags.hasErrors()) return {};
    auto block = compiler.compile(parsed);
    return block ? qbc::BlockWriter::write(*block) : std::vector<uint8_t>{};
}

struct Group {
    qvmplus::testing::TestVm vm;
    qvmplus::testing::ReaderCore& core = vm.core();
    qvmplus::Domain* builtinDomain = qvmplus::Domain::create(&core);
    qvmplus::Domain* domain = qvmplus::Domain::create(&core, builtinDomain);
    qvmplus::testing::CompiledBlocks blocks;
    qvmplus::PoolObject* pool = nullptr;

    // A compiled block's bytes and their block model.
    struct Compiled {
        std::optional<qbc::Block> block;
        std::vector<uint8_t> bytes;
    };
    qvmplus::PoolObject* read(qvmplus::Domain* d, const std::vector<uint8_t>& b) {
        return blocks.read(core, d, Compiled{qbc::BlockReader::read(b), b});
    }
};

void BM_VerifyCorpus(benchmark::State& state) {
    benchsupport::benchHeap(4096);
    const std::string corpus = QLC_CORPUS_DIR "/valid/";
    const std::vector<uint8_t> builtin =
        compile({corpus + "Builtin.ql", VERIFIER_SUPPORT_DIR "/CoreTypes.ql"}, {});
    const std::vector<uint8_t> stubs = compile({QLC_SUPPORT_DIR "/Stubs.ql"}, {});
    const std::vector<std::vector<std::string>> groups = {{"Xml.ql"},
                                                          {"Expressions.ql"},
                                                          {"Statements.ql"},
                                                          {"Namespaces.ql", "Asi.ql"},
                                                          {"Namespaces.ql", "Script.ql"},
                                                          {"TweenCore.ql", "SimpleTimeline.ql"}};
    std::vector<std::unique_ptr<Group>> worlds;
    for (const auto& names : groups) {
        std::vector<std::string> paths;
        for (const std::string& n : names) paths.push_back(corpus + n);
        auto g = std::make_unique<Group>();
        g->read(g->builtinDomain, builtin);
        g->read(g->builtinDomain, stubs);
        g->pool = g->read(g->domain, compile(paths, {stubs}));
        worlds.push_back(std::move(g));
    }
    int64_t methods = 0, bytes = 0;
    for (auto _ : state) {
        for (auto& g : worlds) {
            qvmplus::testing::VerifyAllResult r = qvmplus::testing::verifyAll(g->pool, g->vm.gc());
            if (!r.problems.empty()) state.SkipWithError(r.problems.front().c_str());
            methods += r.verified;
            bytes += int64_t(r.codeBytes);
        }
    }
    state.counters["methods/s"] = benchmark::Counter(double(methods), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_VerifyCorpus)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
