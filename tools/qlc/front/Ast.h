// The typed syntax tree of QL3. Nodes live in an AstContext arena and are
// never freed one by one, so every member is trivially destructible: text is
// a string_view into the source or the arena, lists are spans in the arena.
//
// Every node has its exact start position (file, line, column, offset) and
// the offset just past its end. Later passes fill the `symbol` and `type`
// fields (the definition a name resolves to, the static type of an
// expression); the parser leaves them null.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tools/qlc/front/SourceLoc.h"

namespace qlc {

class Symbol; // a resolved definition (name resolution)
class Type;   // a static type (type checking)

enum class NodeKind : uint8_t {
#define QLC_AST_NODE(Class, Base) Class,
#include "tools/qlc/front/AstNodes.def"
};

enum class NodeCategory : uint8_t { Node, Stmt, Definition, Expr, TypeExpr };

std::string_view nodeKindName(NodeKind kind);
NodeCategory nodeCategory(NodeKind kind);

template <class T>
using NodeList = std::span<T* const>;

class Node {
public:
    NodeKind kind;
    SourceLoc loc;          // first character of the node
    uint32_t endOffset = 0; // just past its last character

    SourceRange range() const { return {loc, endOffset}; }
    static bool classof(NodeKind) { return true; }

protected:
    explicit Node(NodeKind k) : kind(k) {}
};

// Checked downcasts: isa<T>(n), cast<T>(n) (asserts), dyn_cast<T>(n) (null when not a T).
template <class T>
bool isa(const Node* n) {
    return n && T::classof(n->kind);
}
template <class T>
T* dyn_cast(Node* n) {
    return isa<T>(n) ? static_cast<T*>(n) : nullptr;
}
template <class T>
const T* dyn_cast(const Node* n) {
    return isa<T>(n) ? static_cast<const T*>(n) : nullptr;
}
template <class T>
T* cast(Node* n);

#define QLC_NODE_CLASS(Class, Base)                                                                          \
    static constexpr NodeKind Kind = NodeKind::Class;                                                        \
    static bool classof(NodeKind k) {                                                                        \
        return k == Kind;                                                                                    \
    }                                                                                                        \
    Class() : Base(Kind) {}

class Stmt : public Node {
public:
    static bool classof(NodeKind k) {
        NodeCategory c = nodeCategory(k);
        return c == NodeCategory::Stmt || c == NodeCategory::Definition;
    }

protected:
    using Node::Node;
};

class Expr : public Node {
public:
    const Type* type = nullptr;
    static bool classof(NodeKind k) { return nodeCategory(k) == NodeCategory::Expr; }

protected:
    using Node::Node;
};

class TypeExpr : public Node {
public:
    const Type* type = nullptr;
    static bool classof(NodeKind k) { return nodeCategory(k) == NodeCategory::TypeExpr; }

protected:
    using Node::Node;
};

// ---- Types

class AnyType : public TypeExpr { // "*"
public:
    QLC_NODE_CLASS(AnyType, TypeExpr)
};

class VoidType : public TypeExpr { // "void", as a result type
public:
    QLC_NODE_CLASS(VoidType, TypeExpr)
};

// A class or interface name, qualified by its package or not, with the type
// argument of a parameterised type ("Vector.<T>").
class NamedType : public TypeExpr {
public:
    QLC_NODE_CLASS(NamedType, TypeExpr)
    std::string_view package; // "a.b" for "a.b.C", empty when unqualified
    std::string_view name;
    TypeExpr* argument = nullptr;
    Symbol* symbol = nullptr;
};

// ---- Definitions: attributes and metadata

enum AttributeFlag : uint16_t {
    AttrPublic = 1 << 0,
    AttrPrivate = 1 << 1,
    AttrProtected = 1 << 2,
    AttrInternal = 1 << 3,
    AttrStatic = 1 << 4,
    AttrOverride = 1 << 5,
    AttrFinal = 1 << 6,
    AttrNative = 1 << 7,
    AttrDynamic = 1 << 8,
};
constexpr uint16_t kAccessAttributes = AttrPublic | AttrPrivate | AttrProtected | AttrInternal;

struct Attributes {
    uint16_t flags = 0;
    NodeList<Expr> namespaces; // user namespaces used as attributes ("ns function f()")
    bool has(AttributeFlag f) const { return (flags & f) != 0; }
};

struct MetadataItem {
    std::string_view key; // empty for an item without a key
    std::string_view value;
    SourceLoc loc;
};

// "[Name(key = "value", "value")]"
class Metadata : public Node {
public:
    QLC_NODE_CLASS(Metadata, Node)
    std::string_view name;
    std::span<const MetadataItem> items;
};

class Definition : public Stmt {
public:
    Attributes attributes;
    NodeList<Metadata> metadata;
    std::string_view name; // empty for a VarDecl, whose bindings carry the names
    SourceLoc nameLoc;
    Symbol* symbol = nullptr;
    static bool classof(NodeKind k) { return nodeCategory(k) == NodeCategory::Definition; }

protected:
    explicit Definition(NodeKind k) : Stmt(k) {}
};

class BlockStmt;

// "name: T = default" or "...name: T".
class Param : public Node {
public:
    QLC_NODE_CLASS(Param, Node)
    std::string_view name;
    TypeExpr* type = nullptr; // null when untyped
    Expr* defaultValue = nullptr;
    bool isRest = false;
    Symbol* symbol = nullptr;
};

enum class AccessorKind : uint8_t { None, Getter, Setter };

// What function declarations and function expressions share.
struct FunctionParts {
    AccessorKind accessor = AccessorKind::None;
    NodeList<Param> params;
    TypeExpr* returnType = nullptr; // null when untyped
    BlockStmt* body = nullptr;      // null for native functions and interface methods
    SourceLoc paramsLoc;            // the "("
};

class FunctionDecl : public Definition {
public:
    QLC_NODE_CLASS(FunctionDecl, Definition)
    FunctionParts fn;
    bool isConstructor = false; // a function named after its class, in the class body
};

class VarBinding : public Node {
public:
    QLC_NODE_CLASS(VarBinding, Node)
    std::string_view name;
    TypeExpr* type = nullptr; // null when untyped
    Expr* init = nullptr;
    Symbol* symbol = nullptr;
};

// "var a: T = e, b" or "const K: T = e"; a definition in a package, class or
// script, a statement in a function body.
class VarDecl : public Definition {
public:
    QLC_NODE_CLASS(VarDecl, Definition)
    bool isConst = false;
    NodeList<VarBinding> bindings;
};

class ClassDecl : public Definition {
public:
    QLC_NODE_CLASS(ClassDecl, Definition)
    NamedType* base = nullptr;
    NodeList<NamedType> interfaces;
    NodeList<Stmt> body; // members, and statements of the class initialiser
    FunctionDecl* constructor = nullptr;
};

class InterfaceDecl : public Definition {
public:
    QLC_NODE_CLASS(InterfaceDecl, Definition)
    NodeList<NamedType> bases;
    NodeList<Stmt> body; // FunctionDecls without bodies
};

// "namespace ns = "uri"" (the URI may be left out).
class NamespaceDecl : public Definition {
public:
    QLC_NODE_CLASS(NamespaceDecl, Definition)
    Expr* uri = nullptr;
};

// ---- Directives

class Program : public Node {
public:
    QLC_NODE_CLASS(Program, Node)
    NodeList<Stmt> body; // package blocks, and the statements of the file's script
};

class PackageDecl : public Stmt {
public:
    QLC_NODE_CLASS(PackageDecl, Stmt)
    std::string_view name; // "a.b", empty for the unnamed package
    NodeList<Stmt> body;
};

class ImportDecl : public Stmt {
public:
    QLC_NODE_CLASS(ImportDecl, Stmt)
    std::string_view name; // "a.b.C", or "a.b" with wildcard set for "a.b.*"
    bool wildcard = false;
};

class UseNamespaceDecl : public Stmt {
public:
    QLC_NODE_CLASS(UseNamespaceDecl, Stmt)
    NodeList<Expr> namespaces;
};

class DefaultXmlNamespaceStmt : public Stmt {
public:
    QLC_NODE_CLASS(DefaultXmlNamespaceStmt, Stmt)
    Expr* value = nullptr;
};

// ---- Statements

class BlockStmt : public Stmt {
public:
    QLC_NODE_CLASS(BlockStmt, Stmt)
    NodeList<Stmt> body;
};

class EmptyStmt : public Stmt {
public:
    QLC_NODE_CLASS(EmptyStmt, Stmt)
};

class ExprStmt : public Stmt {
public:
    QLC_NODE_CLASS(ExprStmt, Stmt)
    Expr* expr = nullptr;
};

class IfStmt : public Stmt {
public:
    QLC_NODE_CLASS(IfStmt, Stmt)
    Expr* cond = nullptr;
    Stmt* then = nullptr;
    Stmt* otherwise = nullptr;
};

class WhileStmt : public Stmt {
public:
    QLC_NODE_CLASS(WhileStmt, Stmt)
    Expr* cond = nullptr;
    Stmt* body = nullptr;
};

class DoWhileStmt : public Stmt {
public:
    QLC_NODE_CLASS(DoWhileStmt, Stmt)
    Stmt* body = nullptr;
    Expr* cond = nullptr;
};

// "for (init; cond; update) body"; each part may be absent.
class ForStmt : public Stmt {
public:
    QLC_NODE_CLASS(ForStmt, Stmt)
    Stmt* init = nullptr; // a VarDecl or an ExprStmt
    Expr* cond = nullptr;
    Expr* update = nullptr;
    Stmt* body = nullptr;
};

// "for (k in o)" and "for each (v in o)": either a declaration of one
// variable or an assignable expression receives each name or value.
class ForInStmt : public Stmt {
public:
    QLC_NODE_CLASS(ForInStmt, Stmt)
    bool each = false;
    VarDecl* decl = nullptr;
    Expr* target = nullptr;
    Expr* object = nullptr;
    Stmt* body = nullptr;
};

class CaseClause : public Node {
public:
    QLC_NODE_CLASS(CaseClause, Node)
    Expr* test = nullptr; // null for "default:"
    NodeList<Stmt> body;
};

class SwitchStmt : public Stmt {
public:
    QLC_NODE_CLASS(SwitchStmt, Stmt)
    Expr* discriminant = nullptr;
    NodeList<CaseClause> cases;
};

class BreakStmt : public Stmt {
public:
    QLC_NODE_CLASS(BreakStmt, Stmt)
    std::string_view label; // empty without a label
};

class ContinueStmt : public Stmt {
public:
    QLC_NODE_CLASS(ContinueStmt, Stmt)
    std::string_view label;
};

class ReturnStmt : public Stmt {
public:
    QLC_NODE_CLASS(ReturnStmt, Stmt)
    Expr* value = nullptr;
};

class ThrowStmt : public Stmt {
public:
    QLC_NODE_CLASS(ThrowStmt, Stmt)
    Expr* value = nullptr;
};

class CatchClause : public Node {
public:
    QLC_NODE_CLASS(CatchClause, Node)
    std::string_view name;
    SourceLoc nameLoc;
    TypeExpr* type = nullptr; // null when untyped: catches everything
    BlockStmt* body = nullptr;
    Symbol* symbol = nullptr;
};

class TryStmt : public Stmt {
public:
    QLC_NODE_CLASS(TryStmt, Stmt)
    BlockStmt* body = nullptr;
    NodeList<CatchClause> catches;
    BlockStmt* finally = nullptr;
};

class WithStmt : public Stmt {
public:
    QLC_NODE_CLASS(WithStmt, Stmt)
    Expr* object = nullptr;
    Stmt* body = nullptr;
};

class LabeledStmt : public Stmt {
public:
    QLC_NODE_CLASS(LabeledStmt, Stmt)
    std::string_view label;
    Stmt* body = nullptr;
};

// ---- Expressions

// A name: "x", "ns::x", "ns::[e]", "@x", "@ns::x", "@[e]", "*", "@*".
class IdentifierExpr : public Expr {
public:
    QLC_NODE_CLASS(IdentifierExpr, Expr)
    Expr* qualifier = nullptr; // the namespace of "ns::x"
    std::string_view name;     // empty when computed or a wildcard
    Expr* nameExpr = nullptr;  // the computed name of "ns::[e]" and "@[e]"
    bool attribute = false;
    bool wildcard = false;
    Symbol* symbol = nullptr;
};

// "public", "private", "protected" or "internal" used as a qualifier ("private::x").
class NamespaceKeywordExpr : public Expr {
public:
    QLC_NODE_CLASS(NamespaceKeywordExpr, Expr)
    AttributeFlag which = AttrPublic;
};

// "o.x", "o.ns::x", "o.@x" and, with descendants, "o..x".
class MemberExpr : public Expr {
public:
    QLC_NODE_CLASS(MemberExpr, Expr)
    Expr* object = nullptr;
    IdentifierExpr* member = nullptr;
    bool descendants = false;
};

class IndexExpr : public Expr {
public:
    QLC_NODE_CLASS(IndexExpr, Expr)
    Expr* object = nullptr;
    Expr* index = nullptr;
};

// A call; "super(args)" has a SuperExpr callee.
class CallExpr : public Expr {
public:
    QLC_NODE_CLASS(CallExpr, Expr)
    Expr* callee = nullptr;
    NodeList<Expr> args;
};

class NewExpr : public Expr {
public:
    QLC_NODE_CLASS(NewExpr, Expr)
    Expr* callee = nullptr;
    NodeList<Expr> args;
    bool hasArgs = false; // "new C" has none, "new C()" an empty list
};

class ThisExpr : public Expr {
public:
    QLC_NODE_CLASS(ThisExpr, Expr)
};

// "super" as the object of a member access or index, or as a callee.
class SuperExpr : public Expr {
public:
    QLC_NODE_CLASS(SuperExpr, Expr)
};

#define QLC_UNARY_OPS(X)                                                                                     \
    X(Delete, "delete")                                                                                      \
    X(Void, "void") X(Typeof, "typeof") X(Plus, "+") X(Minus, "-") X(BitNot, "~") X(Not, "!")

enum class UnaryOp : uint8_t {
#define QLC_X(op, text) op,
    QLC_UNARY_OPS(QLC_X)
#undef QLC_X
};
std::string_view unaryOpText(UnaryOp op);

class UnaryExpr : public Expr {
public:
    QLC_NODE_CLASS(UnaryExpr, Expr)
    UnaryOp op = UnaryOp::Plus;
    Expr* operand = nullptr;
};

// "++x", "x--" and the like.
class UpdateExpr : public Expr {
public:
    QLC_NODE_CLASS(UpdateExpr, Expr)
    bool increment = true;
    bool prefix = true;
    Expr* operand = nullptr;
};

// clang-format off
#define QLC_BINARY_OPS(X) \
    X(None, "=") \
    X(Mul, "*") \
    X(Div, "/") \
    X(Mod, "%") \
    X(Add, "+") \
    X(Sub, "-") \
    X(Shl, "<<") \
    X(Shr, ">>") \
    X(UShr, ">>>") \
    X(Less, "<") \
    X(Greater, ">") \
    X(LessEq, "<=") \
    X(GreaterEq, ">=") \
    X(In, "in") \
    X(Instanceof, "instanceof") \
    X(Is, "is") \
    X(As, "as") \
    X(Eq, "==") \
    X(NotEq, "!=") \
    X(StrictEq, "===") \
    X(StrictNotEq, "!==") \
    X(BitAnd, "&") \
    X(BitXor, "^") \
    X(BitOr, "|") \
    X(LogicalAnd, "&&") \
    X(LogicalOr, "||")
// clang-format on

enum class BinaryOp : uint8_t {
#define QLC_X(op, text) op,
    QLC_BINARY_OPS(QLC_X)
#undef QLC_X
};
std::string_view binaryOpText(BinaryOp op);

class BinaryExpr : public Expr {
public:
    QLC_NODE_CLASS(BinaryExpr, Expr)
    BinaryOp op = BinaryOp::Add;
    Expr* lhs = nullptr;
    Expr* rhs = nullptr;
};

// "t = v" (op None) and the compound forms "t += v" and so on.
class AssignExpr : public Expr {
public:
    QLC_NODE_CLASS(AssignExpr, Expr)
    BinaryOp op = BinaryOp::None;
    Expr* target = nullptr;
    Expr* value = nullptr;
};

class ConditionalExpr : public Expr {
public:
    QLC_NODE_CLASS(ConditionalExpr, Expr)
    Expr* cond = nullptr;
    Expr* then = nullptr;
    Expr* otherwise = nullptr;
};

class CommaExpr : public Expr {
public:
    QLC_NODE_CLASS(CommaExpr, Expr)
    NodeList<Expr> exprs;
};

class NumberLiteral : public Expr {
public:
    QLC_NODE_CLASS(NumberLiteral, Expr)
    double value = 0;
    std::string_view text; // as written
};

class StringLiteral : public Expr {
public:
    QLC_NODE_CLASS(StringLiteral, Expr)
    std::string_view value; // escapes decoded, UTF-8
};

class BooleanLiteral : public Expr {
public:
    QLC_NODE_CLASS(BooleanLiteral, Expr)
    bool value = false;
};

class NullLiteral : public Expr {
public:
    QLC_NODE_CLASS(NullLiteral, Expr)
};

class RegExpLiteral : public Expr {
public:
    QLC_NODE_CLASS(RegExpLiteral, Expr)
    std::string_view pattern; // between the slashes, as written
    std::string_view flags;
};

class ArrayLiteral : public Expr {
public:
    QLC_NODE_CLASS(ArrayLiteral, Expr)
    NodeList<Expr> elements; // a null element is a hole ("[1, , 3]")
};

// "key: value"; the key is an IdentifierExpr, a StringLiteral or a NumberLiteral.
class ObjectProperty : public Node {
public:
    QLC_NODE_CLASS(ObjectProperty, Node)
    Expr* key = nullptr;
    Expr* value = nullptr;
};

class ObjectLiteral : public Expr {
public:
    QLC_NODE_CLASS(ObjectLiteral, Expr)
    NodeList<ObjectProperty> properties;
};

// "new <T>[a, b]"
class VectorLiteral : public Expr {
public:
    QLC_NODE_CLASS(VectorLiteral, Expr)
    TypeExpr* elementType = nullptr;
    NodeList<Expr> elements;
};

// One part of an XML literal: markup as written, or an embedded "{expr}" and
// the place where it stands (which decides how its value is escaped).
struct XmlPart {
    enum Kind : uint8_t { Text, TagName, AttributeName, AttributeValue, Content };
    Kind kind = Text;
    std::string_view text; // for Text
    Expr* expr = nullptr;  // for the others
};

// "<a b="{e}">text {e}</a>" or the list form "<>...</>". The parts, with the
// embedded values substituted, spell the XML text.
class XmlLiteral : public Expr {
public:
    QLC_NODE_CLASS(XmlLiteral, Expr)
    bool isList = false;
    std::span<const XmlPart> parts;
};

class FunctionExpr : public Expr {
public:
    QLC_NODE_CLASS(FunctionExpr, Expr)
    std::string_view name; // empty when anonymous
    SourceLoc nameLoc;
    FunctionParts fn;
    Symbol* symbol = nullptr;
};

// The XML filter "o.(predicate)".
class FilterExpr : public Expr {
public:
    QLC_NODE_CLASS(FilterExpr, Expr)
    Expr* object = nullptr;
    Expr* predicate = nullptr;
};

// A parameterised type used as a value: "Vector.<int>".
class TypeApplyExpr : public Expr {
public:
    QLC_NODE_CLASS(TypeApplyExpr, Expr)
    Expr* base = nullptr;
    NodeList<TypeExpr> args;
};

#undef QLC_NODE_CLASS

template <class T>
T* cast(Node* n) {
    return isa<T>(n) ? static_cast<T*>(n) : (__builtin_trap(), nullptr);
}

// Calls fn(Node*) for each direct child of n, in source order.
template <class Fn>
void forEachChild(Node* n, Fn&& fn);

} // namespace qlc

#include "tools/qlc/front/Ast-inline.h"
