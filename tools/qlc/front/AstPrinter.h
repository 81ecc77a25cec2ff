// Prints a syntax tree as nested S-expressions, for `qlc --dump-ast` and for
// tests. Statements and definitions start new lines when pretty is set;
// expressions stay on one line. With locations, every node is followed by
// "@line:column".
#pragma once

#include <string>

#include "tools/qlc/front/Ast.h"

namespace qlc {

class AstPrinter {
public:
    struct Options {
        bool pretty = true;
        bool locations = true;
    };

    AstPrinter() = default;
    explicit AstPrinter(Options options) : options_(options) {}

    std::string print(const Node* node);

private:
    void node(const Node* n);
    void open(std::string_view head, const Node* n);
    void close() { out_ += ')'; }
    void child(const Node* n); // a child on its own line in pretty mode
    void line();
    void word(std::string_view w);
    void quoted(std::string_view s);
    void attributes(const Definition* d);
    void metadata(const Definition* d);
    void function(const FunctionParts& fn, const Definition* d = nullptr);
    void maybe(const Node* n); // "-" for an absent part
    void type(const TypeExpr* t);
    void identifier(const IdentifierExpr* id);

    Options options_;
    std::string out_;
    int indent_ = 0;
};

} // namespace qlc
