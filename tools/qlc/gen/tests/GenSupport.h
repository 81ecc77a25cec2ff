// Compiles QL3 sources in memory for the code generator's tests, writes the
// block, reads it back with the checking reader and walks every body with
// the stack-effect walker over the shared opcode table.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/qbcfile/BlockReader.h"
#include "tools/qbcfile/BlockWriter.h"
#include "tools/qbcfile/CodeDecoder.h"
#include "tools/qbcfile/CodeFlow.h"
#include "tools/qlc/front/DiagnosticEngine.h"
#include "tools/qlc/front/Parser.h"
#include "tools/qlc/front/SourceManager.h"
#include "tools/qlc/gen/Compiler.h"

namespace qlc::test {

struct Compiled {
    std::optional<qbc::Block> block; // as read back from the written bytes
    std::vector<uint8_t> bytes;
    std::vector<std::string> errors; // "line:column: message"
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Called with every block that compileSources produces and the blocks it
// was compiled against, when set (a test binary that loads each block in
// the VM sets it). Not called for the blocks that the hook itself compiles.
using BlockHook = std::function<void(const Compiled&, const std::vector<std::vector<uint8_t>>& imports)>;
inline BlockHook& acceptedBlockHook() {
    static BlockHook hook;
    return hook;
}

inline Compiled compileSources(const std::vector<std::pair<std::string, std::string>>& files,
                               const std::vector<std::vector<uint8_t>>& imports = {}) {
    SourceManager sources;
    DiagnosticEngine diags(sources);
    Compiler compiler(sources, diags);
    for (const auto& bytes : imports) compiler.addImport(qbc::BlockReader::read(bytes));
    std::vector<ParsedFile> parsed;
    for (const auto& [name, text] : files)
        parsed.push_back(parseFile(sources, sources.addFile(name, text), diags));
    Compiled out;
    std::optional<qbc::Block> block;
    if (!diags.hasErrors()) block = compiler.compile(parsed);
    for (const Diagnostic& d : diags.diagnostics())
        if (d.severity == Severity::Error)
            out.errors.push_back(std::to_string(d.loc.line) + ":" + std::to_string(d.loc.column) + ": " +
                                 d.message);
    if (block) {
        out.bytes = qbc::BlockWriter::write(*block);
        out.block = qbc::BlockReader::read(out.bytes, qbc::ReadOptions::strictly());
        if (BlockHook hook = acceptedBlockHook()) {
            acceptedBlockHook() = nullptr;
            hook(out, imports);
            acceptedBlockHook() = hook;
        }
    }
    return out;
}

inline Compiled compile(const std::string& text) {
    return compileSources({{"test.ql", text}});
}

#if defined(QLC_CORPUS_DIR) && defined(QLC_SUPPORT_DIR)
// The corpus (QLC_CORPUS_DIR/valid, with the stub library in
// QLC_SUPPORT_DIR, both defined by the test target): the files that go into
// one block, and whether they need the stub library.
inline const std::vector<std::pair<std::vector<std::string>, bool>> kCorpusGroups = {
    {{"Builtin.ql"}, false},
    {{"Xml.ql"}, false},
    {{"Expressions.ql"}, true},
    {{"Statements.ql"}, true},
    {{"Namespaces.ql", "Asi.ql"}, true},
    {{"Namespaces.ql", "Script.ql"}, true},
    {{"TweenCore.ql", "SimpleTimeline.ql"}, true},
};

inline std::string readCorpusFile(const std::string& name) {
    return readFile(std::string(QLC_CORPUS_DIR "/valid/") + name);
}

// The stub library the corpus is compiled against, compiled once.
inline const Compiled& corpusStubs() {
    static const Compiled stubs = compileSources({{"Stubs.ql", readFile(QLC_SUPPORT_DIR "/Stubs.ql")}});
    return stubs;
}

// One group of corpus files (and any extra files) compiled into a block,
// against the stub library when it needs it.
inline Compiled compileCorpusGroup(const std::vector<std::string>& names, bool withStubs,
                                   const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& n : names) files.emplace_back(n, readCorpusFile(n));
    files.insert(files.end(), extra.begin(), extra.end());
    std::vector<std::vector<uint8_t>> imports;
    if (withStubs) imports.push_back(corpusStubs().bytes);
    return compileSources(files, imports);
}
#endif

// Every body: whole instructions, a consistent flow, and the header numbers
// that the walker finds. Returns the first fault, or "" when all is well.
inline std::string checkBodies(const qbc::Block& b) {
    for (size_t i = 0; i < b.bodies.size(); i++) {
        const qbc::MethodBody& body = b.bodies[i];
        std::string where = "body " + std::to_string(i) + " (method " + std::to_string(body.method) + "): ";
        std::string p = qbc::CodeDecoder::checkCode(body.code);
        if (!p.empty()) return where + p;
        qbc::CodeShape shape = qbc::CodeFlow::analyze(b, body);
        if (!shape.problem.empty()) return where + shape.problem;
        std::string types = qbc::CodeFlow::checkExactTypes(b, body);
        if (!types.empty()) return where + types;
        if (shape.maxStack != body.maxStack)
            return where + "max_stack " + std::to_string(body.maxStack) + ", walker " +
                   std::to_string(shape.maxStack);
        if (shape.maxScope != body.maxScopeDepth - body.initScopeDepth)
            return where + "scope depth " + std::to_string(body.maxScopeDepth - body.initScopeDepth) +
                   ", walker " + std::to_string(shape.maxScope);
        const qbc::MethodInfo& mi = b.methods.at(body.method);
        uint32_t fixed = uint32_t(mi.paramTypes.size()) + 1 +
                         ((mi.flags & (qbc::methodflag::NeedRest | qbc::methodflag::NeedArguments)) ? 1 : 0);
        if (body.localCount != std::max(fixed, shape.registers))
            return where + "local_count " + std::to_string(body.localCount) + ", expected " +
                   std::to_string(std::max(fixed, shape.registers));
    }
    return "";
}

// Decoded instructions of a body, for tests that look at particular ones.
inline std::vector<qbc::Instruction> instructions(const qbc::MethodBody& body) {
    std::vector<qbc::Instruction> out;
    for (size_t pc = 0; pc < body.code.size();) {
        qbc::Instruction in;
        if (!qbc::CodeDecoder::decode(body.code, pc, in).empty()) break;
        pc += in.length;
        out.push_back(in);
    }
    return out;
}

inline std::string opcodes(const qbc::MethodBody& body) {
    std::string s;
    for (const qbc::Instruction& in : instructions(body)) {
        if (!s.empty()) s += " ";
        s += in.info().name;
    }
    return s;
}

// The body of the method with this name.
inline const qbc::MethodBody* bodyNamed(const qbc::Block& b, const std::string& name) {
    for (const qbc::MethodBody& body : b.bodies)
        if (b.methods.at(body.method).name && b.string(b.methods.at(body.method).name) == name) return &body;
    return nullptr;
}

inline std::string multinameText(const qbc::Block& b, uint32_t i) {
    if (i == 0) return "*";
    const qbc::Multiname& m = b.multiname(i);
    std::string name = m.name ? b.string(m.name) : "*";
    if (m.kind == qbc::mnkind::QName || m.kind == qbc::mnkind::QNameA) {
        const qbc::Namespace& ns = b.ns(m.ns);
        return std::to_string(ns.kind) + ":" + (ns.name ? b.string(ns.name) : "") + "::" + name;
    }
    if (m.kind == qbc::mnkind::TypeName)
        return multinameText(b, m.base) + ".<" + multinameText(b, m.params.empty() ? 0 : m.params[0]) + ">";
    return name;
}

} // namespace qlc::test
