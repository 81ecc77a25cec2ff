// Recursive-descent parser from QL3 tokens to the AST. Reports syntax errors
// to the DiagnosticEngine and recovers at the next statement or definition,
// so that one run reports several errors; the tree it returns then leaves out
// the statements that did not parse.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/qlc/front/Ast.h"
#include "tools/qlc/front/AstContext.h"
#include "tools/qlc/front/Lexer.h"

namespace qlc {

class DiagnosticEngine;
class SourceManager;

class Parser {
public:
    // Nesting beyond this depth of the parser's recursion (blocks,
    // parentheses, operators; one level of source nesting takes one to six)
    // is refused with an error, so that no input can exhaust the stack of
    // this parser or of the passes that walk its tree (they run on a stack
    // of kCompilerStackBytes). Every construct nests at least 500 levels.
    static constexpr int kMaxDepth = 3200;
    // Links of one flat chain of binary operators or member accesses, whose
    // tree is as deep as the chain is long.
    static constexpr int kMaxChain = 1000;

    Parser(const SourceManager& sources, FileId file, AstContext& ast, DiagnosticEngine& diags);

    Program* parseProgram();

private:
    struct Abort {}; // a syntax error was reported; unwinds to the nearest statement list

    enum class Ctx : uint8_t { Script, Package, Class, Interface, Function };
    struct Snapshot {
        uint32_t pos;
        Token tok, prev;
    };
    class DepthGuard;

    // Tokens
    void advance();
    Token peekToken();
    Snapshot snapshot() const { return {lex_.position(), tok_, prev_}; }
    void restore(const Snapshot& s);
    bool at(TokenKind k) const { return tok_.kind == k; }
    bool accept(TokenKind k);
    Token expect(TokenKind k, const char* what);
    void expectGreater();
    void expectClosingBrace(SourceLoc open);
    void consumeSemicolon();
    bool isWord() const; // an identifier or a reserved word (allowed as a property name)
    std::string describe(const Token& t) const;
    [[noreturn]] void fail(const std::string& message);
    [[noreturn]] void failAt(SourceLoc loc, const std::string& message);
    void errorAt(SourceLoc loc, const std::string& message);
    template <class T>
    T* finish(T* n) {
        n->endOffset = prev_.end > n->loc.offset ? prev_.end : n->loc.offset;
        return n;
    }
    template <class T>
    T* node(SourceLoc loc) {
        return ast_.make<T>(loc);
    }

    // Directives and definitions
    void parseDirectives(std::vector<Stmt*>& out, Ctx ctx);
    void parseDirectiveList(std::vector<Stmt*>& out, Ctx ctx);
    void synchronize(uint32_t startOffset);
    Stmt* parseDirective(Ctx ctx);
    bool looksLikeMetadata(Ctx ctx);
    Metadata* parseMetadata();
    bool parseAttributes(Attributes& attrs, std::vector<Expr*>& namespaces);
    bool isAttributeWord(const Token& t) const;
    bool startsDefinition(const Token& t) const;
    Stmt* parsePackage(Ctx ctx);
    Stmt* parseImport();
    Stmt* parseUseNamespace();
    std::string_view parseDottedName(bool allowWildcard, bool* wildcard);
    ClassDecl* parseClass(SourceLoc start, Ctx ctx);
    InterfaceDecl* parseInterface(SourceLoc start, Ctx ctx);
    FunctionDecl* parseFunctionDecl(SourceLoc start, Ctx ctx, const Attributes& attrs);
    void parseFunctionParts(FunctionParts& fn, bool requireBody);
    VarDecl* parseVarDecl(SourceLoc start, bool allowIn);
    NamespaceDecl* parseNamespaceDecl(SourceLoc start);
    NamedType* parseNamedType();
    TypeExpr* parseType(bool allowVoid);

    // Statements
    Stmt* parseStatement(Ctx ctx);
    BlockStmt* parseBlock();
    Stmt* parseSubStatement();
    Stmt* parseIf();
    Stmt* parseWhile();
    Stmt* parseDoWhile();
    Stmt* parseFor();
    Stmt* parseSwitch();
    Stmt* parseTry();
    Stmt* parseWith();

    // Expressions
    Expr* parseExpression(bool allowIn = true);
    Expr* parseAssignment(bool allowIn = true);
    Expr* parseConditional(bool allowIn);
    Expr* parseBinary(int minPrec, bool allowIn);
    Expr* parseUnary();
    Expr* parsePostfix();
    Expr* parseNew();
    Expr* parseSuffixes(Expr* e, bool allowCall);
    Expr* parsePrimary();
    IdentifierExpr* parseQualifiedRest(IdentifierExpr* id, Expr* qualifier);
    IdentifierExpr* parsePropertyName(SourceLoc loc, bool attribute);
    Expr* parseArrayLiteral();
    Expr* parseObjectLiteral();
    Expr* parseFunctionExpr();
    NodeList<Expr> parseArguments();
    void checkAssignable(Expr* e, const char* what);

    // XML literals, scanned over the raw source text
    Expr* parseXmlLiteral();
    void xmlElement(uint32_t& pos, std::vector<XmlPart>& parts, uint32_t& textStart, int depth);
    void xmlContent(uint32_t& pos, std::vector<XmlPart>& parts, uint32_t& textStart, int depth,
                    std::string_view openName, uint32_t openOffset, bool list);
    std::string_view xmlName(uint32_t& pos, std::vector<XmlPart>& parts, uint32_t& textStart,
                             XmlPart::Kind kind);
    void xmlEmbedded(uint32_t& pos, std::vector<XmlPart>& parts, uint32_t& textStart, XmlPart::Kind kind);
    [[noreturn]] void xmlFail(uint32_t errorOffset, const std::string& message);

    FileId file_;
    AstContext& ast_;
    DiagnosticEngine& diags_;
    Lexer lex_;
    Token tok_, prev_;
    int depth_ = 0;
    int functionDepth_ = 0;
    uint32_t lastErrorOffset_ = 0;
    uint32_t xmlFailPos_ = 0; // where scanning stopped at the last error in an XML literal
    static constexpr uint32_t kNoXmlBrace = UINT32_MAX;
    uint32_t xmlBrace_ = kNoXmlBrace; // the '{' of the innermost expression embedded in XML
};

// The result of parsing one file: the tree and the arena that owns it.
struct ParsedFile {
    std::unique_ptr<AstContext> ast;
    Program* program = nullptr;
};

ParsedFile parseFile(const SourceManager& sources, FileId file, DiagnosticEngine& diags);

} // namespace qlc
