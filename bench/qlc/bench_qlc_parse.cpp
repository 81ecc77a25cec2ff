// Parsing throughput of the QL3 front end on a large generated source (MB/s):
// lexing alone, and lexing with parsing into the syntax tree.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/qlc/front/DiagnosticEngine.h"
#include "tools/qlc/front/Lexer.h"
#include "tools/qlc/front/Parser.h"
#include "tools/qlc/front/SourceManager.h"

namespace {

// About `classes` classes of typical library code: fields, accessors,
// methods with loops, conditions, calls, literals and comments.
std::string generate(int classes) {
    std::string s;
    s.reserve(size_t(classes) * 2600);
    s += "package bench.generated {\n    import vantel.events.Event;\n\n";
    for (int i = 0; i < classes; i++) {
        std::string n = std::to_string(i);
        s += "    /** Generated class " + n + ". */\n";
        s += "    public class Node" + n + " extends Base implements IRender {\n";
        s += "        public static const ID: int = " + n + ";\n";
        s += "        private var _x: Number = 0, _y: Number = 0;\n";
        s += "        protected var children: Vector.<Node" + n + "> = new Vector.<Node" + n + ">();\n";
        s += "        public var name: String = \"node" + n + "\\n\";\n\n";
        s += "        public function Node" + n + "(x: Number = 0, y: Number = 0, ...rest) {\n";
        s += "            super(rest);\n            _x = x; _y = y;\n        }\n\n";
        s += "        public function get x(): Number { return _x; }\n";
        s += "        public function set x(v: Number): void { _x = v; invalidate(); }\n\n";
        s += "        override public function render(target: Object, time: Number = 0): Boolean {\n";
        s += "            var total: Number = 0;\n";
        s += "            for (var i: int = 0; i < children.length; i++) {\n";
        s += "                var c: Node" + n + " = children[i];\n";
        s += "                if (c == null || !c.visible) continue; // skip hidden children\n";
        s += "                total += c.x * 0.5 + (c._y - _y) / 2 - (i & 0xFF);\n";
        s += "                target.draw(c, {alpha: 1.0, mode: \"normal\", depth: i});\n";
        s += "            }\n";
        s += "            switch (int(time) % 3) {\n";
        s += "            case 0: trace(\"zero\", total); break;\n";
        s += "            case 1: total = total > 100 ? 100 : total; break;\n";
        s += "            default: dispatchEvent(new Event(\"tick\"));\n";
        s += "            }\n";
        s += "            try {\n                validate(/^node\\d+$/i.test(name));\n";
        s += "            } catch (e: Error) {\n                return false;\n            }\n";
        s += "            return total >= 0 && time < 1e9;\n        }\n    }\n\n";
    }
    s += "}\n";
    return s;
}

const std::string& source() {
    static const std::string s = generate(3000);
    return s;
}

void BM_Lex(benchmark::State& state) {
    qlc::SourceManager sources;
    qlc::FileId id = sources.addFile("generated.ql", source());
    size_t tokens = 0;
    for (auto _ : state) {
        qlc::DiagnosticEngine diags(sources);
        qlc::Lexer lex(sources, id, diags);
        size_t n = 0;
        qlc::TokenKind prev = qlc::TokenKind::Semicolon;
        for (qlc::Token t = lex.next(); !t.is(qlc::TokenKind::EndOfFile); t = lex.next()) {
            // The parser asks for a regular expression where an operand starts.
            if (t.is(qlc::TokenKind::Slash) && prev == qlc::TokenKind::LParen) t = lex.rescanRegExp(t);
            prev = t.kind;
            n++;
        }
        benchmark::DoNotOptimize(n);
        tokens = n;
        if (diags.hasErrors()) state.SkipWithError("lexer errors");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source().size()));
    state.counters["tokens"] = double(tokens);
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
    qlc::SourceManager sources;
    qlc::FileId id = sources.addFile("generated.ql", source());
    for (auto _ : state) {
        qlc::DiagnosticEngine diags(sources);
        qlc::ParsedFile f = qlc::parseFile(sources, id, diags);
        benchmark::DoNotOptimize(f.program);
        if (diags.hasErrors()) state.SkipWithError("parse errors");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source().size()));
    state.counters["MB"] = double(source().size()) / 1e6;
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
