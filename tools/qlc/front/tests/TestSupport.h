// Small helpers shared by the front-end tests: parse a text, print a tree.
#pragma once

#include <string>

#include "tools/qlc/front/AstPrinter.h"
#include "tools/qlc/front/DiagnosticEngine.h"
#include "tools/qlc/front/Parser.h"
#include "tools/qlc/front/SourceManager.h"

namespace qlc::test {

struct Parsed {
    SourceManager sources;
    DiagnosticEngine diags{sources};
    ParsedFile file;
    FileId id = 0;

    explicit Parsed(const std::string& text, const std::string& name = "test.ql") {
        id = sources.addFile(name, text);
        file = parseFile(sources, id, diags);
    }
    std::string errors() const {
        std::string s;
        for (const Diagnostic& d : diags.diagnostics()) s += diags.format(d);
        return s;
    }
};

// The top-level statements of the file, each as a one-line tree without
// positions, separated by spaces.
inline std::string shape(const Program* p) {
    AstPrinter printer({.pretty = false, .locations = false});
    std::string out;
    for (const Stmt* s : p->body) {
        if (!out.empty()) out += ' ';
        out += printer.print(s);
    }
    return out;
}

} // namespace qlc::test

namespace qlc::test {

// Checks the positions of every node of a tree: each lies in the file, its
// line and column agree with its offset, and each child lies inside its
// parent, after its previous sibling. Returns a description of the first
// fault, or an empty string.
inline std::string checkTree(const SourceManager& sources, FileId file, Node* root) {
    std::string fault;
    uint32_t size = uint32_t(sources.text(file).size());
    auto describe = [&](const Node* n) {
        return std::string(nodeKindName(n->kind)) + " at " + std::to_string(n->loc.line) + ":" +
               std::to_string(n->loc.column) + " (offset " + std::to_string(n->loc.offset) + "-" +
               std::to_string(n->endOffset) + ")";
    };
    auto check = [&](auto& self, Node* n) -> void {
        if (!fault.empty()) return;
        if (n->loc.file != file || !n->loc.valid() || n->loc.offset > n->endOffset || n->endOffset > size) {
            fault = "bad range: " + describe(n);
            return;
        }
        SourceLoc expected = sources.locate(file, n->loc.offset);
        if (expected.line != n->loc.line || expected.column != n->loc.column) {
            fault = "position disagrees with offset: " + describe(n);
            return;
        }
        uint32_t previousEnd = n->loc.offset;
        forEachChild(n, [&](Node* c) {
            if (!fault.empty()) return;
            if (c->loc.offset < previousEnd || c->endOffset > n->endOffset) {
                fault = describe(c) + " is not inside " + describe(n) + " after its previous sibling";
                return;
            }
            previousEnd = c->endOffset;
            self(self, c);
        });
    };
    check(check, root);
    return fault;
}

} // namespace qlc::test
