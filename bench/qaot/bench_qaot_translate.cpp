// Translation throughput of qaot on a generated block of 400 method bodies
// (loops, joins of differently typed values, arithmetic, comparisons,
// lookupswitch, conversions): reading, verifying and writing C++. Reports
// methods per second, bytes of C++ per second, and the C++ written per
// byte of bytecode.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/qaot/BlockTranslator.h"
#include "tools/qasm/Assembler.h"

namespace {

constexpr int kMethods = 400;

const char* kLibrary = R"(
.class @object "Object"
.end
.class @class "Class"
  extends "Object"
  flags final
.end
.class @function "Function"
  extends "Object"
.end
.class @int "int"
  extends "Object"
  flags final
.end
.class @uint "uint"
  extends "Object"
  flags final
.end
.class @number "Number"
  extends "Object"
  flags final
.end
.class @string "String"
  extends "Object"
  flags final
.end
.class @boolean "Boolean"
  extends "Object"
  flags final
.end
.method @main
  .body
    getlocal0
    pushscope
    returnvoid
.end
.script
  init @main
  class "Object" id 1 @object
  class "Class" id 2 @class
  class "Function" id 3 @function
  class "int" id 4 @int
  class "uint" id 5 @uint
  class "Number" id 6 @number
  class "String" id 7 @string
  class "Boolean" id 8 @boolean
.end
)";

// Each method is the initializer of a script of its own.
std::string generate() {
    std::string s;
    for (int i = 0; i < kMethods; i++) {
        const std::string n = std::to_string(i);
        s += ".method @m" + n + "\n  .body\n";
        s += "    getlocal0\n    pushscope\n";
        s += "    pushbyte 0\n    setlocal1\n    pushbyte 0\n    setlocal2\n    pushstring \"s" + n +
             "\"\n    setlocal3\n    jump test\n";
        s += "  again: label\n";
        s += "    getlocal2\n    getlocal1\n    pushbyte 3\n    multiply\n    add\n    setlocal2\n";
        s += "    getlocal1\n    pushbyte 7\n    bitand\n    lookupswitch d c0 c1 c2\n";
        s += "  c0:\n    getlocal3\n    getlocal1\n    add\n    coerce_s\n    setlocal3\n    jump next\n";
        s += "  c1:\n    getlocal2\n    pushdouble " + std::to_string(i) + ".5\n    divide\n    setlocal2\n";
        s += "    jump next\n";
        s +=
            "  c2:\n    getlocal1\n    getlocal2\n    ifngt next\n    getlocal2\n    negate\n    setlocal2\n";
        s += "  d:\n    jump next\n";
        s += "  next:\n    inclocal_i 1\n";
        s += "  test:\n    getlocal1\n    pushshort 1000\n    iflt again\n";
        s += "    getlocal2\n    convert_i\n    getlocal3\n    typeof\n    pop\n    returnvalue\n.end\n";
        s += ".script\n  init @m" + n + "\n.end\n";
    }
    return s;
}

void BM_TranslateBlock(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> imports{qasm::Assembler::assemble(kLibrary, "library")};
    const std::vector<uint8_t> block = qasm::Assembler::assemble(generate(), "generated");
    size_t cpp = 0, bytecode = 0;
    int methods = 0;
    for (auto _ : state) {
        qvmplus::qaot::Result r = qvmplus::qaot::BlockTranslator::translate(imports, block, "generated", 4);
        if (!r.errors.empty()) {
            state.SkipWithError(r.errors.front().c_str());
            return;
        }
        cpp = 0;
        for (const qvmplus::qaot::Output& f : r.files) cpp += f.text.size();
        bytecode = r.codeBytes;
        methods = r.methods;
        benchmark::DoNotOptimize(r);
    }
    state.counters["methods/s"] =
        benchmark::Counter(double(methods) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["C++ bytes/s"] =
        benchmark::Counter(double(cpp) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["C++ bytes per bytecode byte"] = double(cpp) / double(bytecode);
    state.counters["methods"] = methods;
}
BENCHMARK(BM_TranslateBlock)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
