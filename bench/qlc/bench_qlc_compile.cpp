// Compile time of the QL3 compiler on a generated 50,000-line source: parsing,
// name resolution and code generation, and writing the block. Reports source
// lines per second.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/qbcfile/BlockWriter.h"
#include "tools/qlc/front/DiagnosticEngine.h"
#include "tools/qlc/front/Parser.h"
#include "tools/qlc/front/SourceManager.h"
#include "tools/qlc/gen/Compiler.h"

namespace {

constexpr int kLines = 50000;

// Classes of typical library code (fields, accessors, loops, conditions,
// calls, closures, switch and try), until the source has kLines lines.
std::string generate() {
    std::string s =
        "package bench.generated {\n"
        "    public interface IRender { function render(target: Object, time: Number = 0): Boolean; }\n"
        "    public class Base { public function Base(...rest) {} public function invalidate(): void {} }\n";
    int n = 3;
    for (int i = 0; n < kLines - 40; i++) {
        std::string c = "Node" + std::to_string(i);
        std::string k = "        ";
        s += "    public class " + c + " extends Base implements IRender {\n";
        s += k + "public static const ID: int = " + std::to_string(i) + ";\n";
        s += k + "private var _x: Number = 0, _y: Number = 0;\n";
        s += k + "protected var children: Vector.<" + c + "> = new Vector.<" + c + ">();\n";
        s += k + "public var name: String = \"node" + std::to_string(i) + "\";\n";
        s += k + "public function " + c + "(x: Number = 0, y: Number = 0, ...rest) {\n";
        s += k + "    super(rest);\n" + k + "    _x = x; _y = y;\n" + k + "}\n";
        s += k + "public function get x(): Number { return _x; }\n";
        s += k + "public function set x(v: Number): void { _x = v; invalidate(); }\n";
        s += k + "public function render(target: Object, time: Number = 0): Boolean {\n";
        s += k + "    var total: Number = 0;\n";
        s += k + "    for (var i: int = 0; i < children.length; i++) {\n";
        s += k + "        var child: " + c + " = children[i];\n";
        s += k + "        if (child == null || !child.name) continue;\n";
        s += k + "        total += child.x * 0.5 + (child._y - _y) / 2 - (i & 0xFF);\n";
        s += k + "        target.draw(child, {alpha: 1.0, mode: \"normal\", depth: i});\n";
        s += k + "    }\n";
        s += k + "    switch (int(time) % 3) {\n";
        s += k + "    case 0: trace(\"zero\", total); break;\n";
        s += k + "    case 1: total = total > 100 ? 100 : total; break;\n";
        s += k + "    default: target.each(function (o: *): void { total += o; });\n";
        s += k + "    }\n";
        s += k + "    try {\n" + k + "        target.validate(/^node\\d+$/i.test(name));\n";
        s += k + "    } catch (e: Error) {\n" + k + "        return false;\n" + k + "    }\n";
        s += k + "    return total >= 0 && time < 1e9;\n" + k + "}\n";
        s += "    }\n";
        n += 32;
    }
    s += "}\n";
    return s;
}

void BM_CompileGenerated(benchmark::State& state) {
    static const std::string source = generate();
    int lines = 0;
    for (char ch : source) lines += ch == '\n';
    size_t bytes = 0;
    for (auto _ : state) {
        qlc::SourceManager sources;
        qlc::DiagnosticEngine diags(sources);
        qlc::FileId id = sources.addFile("generated.ql", source);
        std::vector<qlc::ParsedFile> files;
        files.push_back(qlc::parseFile(sources, id, diags));
        qlc::Compiler compiler(sources, diags);
        std::optional<qbc::Block> block = compiler.compile(files);
        if (!block) {
            state.SkipWithError("the generated source does not compile");
            return;
        }
        std::vector<uint8_t> out = qbc::BlockWriter::write(*block);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines/s"] =
        benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines"] = double(lines);
    state.counters["block_bytes"] = double(bytes);
}
BENCHMARK(BM_CompileGenerated)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
