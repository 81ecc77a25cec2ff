// Reading a large QBC block (thousands of classes with slots, methods and
// bodies) with the VM's reader, in MB/s; and decoding all its strings and
// multinames afterwards.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchCore.h"
#include "tools/qasm/Assembler.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

using namespace qvmplus;

namespace {

using benchsupport::BenchCore;

// One collector for the run; a new core per read, so that every read starts
// from empty intern tables as a fresh VM would.
HXgc::GC* collector() {
    return benchsupport::benchCollector(16384);
}

// The slot names s0_N .. s3_N and the class name CN share their last four
// characters. The string hash puts four bits per unit and lets only the
// last few units reach the table index, and the probe steps depend on the
// index alone, so these names meet long probe chains in the intern table
// (about 50 slots per lookup here, against about 8 for the identifiers of
// this source tree): a hard case for interning, kept on purpose.
std::string largeBlockText(int classes) {
    std::string t;
    for (int c = 0; c < classes; c++) {
        std::string n = std::to_string(c);
        for (int m = 0; m < 4; m++)
            t +=
                ".method @m" + n + "_" + std::to_string(m) + "\n  name \"m" + std::to_string(m) +
                "\"\n  param \"int\" \"a\"\n  param \"String\" \"b\"\n  .body\n    getlocal0\n    pushscope\n"
                "    getlocal1\n    getlocal2\n    add\n    pop\n    returnvoid\n.end\n";
        t +=
            ".class @c" + n + " qname(package \"bench.pkg" + std::to_string(c % 50) + "\", \"C" + n + "\")\n";
        for (int s = 0; s < 4; s++)
            t += "  slot \"s" + std::to_string(s) + "_" + n + "\" id " + std::to_string(s + 1) +
                 " : \"int\"\n";
        for (int m = 0; m < 4; m++)
            t += "  method \"m" + std::to_string(m) + "\" disp " + std::to_string(m + 1) + " @m" + n + "_" +
                 std::to_string(m) + "\n";
        t += ".end\n";
    }
    t +=
        ".method @main\n  .body\n    getlocal0\n    pushscope\n    returnvoid\n.end\n.script\n  init @main\n";
    for (int c = 0; c < classes; c++) {
        std::string n = std::to_string(c);
        t += "  class qname(package \"bench.pkg" + std::to_string(c % 50) + "\", \"C" + n + "\") id " +
             std::to_string(c + 1) + " @c" + n + "\n";
    }
    t += ".end\n";
    return t;
}

const std::vector<uint8_t>& largeBlock() {
    static const std::vector<uint8_t> bytes = qasm::Assembler::assemble(largeBlockText(3000));
    return bytes;
}

void BM_ReadLargeBlock(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = largeBlock();
    for (auto _ : state) {
        HXgc::GC* gc = collector();
        BenchCore* core = new BenchCore(gc, QvmCore::kApiVmInternal);
        Domain* domain = Domain::create(core);
        AotBlockInfo info;
        BlockNativeInfo binding(&info);
        auto pool = QbcReader::readBlock(core, ScriptBuffer::inPlace(bytes.data(), bytes.size()), nullptr,
                                         domain, &binding, QvmCore::kApiVmInternal);
        benchmark::DoNotOptimize(pool);
        delete core;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["block_bytes"] = double(bytes.size());
}
BENCHMARK(BM_ReadLargeBlock)->Unit(benchmark::kMillisecond);

void BM_ReadAndDecodeNames(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = largeBlock();
    for (auto _ : state) {
        HXgc::GC* gc = collector();
        BenchCore* core = new BenchCore(gc, QvmCore::kApiVmInternal);
        Domain* domain = Domain::create(core);
        AotBlockInfo info;
        BlockNativeInfo binding(&info);
        auto pool = QbcReader::readBlock(core, ScriptBuffer::inPlace(bytes.data(), bytes.size()), nullptr,
                                         domain, &binding, QvmCore::kApiVmInternal);
        size_t total = 0;
        for (uint32_t i = 0; i < pool->stringCount(); i++) total += size_t(pool->stringAt(i)->length());
        total += pool->precomputedMultinames().count();
        benchmark::DoNotOptimize(total);
        delete core;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadAndDecodeNames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
