// The compiler's internal model: the names, types and symbols that the
// declaration pass builds, and Compiler::Impl, the passes over them. Shared by
// Compiler.cpp (pools and driver), Declarations.cpp (imported blocks,
// declarations and name resolution) and CodeGen.cpp (code generation).
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/qbcfile/PoolBuilder.h"
#include "tools/qlc/front/DiagnosticEngine.h"
#include "tools/qlc/front/SourceManager.h"
#include "tools/qlc/gen/Compiler.h"
#include "tools/qlc/gen/Emitter.h"

namespace qlc {

namespace gen {

using namespace qvmplus;
namespace nskind = qbc::nskind;

// ---- Names and types

// A namespace as the block names it. Public namespace kinds compare equal;
// private namespaces are told apart by their id.
struct Ns {
    uint8_t kind = nskind::PackageNamespace;
    std::string uri;
    int priv = 0;

    static uint8_t norm(uint8_t k) { return k == nskind::Namespace ? nskind::PackageNamespace : k; }
    bool operator==(const Ns& o) const {
        return norm(kind) == norm(o.kind) && uri == o.uri && priv == o.priv;
    }
    bool operator<(const Ns& o) const {
        if (norm(kind) != norm(o.kind)) return norm(kind) < norm(o.kind);
        if (priv != o.priv) return priv < o.priv;
        return uri < o.uri;
    }
    bool isPublicKind() const { return norm(kind) == nskind::PackageNamespace; }
};

inline Ns publicNs(std::string uri = "") {
    return Ns{nskind::PackageNamespace, std::move(uri), 0};
}
inline Ns internalNs(std::string uri) {
    return Ns{nskind::PackageInternal, std::move(uri), 0};
}

inline std::string keyOf(const Ns& ns, std::string_view name) {
    return std::to_string(Ns::norm(ns.kind)) + ":" + std::to_string(ns.priv) + ":" + ns.uri + "\x01" +
           std::string(name);
}

// The builtin classes with a static meaning to the compiler: the P(Prim)
// rows of BuiltinTypes.def in table order, after None for every other class.
enum class Prim : uint8_t {
    None,
#define BUILTIN_CLASS(id, code, Slot, name, uri, classSlot, qlc) QLC_PRIM_##qlc
#define QLC_PRIM_P(P) P,
#define QLC_PRIM_Y
#define QLC_PRIM_N
#include "vm/qbcformat/BuiltinTypes.def"
#undef QLC_PRIM_P
#undef QLC_PRIM_Y
#undef QLC_PRIM_N
};

struct ClassSym;

struct Ty {
    enum K : uint8_t { Any, Void, Null, Inst, ClassOf } k = Any;
    ClassSym* cls = nullptr;
    const Ty* elem = nullptr; // the element type of a Vector.<T>
};

struct MethodSig {
    std::vector<const Ty*> params;
    uint32_t required = 0;
    bool rest = false;
    const Ty* ret = nullptr;
};

struct Env;

struct ConstVal {
    enum K : uint8_t { None, Undefined, Null, Bool, Num, Str, NsVal } k = None;
    double num = 0;
    bool b = false;
    std::string str; // string, or the namespace URI
};

struct Member {
    enum K : uint8_t { Var, Const, Method, Getter, Setter, ClassDef, NamespaceDef } k = Var;
    std::string name;
    Ns ns;
    bool isStatic = false, isFinal = false, isOverride = false, isNative = false;
    int apiVersion = -1;      // the version mark of its name, -1 for none
    const Ty* type = nullptr; // variables, constants, getter results, setter values
    MethodSig sig;
    ClassSym* owner = nullptr; // the class that declares it, if any
    ClassSym* classDef = nullptr;
    ConstVal value; // a constant's folded value
    Definition* decl = nullptr;
    VarBinding* binding = nullptr;
    Env* env = nullptr;
    bool resolving = false;
    bool nested = false; // a script variable declared inside a statement: set where it is declared
    // An instance method marked [direct]: calls on a receiver of exactly its
    // class name its method by index (callstatic) instead of dispatching.
    bool direct = false;
    int methodIndex = -1; // the method's index in this block, once generated
};

struct FileInfo;

// The names visible in a package block, a file's script or a class body.
struct Env {
    std::string pkg;
    std::vector<std::pair<std::string, std::string>> imports; // package, name
    std::vector<std::string> wildcards;
    std::vector<Ns> used;         // "use namespace"
    std::vector<Expr*> usedExprs; // resolved into `used`
    std::vector<ImportDecl*> importDecls;
    FileInfo* file = nullptr;
    Env* parent = nullptr;
};

struct ClassSym {
    std::string name;
    Ns ns;
    Prim prim = Prim::None;
    bool isInterface = false, isFinal = false, isDynamic = false, imported = false, intrinsic = false;
    ClassSym* base = nullptr;
    std::vector<ClassSym*> interfaces;
    std::vector<Member*> members;
    MethodSig ctor;
    bool ctorKnown = false;
    Ty inst, classOf;
    Definition* decl = nullptr;
    Env* env = nullptr;
    FileInfo* file = nullptr;
    Ns privateNs, protectedNs{0, "", 0}, staticProtectedNs{0, "", 0};
    FunctionDecl* ctorDecl = nullptr;
    int classIndex = -1;
    int apiVersion = -1;
    // Imported classes: names still to resolve.
    std::string baseKey;
    Ns baseNs;
    std::string baseName;
    std::vector<std::string> interfaceKeys;
    int state = 0; // ordering: 0 new, 1 visiting, 2 placed
};

struct FileInfo {
    const ParsedFile* parsed = nullptr;
    FileId id = 0;
    Env scriptEnv;
    Ns privateNs; // of the file's private script-level definitions
    bool hasPrivate = false;
    std::vector<Env*> envs;
    std::vector<ClassSym*> classes;
    std::vector<Member*> members;                   // script-level definitions
    std::vector<std::pair<Stmt*, Env*>> statements; // what the script initialiser runs
};

// By Prim: the class's name and the URI of the public namespace it is
// defined in.
#define QLC_PRIM_ROW_P(P) QLC_PRIM_ROW_KEEP
#define QLC_PRIM_ROW_Y(text)
#define QLC_PRIM_ROW_N(text)
#define QLC_PRIM_ROW_KEEP(text) text,
inline constexpr const char* kPrimNames[] = {
    "",
#define BUILTIN_CLASS(id, code, Slot, name, uri, classSlot, qlc) QLC_PRIM_ROW_##qlc(name)
#include "vm/qbcformat/BuiltinTypes.def"
};
inline constexpr const char* kPrimUris[] = {
    "",
#define BUILTIN_CLASS(id, code, Slot, name, uri, classSlot, qlc) QLC_PRIM_ROW_##qlc(uri)
#include "vm/qbcformat/BuiltinTypes.def"
};
#undef QLC_PRIM_ROW_P
#undef QLC_PRIM_ROW_Y
#undef QLC_PRIM_ROW_N
#undef QLC_PRIM_ROW_KEEP

// The Prim of a class of that name and namespace; None for another class.
inline Prim primNamed(const Ns& ns, std::string_view name) {
    if (!ns.isPublicKind()) return Prim::None;
    for (size_t p = 1; p < std::size(kPrimNames); p++)
        if (name == kPrimNames[p] && ns.uri == kPrimUris[p]) return Prim(p);
    return Prim::None;
}

} // namespace gen

using namespace gen;

class Compiler::Impl {
public:
    Impl(const SourceManager& sources, DiagnosticEngine& diags)
        : sources_(sources), diags_(diags), pb_(block_) {}

    void addImport(const qbc::Block& b);
    // The classes' order in the block (qualified names); see Compiler.
    std::vector<std::string> classOrder;
    // Names of the class order that no source defines.
    std::vector<std::string> classOrderErrors;
    std::optional<qbc::Block> compile(const std::vector<ParsedFile>& files);

    // Storage for everything the passes make.
    std::vector<std::unique_ptr<ClassSym>> classStore_;
    std::vector<std::unique_ptr<Member>> memberStore_;
    std::vector<std::unique_ptr<Env>> envStore_;
    std::vector<std::unique_ptr<FileInfo>> files_;
    std::vector<std::unique_ptr<Ty>> tyStore_;
    std::map<std::pair<ClassSym*, const Ty*>, const Ty*> vectorTys_;

    const SourceManager& sources_;
    DiagnosticEngine& diags_;
    qbc::Block block_;
    qbc::PoolBuilder pb_;

    // Definitions by qualified name: this block's first, then imports.
    std::map<std::string, std::vector<ClassSym*>> classes_;
    std::map<std::string, std::vector<Member*>> globals_;
    std::set<std::string> packages_;
    std::vector<ClassSym*> ownClasses_;
    int privCount_ = 0;
    std::map<int, uint32_t> privIndex_;
    std::map<std::string, uint32_t> metadataIndex_;

    Ty anyTy_{Ty::Any}, voidTy_{Ty::Void}, nullTy_{Ty::Null};
    const Ty* any() { return &anyTy_; }
    const Ty* voidTy() { return &voidTy_; }
    const Ty* nullTy() { return &nullTy_; }

    // ---- helpers
    void error(SourceLoc loc, const std::string& m) { diags_.error(loc, m); }
    ClassSym* newClass() {
        classStore_.push_back(std::make_unique<ClassSym>());
        ClassSym* c = classStore_.back().get();
        c->inst = Ty{Ty::Inst, c, nullptr};
        c->classOf = Ty{Ty::ClassOf, c, nullptr};
        return c;
    }
    Member* newMember() {
        memberStore_.push_back(std::make_unique<Member>());
        return memberStore_.back().get();
    }
    Env* newEnv(const Env* from) {
        envStore_.push_back(std::make_unique<Env>(from ? *from : Env{}));
        return envStore_.back().get();
    }
    const Ty* vectorOf(ClassSym* vec, const Ty* elem) {
        auto key = std::make_pair(vec, elem);
        auto it = vectorTys_.find(key);
        if (it != vectorTys_.end()) return it->second;
        tyStore_.push_back(std::make_unique<Ty>(Ty{Ty::Inst, vec, elem}));
        return vectorTys_[key] = tyStore_.back().get();
    }
    static Prim primOf(const Ty* t) { return t && t->k == Ty::Inst ? t->cls->prim : Prim::None; }
    static bool isNumeric(const Ty* t) {
        Prim p = primOf(t);
        return p == Prim::Int || p == Prim::UInt || p == Prim::Number;
    }
    ClassSym* findClass(const Ns& ns, std::string_view name) {
        auto it = classes_.find(keyOf(ns, name));
        return it == classes_.end() || it->second.empty() ? nullptr : it->second.front();
    }
    Member* findGlobal(const Ns& ns, std::string_view name) {
        auto it = globals_.find(keyOf(ns, name));
        return it == globals_.end() || it->second.empty() ? nullptr : it->second.front();
    }
    ClassSym* builtin(Prim p);
    std::map<Prim, ClassSym*> builtins_;

    // Pools
    uint32_t nsIndex(const Ns& ns, int apiVersion = -1);
    uint32_t qname(const Ns& ns, std::string_view name, int apiVersion = -1) {
        return pb_.qname(nsIndex(ns, apiVersion), pb_.string(name));
    }
    uint32_t typeName(const Ty* t);
    uint32_t classQName(ClassSym* c) { return qname(c->ns, c->name, c->apiVersion); }
    // The definition's metadata entries; compiler directives ([direct]) are
    // not kept in the block.
    uint32_t metadataOf(const Definition* d, std::vector<uint32_t>& out);
    static bool hasDirective(const Definition* d, std::string_view name);
    // Reports [direct] on a definition that is no instance method of a class.
    void rejectDirect(const Definition* d);

    // Declarations (Declarations part)
    void declareFile(FileInfo& f);
    void declareList(NodeList<Stmt> body, Env* env, FileInfo& f, bool inPackage);
    void declareDefinition(Stmt* s, Env* env, FileInfo& f, bool inPackage);
    void declareVariable(VarDecl* d, VarBinding* b, Env* env, FileInfo& f, bool inPackage, bool nested);
    // Script and package `var` bindings that repeat an earlier one of the file.
    struct RepeatedVar {
        VarBinding* binding;
        Env* env;
        Member* first;
    };
    std::vector<RepeatedVar> repeatedVars_;
    std::map<VarBinding*, Member*> repeatOf_;
    ClassSym* declareClass(Definition* d, Env* env, FileInfo& f, bool inPackage);
    void declareMembers(ClassSym* c);
    Ns definitionNs(const Definition* d, Env* env, bool inPackage, ClassSym* owner, bool isStatic);
    int apiVersionOf(const Definition* d);
    void addGlobal(Member* m, SourceLoc loc);
    void addClass(ClassSym* c, SourceLoc loc);
    void resolveClass(ClassSym* c);
    void resolveSig(MethodSig& sig, const FunctionParts& fn, Env* env, bool ctor);
    const Ty* resolveType(TypeExpr* t, Env* env, bool allowVoid = false);
    ClassSym* lookupTypeName(std::string_view pkg, std::string_view name, Env* env);
    Member* lookupGlobalName(std::string_view name, Env* env);
    void rejectImportedTwin(const std::string& key, const std::string& name, SourceLoc loc);
    ClassSym* intrinsic(std::string_view name);
    Ns namespaceNamed(Expr* e, Env* env, ClassSym* owner, bool* ok);
    void checkOverrides(ClassSym* c);
    // How an override's signature differs from its base's, "" when it does not.
    std::string signatureDifference(const MethodSig& base, const MethodSig& over);
    static std::string typeText(const Ty* t);
    static std::string accessText(const Ns& ns);
    static std::string kindText(const Member* m);
    std::vector<ClassSym*> orderClasses();
    void place(ClassSym* c, std::vector<ClassSym*>& out);
    // The constant value of an expression; names are looked up in the static
    // constants of foldClass_ (and its bases), then in the globals of env.
    ConstVal fold(Expr* e, Env* env, int depth = 0);
    ClassSym* foldClass_ = nullptr;
    Member* staticConstant(ClassSym* c, std::string_view name);
    ConstVal foldConstant(Member* m, int depth);
    Member* findMember(ClassSym* c, std::string_view name, bool isStatic, bool write = false);
    std::vector<Ns> openNamespaces(Env* env, ClassSym* cls);
    // A constant's value as block b stores it (None for a kind that is no plain value).
    ConstVal importedValue(const qbc::Block& b, uint32_t index, uint8_t kind);
    const Ty* importedType(const qbc::Block& b, uint32_t mn);
    std::string importedKey(const qbc::Block& b, uint32_t mn, Ns* nsOut = nullptr,
                            std::string* nameOut = nullptr);
    struct PendingImport {
        const qbc::Block* block;
        ClassSym* cls;
        Member* m;
        uint32_t mn;
        std::vector<uint32_t> params;
        uint32_t ret;
    };
    std::vector<PendingImport> pendingTypes_;
    std::vector<std::unique_ptr<qbc::Block>> importBlocks_;

    // Code generation (CodeGen part)
    struct Fn;
    struct FnSetup;
    struct NameRef;
    struct MemberName;
    struct Ref;
    void generateClass(ClassSym* c);
    uint32_t generateFunction(FnSetup& setup);
    uint32_t methodInfo(const std::string& name, const MethodSig& sig, const FunctionParts* fn, Env* env,
                        ClassSym* cls, uint8_t flags);
    void generateScript(FileInfo& f);
    qbc::Trait memberTrait(Member* m, uint32_t initScope, bool instance);
    bool constantValue(const ConstVal& v, const Ty* type, uint32_t& index, uint8_t& kind);
    int ancestors(ClassSym* c) {
        int n = 0;
        for (ClassSym* b = c->base; b; b = b->base) n++;
        return n;
    }
    uint32_t openSet(Fn& f);
    uint32_t dynName(Fn& f, std::string_view name, uint8_t kind = qbc::mnkind::Multiname);
    NameRef resolveName(Fn& f, IdentifierExpr* id);
    std::optional<NameRef> packageQualified(Fn& f, MemberExpr* m);
    MemberName memberName(Fn& f, IdentifierExpr* member, const Ty* objType);
    const Ty* expr(Fn& f, Expr* e, bool want = true);
    const Ty* call(Fn& f, CallExpr* e, bool want);
    // Calls m on the receiver (on the stack, its arguments above it) by
    // method index when m is [direct] and the receiver's static type is
    // exactly its class; false when the call must dispatch.
    bool directCall(Fn& f, SourceLoc loc, Member* m, const Ty* receiver, uint32_t argc, bool want);
    const Ty* newExpr(Fn& f, NewExpr* e);
    const Ty* binary(Fn& f, BinaryExpr* e);
    const Ty* assign(Fn& f, AssignExpr* e, bool want);
    const Ty* update(Fn& f, UpdateExpr* e, bool want);
    const Ty* unary(Fn& f, UnaryExpr* e);
    const Ty* xml(Fn& f, XmlLiteral* e);
    const Ty* filter(Fn& f, FilterExpr* e);
    const Ty* functionExpr(Fn& f, FunctionExpr* e);
    void typeValue(Fn& f, TypeExpr* t);
    void args(Fn& f, NodeList<Expr> list, const MethodSig* sig);
    void checkArgs(SourceLoc loc, const std::string& what, const MethodSig& sig, size_t argc);
    void coerce(Fn& f, const Ty* from, const Ty* to);
    void pushDefault(Fn& f, const Ty* t);
    void pushNumber(Fn& f, double v);
    void pushString(Fn& f, std::string_view s) { f_op1(f, OP_pushstring, pb_.string(s)); }
    void f_op1(Fn& f, uint8_t op, uint32_t a);
    Ref reference(Fn& f, Expr* target);
    void checkWritable(ClassSym* from, Member* m, SourceLoc loc);
    const Ty* load(Fn& f, Ref& r);
    void store(Fn& f, Ref& r, uint32_t valueReg);
    void stmt(Fn& f, Stmt* s);
    void stmts(Fn& f, NodeList<Stmt> list);
    void varDecl(Fn& f, VarDecl* d);
    void loop(Fn& f, Stmt* s, const std::vector<std::string>& labels);
    void forIn(Fn& f, ForInStmt* s, const std::vector<std::string>& labels);
    void switchStmt(Fn& f, SwitchStmt* s, const std::vector<std::string>& labels);
    void tryStmt(Fn& f, TryStmt* s);
    void jumpOut(Fn& f, size_t target, bool toContinue);
    void leaveTries(Fn& f, size_t down, bool popScopes);
    void restoreScopes(Fn& f, size_t count);
    void condJump(Fn& f, Expr* e, bool jumpIf, Emitter::Label target);
};

// ---- Code generation: one function

struct Compiler::Impl::Fn {
    struct Local {
        bool slot = false;
        uint32_t reg = 0;
        uint32_t scopeIndex = 0;
        uint32_t slotId = 0;
        const Ty* type = nullptr;
    };
    struct Scope {
        enum K : uint8_t { This, Act, With, Catch } k;
        uint32_t reg = 0;
    };
    struct Jump {
        // Try: a try statement, with its finally block if it has one.
        enum K : uint8_t { Loop, Block, Try, ScopeEntry } k;
        std::vector<std::string> labels;
        Emitter::Label brk, cont;
        bool hasCont = false;
        bool takesBreak = false; // loops and switches take an unlabelled break
        size_t scopes = 0;
        BlockStmt* finallyBody = nullptr;
        size_t holes = 0; // Try: its entry in Fn::tryHoles
    };
    Fn* outer = nullptr;
    Env* env = nullptr;
    ClassSym* cls = nullptr;
    bool instance = false; // `this` is an instance of cls (methods and their closures)
    bool closure = false;
    Emitter em;
    std::vector<std::map<std::string, Local>> locals;
    std::vector<Scope> scopes;
    std::vector<Jump> jumps;
    bool activation = false;
    uint32_t actReg = 0;
    std::vector<qbc::Trait> actTraits;
    uint32_t argumentsReg = 0;
    bool hasArguments = false;
    const Ty* ret = nullptr;
    bool isCtor = false;
    std::vector<qbc::ExceptionInfo> handlers;
    uint32_t initScope = 0;
    std::string selfName;
    int withDepth = 0;
    std::vector<Ns> open;
    uint32_t openSetIndex = 0;
    bool classInit = false, scriptInit = false;
    // Per try statement: the code that leaving it runs (copies of finally
    // blocks on a break, continue or return), which its handlers must not cover.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> tryHoles;
};

struct Compiler::Impl::FnSetup {
    std::string name;
    FunctionParts* fn = nullptr;
    MethodSig sig;
    Env* env = nullptr;
    ClassSym* cls = nullptr;
    bool instance = false, isCtor = false, pushThis = true, native = false, noBody = false;
    bool classInit = false, scriptInit = false;
    uint32_t initScope = 0;
    Fn* outer = nullptr;
    std::string selfName;
    std::function<void(Fn&)> prologue;
    std::function<void(Fn&)> body; // in place of fn->body
    std::vector<Stmt*> hoist;      // statements whose var declarations are this function's locals
};

struct Compiler::Impl::NameRef {
    enum K : uint8_t { Local, Self, Outer, ThisMember, Lex, Dynamic } k = Dynamic;
    Fn::Local local;
    Member* m = nullptr;
    ClassSym* cls = nullptr;
    uint32_t mn = 0;
    const Ty* type = nullptr;
};

struct Compiler::Impl::MemberName {
    uint32_t mn = 0;
    uint32_t parts = 0;
    std::function<void()> emitParts;
    const Ty* type = nullptr;
    Member* m = nullptr;
    // A qualified name that names exactly this member of the object's class.
    Member* exact = nullptr;
};

struct Compiler::Impl::Ref {
    enum K : uint8_t { Reg, Slot, Prop, Super, Bad } k = Bad;
    uint32_t reg = 0; // Reg: the register; Slot: the scope index; Prop: the object's temp
    uint32_t slot = 0;
    uint32_t mn = 0, parts = 0;
    uint32_t part1 = 0, part2 = 0; // temps of the runtime parts
    bool init = false;             // a constant: written with initproperty
    const Ty* type = nullptr;
};

} // namespace qlc
