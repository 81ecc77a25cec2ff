// The corpus of QL3 sources: every file of corpus/valid parses without a
// diagnostic, with consistent positions on every node, and together the files
// use every node class, operator, attribute and XML part of the language.
// Every file of corpus/invalid is reported, without a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/qlc/front/tests/TestSupport.h"

namespace qlc {
namespace {

std::vector<std::filesystem::path> corpusFiles(const char* sub) {
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(QLC_CORPUS_DIR) / sub))
        if (e.path().extension() == ".ql") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Coverage {
    std::set<NodeKind> kinds;
    std::set<BinaryOp> binary, assign;
    std::set<UnaryOp> unary;
    std::set<std::string> features;
    uint16_t attributes = 0;

    void add(Node* n) {
        kinds.insert(n->kind);
        if (auto* d = dyn_cast<Definition>(n)) {
            attributes |= d->attributes.flags;
            if (!d->attributes.namespaces.empty()) features.insert("namespace attribute");
            if (!d->metadata.empty()) features.insert("metadata");
        }
        if (auto* b = dyn_cast<BinaryExpr>(n)) binary.insert(b->op);
        if (auto* a = dyn_cast<AssignExpr>(n)) assign.insert(a->op);
        if (auto* u = dyn_cast<UnaryExpr>(n)) unary.insert(u->op);
        if (auto* u = dyn_cast<UpdateExpr>(n))
            features.insert(std::string(u->prefix ? "prefix " : "postfix ") + (u->increment ? "++" : "--"));
        if (auto* f = dyn_cast<FunctionDecl>(n)) {
            if (f->fn.accessor == AccessorKind::Getter) features.insert("getter");
            if (f->fn.accessor == AccessorKind::Setter) features.insert("setter");
            if (f->isConstructor) features.insert("constructor");
            if (!f->fn.body) features.insert("function without body");
        }
        if (auto* p = dyn_cast<Param>(n)) {
            if (p->isRest) features.insert("rest parameter");
            if (p->defaultValue) features.insert("default value");
        }
        if (auto* f = dyn_cast<ForInStmt>(n)) features.insert(f->each ? "for each" : "for in");
        if (auto* s = dyn_cast<BreakStmt>(n); s && !s->label.empty()) features.insert("labelled break");
        if (auto* s = dyn_cast<ContinueStmt>(n); s && !s->label.empty()) features.insert("labelled continue");
        if (auto* t = dyn_cast<TryStmt>(n); t && t->finally) features.insert("finally");
        if (auto* c = dyn_cast<CatchClause>(n); c && c->type) features.insert("typed catch");
        if (auto* c = dyn_cast<CaseClause>(n)) features.insert(c->test ? "case" : "default");
        if (auto* m = dyn_cast<MemberExpr>(n)) {
            if (m->descendants) features.insert("descendants");
            if (m->member->attribute) features.insert("attribute member");
        }
        if (auto* id = dyn_cast<IdentifierExpr>(n)) {
            if (id->qualifier) features.insert("qualified name");
            if (id->wildcard) features.insert("wildcard");
            if (id->nameExpr) features.insert("computed name");
        }
        if (auto* e = dyn_cast<NewExpr>(n))
            features.insert(e->hasArgs ? "new with arguments" : "new without arguments");
        if (auto* x = dyn_cast<XmlLiteral>(n)) {
            if (x->isList) features.insert("XML list");
            for (const XmlPart& p : x->parts) features.insert("XML part " + std::to_string(p.kind));
        }
        if (auto* a = dyn_cast<ArrayLiteral>(n))
            for (Expr* e : a->elements)
                if (!e) features.insert("array hole");
        if (auto* num = dyn_cast<NumberLiteral>(n)) {
            if (num->text.size() > 1 && (num->text[1] == 'x' || num->text[1] == 'X'))
                features.insert("hex number");
            if (num->text.find_first_of("eE") != std::string_view::npos) features.insert("exponent");
        }
        if (auto* i = dyn_cast<ImportDecl>(n)) features.insert(i->wildcard ? "wildcard import" : "import");
        forEachChild(n, [&](Node* c) { add(c); });
    }
};

TEST(Corpus, EveryValidFileParsesWithConsistentPositions) {
    auto files = corpusFiles("valid");
    ASSERT_GE(files.size(), 8u);
    Coverage cov;
    for (const auto& path : files) {
        test::Parsed p(readFile(path), path.filename().string());
        EXPECT_EQ(p.errors(), "") << path;
        EXPECT_EQ(test::checkTree(p.sources, p.id, p.file.program), "") << path;
        cov.add(p.file.program);
        std::string dump = AstPrinter().print(p.file.program);
        EXPECT_EQ(dump.rfind("(Program @1:1", 0), 0u) << path;
    }

#define QLC_AST_NODE(Class, Base)                                                                            \
    EXPECT_TRUE(cov.kinds.count(NodeKind::Class)) << "no " #Class " in the corpus";
#include "tools/qlc/front/AstNodes.def"
#define QLC_X(op, text)                                                                                      \
    if (BinaryOp::op != BinaryOp::None) {                                                                    \
        EXPECT_TRUE(cov.binary.count(BinaryOp::op)) << "no binary " text;                                    \
    }
    QLC_BINARY_OPS(QLC_X)
#undef QLC_X
#define QLC_X(op, text) EXPECT_TRUE(cov.assign.count(BinaryOp::op)) << "no assignment " text
    QLC_X(None, "=");
    QLC_X(Mul, "*=");
    QLC_X(Div, "/=");
    QLC_X(Mod, "%=");
    QLC_X(Add, "+=");
    QLC_X(Sub, "-=");
    QLC_X(Shl, "<<=");
    QLC_X(Shr, ">>=");
    QLC_X(UShr, ">>>=");
    QLC_X(BitAnd, "&=");
    QLC_X(BitOr, "|=");
    QLC_X(BitXor, "^=");
    QLC_X(LogicalAnd, "&&=");
    QLC_X(LogicalOr, "||=");
#undef QLC_X
    // clang-format off
#define QLC_X(op, text) EXPECT_TRUE(cov.unary.count(UnaryOp::op)) << "no unary " text;
    QLC_UNARY_OPS(QLC_X)
#undef QLC_X
    // clang-format on
    EXPECT_EQ(cov.attributes, 0x1FF) << "attributes used: " << cov.attributes;
    for (const char* f : {"namespace attribute",
                          "metadata",
                          "prefix ++",
                          "prefix --",
                          "postfix ++",
                          "postfix --",
                          "getter",
                          "setter",
                          "constructor",
                          "function without body",
                          "rest parameter",
                          "default value",
                          "for each",
                          "for in",
                          "labelled break",
                          "labelled continue",
                          "finally",
                          "typed catch",
                          "case",
                          "default",
                          "descendants",
                          "attribute member",
                          "qualified name",
                          "wildcard",
                          "computed name",
                          "new with arguments",
                          "new without arguments",
                          "XML list",
                          "XML part 0",
                          "XML part 1",
                          "XML part 2",
                          "XML part 3",
                          "XML part 4",
                          "array hole",
                          "hex number",
                          "exponent",
                          "wildcard import",
                          "import"})
        EXPECT_TRUE(cov.features.count(f)) << "the corpus has no " << f;
}

TEST(Corpus, EveryInvalidFileIsReported) {
    auto files = corpusFiles("invalid");
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        test::Parsed p(readFile(path), path.filename().string());
        EXPECT_TRUE(p.diags.hasErrors()) << path;
        EXPECT_EQ(test::checkTree(p.sources, p.id, p.file.program), "") << path;
        for (const Diagnostic& d : p.diags.diagnostics())
            if (d.severity == Severity::Error) {
                EXPECT_LE(d.loc.line, p.sources.lineStarts(p.id).size()) << path;
            }
    }
}

} // namespace
} // namespace qlc
