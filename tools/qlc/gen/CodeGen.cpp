// Code generation: functions, expressions, statements, classes and scripts.
#include "tools/qlc/gen/CompilerImpl.h"

namespace qlc {

namespace {

// What a function body declares and uses, found before its code is written.
struct BodyFacts {
    std::vector<VarBinding*> vars;
    std::vector<FunctionDecl*> functions;
    bool nested = false, usesArguments = false, usesSelf = false, dxns = false;
    bool varsAreMembers = false; // a script's variables are its traits, not locals
};

void scan(Node* n, BodyFacts& facts, const std::string& self) {
    if (!n) return;
    switch (n->kind) {
    case NodeKind::FunctionDecl: {
        auto* d = static_cast<FunctionDecl*>(n);
        facts.functions.push_back(d);
        facts.nested = true;
        return;
    }
    case NodeKind::FunctionExpr:
        facts.nested = true;
        return;
    case NodeKind::ClassDecl:
    case NodeKind::InterfaceDecl:
        return;
    case NodeKind::VarDecl:
        if (!facts.varsAreMembers)
            for (VarBinding* b : static_cast<VarDecl*>(n)->bindings) facts.vars.push_back(b);
        break;
    case NodeKind::DefaultXmlNamespaceStmt:
        facts.dxns = true;
        break;
    case NodeKind::IdentifierExpr: {
        auto* id = static_cast<IdentifierExpr*>(n);
        if (!id->qualifier && !id->attribute) {
            if (id->name == "arguments") facts.usesArguments = true;
            if (!self.empty() && id->name == self) facts.usesSelf = true;
        }
        break;
    }
    default:
        break;
    }
    forEachChild(n, [&](Node* c) { scan(c, facts, self); });
}

bool containsSuperCall(Node* n) {
    if (!n || n->kind == NodeKind::FunctionExpr || n->kind == NodeKind::FunctionDecl) return false;
    if (auto* c = dyn_cast<CallExpr>(n))
        if (c->callee && c->callee->kind == NodeKind::SuperExpr) return true;
    bool found = false;
    forEachChild(n, [&](Node* c) { found = found || containsSuperCall(c); });
    return found;
}

} // namespace

void Compiler::Impl::f_op1(Fn& f, uint8_t op, uint32_t a) {
    f.em.opU30(op, a);
}

uint32_t Compiler::Impl::openSet(Fn& f) {
    if (!f.openSetIndex) {
        std::vector<uint32_t> set;
        for (const Ns& ns : f.open) set.push_back(nsIndex(ns));
        f.openSetIndex = pb_.nsSet(set);
    }
    return f.openSetIndex;
}

uint32_t Compiler::Impl::dynName(Fn& f, std::string_view name, uint8_t kind) {
    qbc::Multiname m;
    m.kind = kind;
    m.name = name.empty() ? 0 : pb_.string(name);
    m.nsSet = openSet(f);
    return pb_.multiname(m);
}

uint32_t Compiler::Impl::methodInfo(const std::string& name, const MethodSig& sig, const FunctionParts* fn,
                                    Env* env, ClassSym* cls, uint8_t flags) {
    qbc::MethodInfo mi;
    mi.name = pb_.string(name);
    mi.returnType = typeName(sig.ret);
    for (const Ty* t : sig.params) mi.paramTypes.push_back(typeName(t));
    if (sig.rest) flags |= qbc::methodflag::NeedRest;
    if (fn) {
        size_t i = 0;
        for (Param* p : fn->params) {
            if (p->isRest) continue;
            const Ty* t = i < sig.params.size() ? sig.params[i] : any();
            i++;
            if (!p->defaultValue) continue;
            ClassSym* saved = foldClass_;
            foldClass_ = cls;
            ConstVal v = fold(p->defaultValue, env);
            foldClass_ = saved;
            qbc::OptionalValue o;
            if (v.k == ConstVal::None) {
                error(p->defaultValue->loc,
                      "the default value of '" + std::string(p->name) + "' must be a constant");
            } else if (!constantValue(v, t, o.index, o.kind)) {
                error(p->defaultValue->loc,
                      "the default value of '" + std::string(p->name) + "' does not suit its type");
            }
            mi.options.push_back(o);
        }
    }
    mi.flags = flags;
    block_.methods.push_back(std::move(mi));
    return uint32_t(block_.methods.size() - 1);
}

bool Compiler::Impl::constantValue(const ConstVal& v, const Ty* type, uint32_t& index, uint8_t& kind) {
    namespace vk = qbc::valuekind;
    Prim p = primOf(type);
    bool untyped = !type || type->k == Ty::Any || p == Prim::Object;
    index = 0;
    kind = 0;
    switch (v.k) {
    case ConstVal::None:
        return false;
    case ConstVal::Undefined:
        return true; // the type's default
    case ConstVal::Null:
        if (p == Prim::Int || p == Prim::UInt || p == Prim::Number || p == Prim::Boolean) return false;
        index = kind = vk::Null;
        return true;
    case ConstVal::Bool:
        if (!untyped && p != Prim::Boolean) return false;
        index = kind = v.b ? vk::True : vk::False;
        return true;
    case ConstVal::Str:
        if (!untyped && p != Prim::String) return false;
        index = pb_.string(v.str);
        kind = vk::Utf8;
        return true;
    case ConstVal::NsVal:
        if (!untyped && p != Prim::Namespace) return false;
        index = pb_.ns(nskind::Namespace, v.str);
        kind = nskind::Namespace;
        return true;
    case ConstVal::Num: {
        double d = v.num;
        bool integral = std::isfinite(d) && d == std::trunc(d) && !(d == 0 && std::signbit(d));
        bool fitsInt = integral && d >= -2147483648.0 && d <= 2147483647.0;
        if (p == Prim::Int || (untyped && fitsInt)) {
            if (!fitsInt) return false;
            index = pb_.intIndex(int32_t(d));
            kind = vk::Int;
            return true;
        }
        if (p == Prim::UInt) {
            if (!integral || d < 0 || d > 4294967295.0) return false;
            index = pb_.uintIndex(uint32_t(d));
            kind = vk::UInt;
            return true;
        }
        if (!untyped && p != Prim::Number) return false;
        if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN(); // one NaN, whatever made it
        index = pb_.doubleIndex(d);
        kind = vk::Double;
        return true;
    }
    }
    return false;
}

void Compiler::Impl::pushNumber(Fn& f, double v) {
    bool integral = std::isfinite(v) && v == std::trunc(v) && !(v == 0 && std::signbit(v));
    if (std::isnan(v))
        f.em.op(OP_pushnan);
    else if (integral && v >= -2147483648.0 && v <= 2147483647.0)
        f.em.pushInt(int32_t(v), pb_.intIndex(int32_t(v)));
    else if (integral && v >= 0 && v <= 4294967295.0)
        f.em.opU30(OP_pushuint, pb_.uintIndex(uint32_t(v)));
    else
        f.em.opU30(OP_pushdouble, pb_.doubleIndex(v));
}

void Compiler::Impl::pushDefault(Fn& f, const Ty* t) {
    switch (primOf(t)) {
    case Prim::Int:
    case Prim::UInt:
        f.em.pushInt(0, 0);
        if (primOf(t) == Prim::UInt) f.em.op(OP_convert_u);
        return;
    case Prim::Number:
        f.em.op(OP_pushnan);
        return;
    case Prim::Boolean:
        f.em.op(OP_pushfalse);
        return;
    default:
        break;
    }
    if (!t || t->k == Ty::Any)
        f.em.op(OP_pushundefined);
    else {
        f.em.op(OP_pushnull);
        coerce(f, nullTy(), t);
    }
}

void Compiler::Impl::coerce(Fn& f, const Ty* from, const Ty* to) {
    if (!to || to->k == Ty::Any || to->k == Ty::Void) return;
    if (from == to) return;
    Prim pt = primOf(to), pf = primOf(from);
    switch (pt) {
    case Prim::Int:
        f.em.op(OP_convert_i);
        return;
    case Prim::UInt:
        f.em.op(OP_convert_u);
        return;
    case Prim::Number:
        f.em.op(OP_convert_d);
        return;
    case Prim::Boolean:
        f.em.op(OP_convert_b);
        return;
    case Prim::String:
        if (pf != Prim::String) f.em.op(OP_coerce_s);
        return;
    case Prim::Object:
        if (from && from->k == Ty::Inst && pf != Prim::Int && pf != Prim::UInt && pf != Prim::Number &&
            pf != Prim::Boolean)
            return;
        f.em.op(OP_coerce_o);
        return;
    default:
        break;
    }
    if (to->k == Ty::ClassOf) {
        if (from && from->k == Ty::ClassOf) return;
        f.em.opU30(OP_coerce, typeName(to));
        return;
    }
    if (from && from->k == Ty::Null) {
        f.em.opU30(OP_coerce, typeName(to));
        return;
    }
    if (from && from->k == Ty::Inst && !to->elem && !from->elem)
        for (ClassSym* c = from->cls; c; c = c->base)
            if (c == to->cls) return;
    f.em.opU30(OP_coerce, typeName(to));
}

void Compiler::Impl::checkArgs(SourceLoc loc, const std::string& what, const MethodSig& sig, size_t argc) {
    if (argc < sig.required || (!sig.rest && argc > sig.params.size())) {
        std::string expected = sig.rest ? "at least " + std::to_string(sig.required)
                               : sig.required == sig.params.size() ? std::to_string(sig.required)
                                                                   : std::to_string(sig.required) + " to " +
                                                                         std::to_string(sig.params.size());
        error(loc, "wrong number of arguments to " + what + ": expected " + expected + ", got " +
                       std::to_string(argc));
    }
}

void Compiler::Impl::args(Fn& f, NodeList<Expr> list, const MethodSig* sig) {
    for (size_t i = 0; i < list.size(); i++) {
        const Ty* t = expr(f, list[i]);
        if (sig && i < sig->params.size()) coerce(f, t, sig->params[i]);
    }
}

uint32_t Compiler::Impl::generateFunction(FnSetup& s) {
    BodyFacts facts;
    facts.varsAreMembers = s.scriptInit;
    if (s.fn)
        for (size_t i = 0; i < s.fn->params.size(); i++)
            for (size_t k = 0; k < i; k++)
                if (s.fn->params[k]->name == s.fn->params[i]->name) {
                    error(s.fn->params[i]->loc,
                          "duplicate parameter '" + std::string(s.fn->params[i]->name) + "'");
                    break;
                }
    if (s.fn && s.fn->body) scan(s.fn->body, facts, s.selfName);
    for (Stmt* st : s.hoist) scan(st, facts, s.selfName);
    if (s.fn)
        for (Param* p : s.fn->params)
            if (p->name == "arguments") facts.usesArguments = false;
    uint8_t flags = 0;
    bool hasBody = !s.noBody && !s.native;
    if (s.native) flags |= qbc::methodflag::Native;
    if (hasBody && facts.nested) flags |= qbc::methodflag::NeedActivation;
    if (hasBody && facts.dxns) flags |= qbc::methodflag::SetDxns;
    bool wantsArguments = hasBody && !s.sig.rest && (facts.usesArguments || facts.usesSelf);
    if (wantsArguments) flags |= qbc::methodflag::NeedArguments;
    uint32_t index = methodInfo(s.name, s.sig, s.fn, s.env, s.cls, flags);
    if (!hasBody) return index;

    Fn f;
    f.outer = s.outer;
    f.env = s.env;
    f.cls = s.cls;
    f.instance = s.instance;
    f.closure = s.outer != nullptr;
    f.ret = s.sig.ret;
    f.isCtor = s.isCtor;
    f.classInit = s.classInit;
    f.scriptInit = s.scriptInit;
    f.initScope = s.initScope;
    f.selfName = facts.usesSelf && wantsArguments ? s.selfName : std::string();
    f.activation = facts.nested;
    f.open = openNamespaces(s.env, s.cls);
    f.locals.emplace_back();
    auto& locals = f.locals.back();

    // Registers: 0 the receiver, then the parameters, then the rest array or arguments.
    uint32_t reg = 1;
    std::vector<std::pair<std::string, Fn::Local>> params;
    if (s.fn) {
        size_t i = 0;
        for (Param* p : s.fn->params) {
            Fn::Local l;
            l.reg = reg++;
            l.type = p->isRest ? &lookupTypeName("", "Array", nullptr)->inst
                               : (i < s.sig.params.size() ? s.sig.params[i] : any());
            if (!p->isRest) i++;
            params.emplace_back(std::string(p->name), l);
        }
    }
    if (wantsArguments) {
        f.hasArguments = true;
        f.argumentsReg = reg++;
        params.emplace_back(
            "arguments", Fn::Local{false, f.argumentsReg, 0, 0, &lookupTypeName("", "Array", nullptr)->inst});
    }
    f.em.reserveRegisters(reg);

    if (s.pushThis) {
        f.em.getLocal(0);
        f.em.op(OP_pushscope);
        f.scopes.push_back({Fn::Scope::This, 0});
    }
    // A `var` that repeats a parameter or another `var` of the function is
    // the same variable, and must repeat its type.
    std::vector<std::pair<std::string, const Ty*>> vars;
    std::map<std::string, const Ty*> typeOf;
    std::set<std::string> seen;
    for (auto& [n, l] : params) {
        seen.insert(n);
        typeOf.emplace(n, l.type);
    }
    for (VarBinding* b : facts.vars) {
        std::string n(b->name);
        const Ty* t = resolveType(b->type, s.env);
        auto [first, fresh] = typeOf.emplace(n, t);
        if (!fresh && first->second != t && n != "arguments")
            error(b->loc, "'" + n + "' is declared again with another type ('" + typeText(t) + "' for '" +
                              typeText(first->second) + "')");
        if (seen.insert(n).second) vars.emplace_back(n, t);
    }
    for (FunctionDecl* d : facts.functions)
        if (seen.insert(std::string(d->name)).second)
            vars.emplace_back(std::string(d->name), &lookupTypeName("", "Function", nullptr)->inst);

    if (f.activation) {
        f.actReg = f.em.newRegister();
        f.em.op(OP_newactivation);
        f.em.op(OP_dup);
        f.em.setLocal(f.actReg);
        f.em.op(OP_pushscope);
        uint32_t scopeIndex = uint32_t(f.scopes.size());
        f.scopes.push_back({Fn::Scope::Act, f.actReg});
        uint32_t slot = 0;
        auto addSlot = [&](const std::string& n, const Ty* t) {
            qbc::Trait tr;
            tr.name = qname(publicNs(), n);
            tr.kind = qbc::TraitKind::Slot;
            tr.slotId = ++slot;
            tr.typeName = typeName(t);
            f.actTraits.push_back(tr);
            Fn::Local l;
            l.slot = true;
            l.scopeIndex = scopeIndex;
            l.slotId = slot;
            l.type = t;
            return l;
        };
        for (auto& [n, l] : params) {
            Fn::Local sl = addSlot(n, l.type);
            f.em.getLocal(f.actReg);
            f.em.getLocal(l.reg);
            f.em.opU30(OP_setslot, sl.slotId);
            locals[n] = sl;
        }
        for (auto& [n, t] : vars) {
            Fn::Local sl = addSlot(n, t);
            locals[n] = sl;
            f.em.getLocal(f.actReg);
            pushDefault(f, t);
            f.em.opU30(OP_setslot, sl.slotId);
        }
        for (FunctionDecl* d : facts.functions) {
            Fn::Local& l = locals[std::string(d->name)];
            FnSetup inner;
            inner.name = std::string(d->name);
            inner.fn = &d->fn;
            resolveSig(inner.sig, d->fn, s.env, false);
            inner.env = s.env;
            inner.cls = s.cls;
            inner.instance = s.instance;
            inner.pushThis = false;
            inner.outer = &f;
            inner.initScope = f.initScope + uint32_t(f.scopes.size());
            uint32_t m = generateFunction(inner);
            f.em.getLocal(f.actReg);
            f.em.opU30(OP_newfunction, m);
            f.em.opU30(OP_setslot, l.slotId);
        }
    } else {
        for (auto& [n, l] : params) locals[n] = l;
        for (auto& [n, t] : vars) {
            Fn::Local l;
            l.reg = f.em.newRegister();
            l.type = t;
            locals[n] = l;
            pushDefault(f, t);
            f.em.setLocal(l.reg);
        }
    }
    if (s.prologue) s.prologue(f);
    if (s.body)
        s.body(f);
    else if (s.fn && s.fn->body)
        stmts(f, s.fn->body->body);
    if (f.em.reachable()) {
        if (!f.ret || f.ret->k == Ty::Void || f.ret->k == Ty::Any || f.isCtor)
            f.em.op(OP_returnvoid);
        else {
            f.em.op(OP_pushundefined);
            coerce(f, any(), f.ret);
            f.em.op(OP_returnvalue);
        }
    }
    qbc::MethodBody body;
    body.method = index;
    body.code = f.em.finish();
    if (!f.em.problem().empty())
        error(s.fn && s.fn->body ? s.fn->body->loc : SourceLoc{},
              "internal error in code generation: " + f.em.problem());
    body.maxStack = f.em.maxStack();
    body.localCount = f.em.registerCount();
    body.initScopeDepth = f.initScope;
    body.maxScopeDepth = f.initScope + f.em.maxScope();
    body.exceptions = std::move(f.handlers);
    body.traits = std::move(f.actTraits);
    block_.bodies.push_back(std::move(body));
    return index;
}

} // namespace qlc

namespace qlc {

namespace {

std::string numberKey(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e21) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    for (int prec = 1; prec <= 17; prec++) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) return buf;
    }
    return "NaN";
}

} // namespace

// ---- Names

Compiler::Impl::NameRef Compiler::Impl::resolveName(Fn& f, IdentifierExpr* id) {
    NameRef r;
    std::string name(id->name);
    for (auto it = f.locals.rbegin(); it != f.locals.rend(); ++it) {
        auto l = it->find(name);
        if (l != it->end()) {
            r.k = NameRef::Local;
            r.local = l->second;
            r.type = l->second.type;
            return r;
        }
    }
    if (!f.selfName.empty() && name == f.selfName) {
        r.k = NameRef::Self;
        r.type = &lookupTypeName("", "Function", nullptr)->inst;
        return r;
    }
    auto memberType = [&](Member* m) -> const Ty* {
        switch (m->k) {
        case Member::Method:
            return &lookupTypeName("", "Function", nullptr)->inst;
        case Member::ClassDef:
            return m->classDef ? &m->classDef->classOf : any();
        case Member::NamespaceDef:
            return &lookupTypeName("", "Namespace", nullptr)->inst;
        default:
            return m->type ? m->type : any();
        }
    };
    if (f.withDepth == 0) {
        for (Fn* o = f.outer; o; o = o->outer)
            for (auto it = o->locals.rbegin(); it != o->locals.rend(); ++it) {
                auto l = it->find(name);
                if (l != it->end()) {
                    r.k = NameRef::Outer;
                    r.mn = qname(publicNs(), name);
                    r.type = l->second.type;
                    return r;
                }
            }
        if (f.cls) {
            Member* m = f.instance ? findMember(f.cls, name, false) : nullptr;
            if (m) {
                r.k = f.closure ? NameRef::Lex : NameRef::ThisMember;
                r.m = m;
                r.mn = qname(m->ns, m->name);
                r.type = memberType(m);
                return r;
            }
            if ((m = findMember(f.cls, name, true))) {
                r.k = NameRef::Lex;
                r.m = m;
                r.mn = qname(m->ns, m->name);
                r.type = memberType(m);
                return r;
            }
        }
        Member* g = lookupGlobalName(name, f.env);
        // An imported definition gives way to a class of the block's own.
        ClassSym* c = g && g->decl ? nullptr : lookupTypeName("", name, f.env);
        if (g && (!c || c->imported)) {
            r.k = NameRef::Lex;
            r.m = g;
            r.mn = qname(g->ns, g->name);
            r.type = memberType(g);
            return r;
        }
        if (c) {
            r.k = NameRef::Lex;
            r.cls = c;
            r.mn = classQName(c);
            r.type = &c->classOf;
            return r;
        }
    }
    r.k = NameRef::Dynamic;
    r.mn = dynName(f, name);
    r.type = any();
    return r;
}

Compiler::Impl::MemberName Compiler::Impl::memberName(Fn& f, IdentifierExpr* id, const Ty* objType) {
    MemberName r;
    r.type = any();
    auto mk = [&](uint8_t kind, uint32_t name, uint32_t ns = 0, bool set = false) {
        qbc::Multiname m;
        m.kind = kind;
        m.name = name;
        m.ns = ns;
        if (set) m.nsSet = openSet(f);
        return pb_.multiname(m);
    };
    namespace mk_ = qbc::mnkind;
    uint32_t nameIndex = id->name.empty() ? 0 : pb_.string(id->name);
    if (id->qualifier) {
        Ns ns;
        bool known = false;
        if (auto* kw = dyn_cast<NamespaceKeywordExpr>(id->qualifier)) {
            known = true;
            if (kw->which == AttrPublic)
                ns = publicNs();
            else if (kw->which == AttrInternal)
                ns = internalNs(f.env->pkg);
            else if (!f.cls) {
                error(kw->loc, "'private' and 'protected' qualify names only in a class");
                ns = publicNs();
            } else
                ns = kw->which == AttrPrivate ? f.cls->privateNs : f.cls->protectedNs;
        } else if (auto* q = dyn_cast<IdentifierExpr>(id->qualifier);
                   q && !q->qualifier && !q->name.empty()) {
            Member* m = nullptr;
            for (ClassSym* c = f.cls; c && !m; c = c->base)
                for (Member* cm : c->members)
                    if (cm->k == Member::NamespaceDef && cm->name == q->name) m = cm;
            bool local = false;
            for (auto& l : f.locals) local = local || l.count(std::string(q->name));
            if (!m && !local) m = lookupGlobalName(q->name, f.env);
            if (m &&
                (m->k == Member::NamespaceDef || (m->k == Member::Const && m->value.k == ConstVal::NsVal))) {
                known = true;
                ns = Ns{nskind::Namespace, m->value.str, 0};
            }
        }
        if (known) {
            if (id->nameExpr) {
                uint32_t nsi = nsIndex(ns);
                r.parts = 2;
                r.emitParts = [this, &f, nsi, id] {
                    f.em.opU30(OP_pushnamespace, nsi);
                    expr(f, id->nameExpr);
                    f.em.op(OP_coerce_s);
                };
                r.mn = mk(id->attribute ? mk_::RTQNameLA : mk_::RTQNameL, 0);
            } else {
                r.mn = mk(id->attribute ? mk_::QNameA : mk_::QName, nameIndex, nsIndex(ns));
                if (objType && (objType->k == Ty::Inst || objType->k == Ty::ClassOf) && !id->attribute) {
                    if (Member* m = findMember(objType->cls, id->name, objType->k == Ty::ClassOf))
                        if (m->ns == ns) r.type = m->type ? m->type : any();
                    for (ClassSym* c = objType->cls; c && !r.exact; c = c->base)
                        for (Member* cm : c->members)
                            if (cm->name == id->name && cm->ns == ns &&
                                cm->isStatic == (objType->k == Ty::ClassOf))
                                r.exact = cm;
                }
            }
            return r;
        }
        Expr* q = id->qualifier;
        uint32_t nsType = typeName(&lookupTypeName("", "Namespace", nullptr)->inst);
        if (id->nameExpr) {
            r.parts = 2;
            r.emitParts = [this, &f, q, id, nsType] {
                expr(f, q);
                f.em.opU30(OP_coerce, nsType);
                expr(f, id->nameExpr);
                f.em.op(OP_coerce_s);
            };
            r.mn = mk(id->attribute ? mk_::RTQNameLA : mk_::RTQNameL, 0);
        } else {
            r.parts = 1;
            r.emitParts = [this, &f, q, nsType] {
                expr(f, q);
                f.em.opU30(OP_coerce, nsType);
            };
            r.mn = mk(id->attribute ? mk_::RTQNameA : mk_::RTQName, nameIndex);
        }
        return r;
    }
    if (id->nameExpr) {
        r.parts = 1;
        r.emitParts = [this, &f, id] { expr(f, id->nameExpr); };
        r.mn = mk(id->attribute ? mk_::MultinameLA : mk_::MultinameL, 0, 0, true);
        return r;
    }
    if (id->wildcard || id->attribute) {
        r.mn = mk(id->attribute ? mk_::MultinameA : mk_::Multiname, id->wildcard ? 0 : nameIndex, 0, true);
        return r;
    }
    if (objType && (objType->k == Ty::Inst || objType->k == Ty::ClassOf)) {
        bool isStatic = objType->k == Ty::ClassOf;
        if (Member* m = findMember(objType->cls, id->name, isStatic)) {
            bool visible = m->ns.isPublicKind() && m->ns.uri.empty();
            for (const Ns& o : f.open) visible = visible || o == m->ns;
            if (visible) {
                r.m = m;
                r.exact = m;
                r.mn = qname(m->ns, m->name);
                r.type = m->k == Member::Method ? &lookupTypeName("", "Function", nullptr)->inst
                         : m->k == Member::ClassDef && m->classDef ? &m->classDef->classOf
                                                                   : (m->type ? m->type : any());
                return r;
            }
        }
    }
    r.mn = mk(mk_::Multiname, nameIndex, 0, true);
    return r;
}

// A package-qualified definition used as a value ("vantel.utils.ByteArray").
std::optional<Compiler::Impl::NameRef> Compiler::Impl::packageQualified(Fn& f, MemberExpr* m) {
    auto plain = [](IdentifierExpr* id) {
        return id && !id->qualifier && !id->attribute && !id->wildcard && !id->nameExpr && !id->name.empty();
    };
    if (m->descendants || !plain(m->member)) return std::nullopt;
    std::vector<std::string_view> parts;
    Expr* o = m->object;
    while (auto* mo = dyn_cast<MemberExpr>(o)) {
        if (mo->descendants || !plain(mo->member)) return std::nullopt;
        parts.insert(parts.begin(), mo->member->name);
        o = mo->object;
    }
    auto* root = dyn_cast<IdentifierExpr>(o);
    if (!plain(root)) return std::nullopt;
    parts.insert(parts.begin(), root->name);
    std::string pkg;
    for (std::string_view p : parts) pkg += (pkg.empty() ? "" : ".") + std::string(p);
    if (!packages_.count(pkg)) return std::nullopt;
    std::string first(root->name);
    for (Fn* k = &f; k; k = k->outer)
        for (auto& l : k->locals)
            if (l.count(first)) return std::nullopt;
    if ((f.cls && (findMember(f.cls, first, false) || findMember(f.cls, first, true))) ||
        lookupGlobalName(first, f.env) || lookupTypeName("", first, f.env))
        return std::nullopt;
    NameRef r;
    r.k = NameRef::Lex;
    ClassSym* c = findClass(publicNs(pkg), m->member->name);
    if (!c && f.env->pkg == pkg) c = findClass(internalNs(pkg), m->member->name);
    if (c) {
        r.cls = c;
        r.mn = classQName(c);
        r.type = &c->classOf;
        return r;
    }
    Member* g = findGlobal(publicNs(pkg), m->member->name);
    if (!g && f.env->pkg == pkg) g = findGlobal(internalNs(pkg), m->member->name);
    if (!g) return std::nullopt;
    r.m = g;
    r.mn = qname(g->ns, g->name);
    r.type =
        g->k == Member::Method ? &lookupTypeName("", "Function", nullptr)->inst : (g->type ? g->type : any());
    return r;
}

// ---- Expressions

void Compiler::Impl::typeValue(Fn& f, TypeExpr* t) {
    if (!t || t->kind == NodeKind::AnyType) {
        f.em.op(OP_pushnull);
        return;
    }
    const Ty* ty = resolveType(t, f.env);
    if (ty->k != Ty::Inst) {
        f.em.op(OP_pushnull);
        return;
    }
    f.em.opName(OP_getlex, classQName(ty->cls), 0);
    if (auto* n = dyn_cast<NamedType>(t); n && n->argument) {
        typeValue(f, n->argument);
        f.em.opU30(OP_applytype, 1);
    }
}

void Compiler::Impl::condJump(Fn& f, Expr* e, bool jumpIf, Emitter::Label target) {
    if (auto* u = dyn_cast<UnaryExpr>(e); u && u->op == UnaryOp::Not) {
        condJump(f, u->operand, !jumpIf, target);
        return;
    }
    expr(f, e);
    f.em.branch(jumpIf ? OP_iftrue : OP_iffalse, target);
}

const Ty* Compiler::Impl::expr(Fn& f, Expr* e, bool want) {
    const Ty* t = any();
    Emitter& em = f.em;
    switch (e->kind) {
    case NodeKind::NumberLiteral: {
        double v = static_cast<NumberLiteral*>(e)->value;
        pushNumber(f, v);
        bool integral = std::isfinite(v) && v == std::trunc(v) && !(v == 0 && std::signbit(v));
        t = integral && v >= -2147483648.0 && v <= 2147483647.0 ? &builtin(Prim::Int)->inst
            : integral && v >= 0 && v <= 4294967295.0           ? &builtin(Prim::UInt)->inst
                                                                : &builtin(Prim::Number)->inst;
        break;
    }
    case NodeKind::StringLiteral:
        pushString(f, static_cast<StringLiteral*>(e)->value);
        t = &builtin(Prim::String)->inst;
        break;
    case NodeKind::BooleanLiteral:
        em.op(static_cast<BooleanLiteral*>(e)->value ? OP_pushtrue : OP_pushfalse);
        t = &builtin(Prim::Boolean)->inst;
        break;
    case NodeKind::NullLiteral:
        em.op(OP_pushnull);
        t = nullTy();
        break;
    case NodeKind::RegExpLiteral: {
        auto* r = static_cast<RegExpLiteral*>(e);
        uint32_t mn = qname(publicNs(), "RegExp");
        em.opName(OP_findpropstrict, mn, 0);
        pushString(f, r->pattern);
        pushString(f, r->flags);
        em.opName(OP_constructprop, mn, 0, 2, true);
        if (ClassSym* c = lookupTypeName("", "RegExp", nullptr)) t = &c->inst;
        break;
    }
    case NodeKind::ThisExpr:
    case NodeKind::SuperExpr:
        em.getLocal(0);
        if (f.cls && !f.closure) t = f.instance ? &f.cls->inst : &f.cls->classOf;
        break;
    case NodeKind::IdentifierExpr: {
        auto* id = static_cast<IdentifierExpr*>(e);
        if (id->qualifier || id->attribute || id->wildcard || id->nameExpr || id->name.empty()) {
            MemberName mn = memberName(f, id, nullptr);
            if (mn.parts) mn.emitParts();
            em.opName(OP_findpropstrict, mn.mn, mn.parts);
            if (mn.parts) mn.emitParts();
            em.opName(OP_getproperty, mn.mn, mn.parts);
            t = mn.type;
            break;
        }
        NameRef r = resolveName(f, id);
        if (r.k == NameRef::Dynamic || (r.k == NameRef::Lex && r.m && !r.m->decl && !r.m->owner)) {
            if (id->name == "undefined") {
                em.op(OP_pushundefined);
                break;
            }
            if (id->name == "NaN") {
                em.op(OP_pushnan);
                t = &builtin(Prim::Number)->inst;
                break;
            }
        }
        switch (r.k) {
        case NameRef::Local:
            if (r.local.slot) {
                em.getScopeObject(r.local.scopeIndex);
                em.opU30(OP_getslot, r.local.slotId);
            } else {
                em.getLocal(r.local.reg);
            }
            break;
        case NameRef::Self:
            em.getLocal(f.argumentsReg);
            em.opName(OP_getproperty, dynName(f, "callee"), 0);
            break;
        case NameRef::ThisMember:
            em.getLocal(0);
            em.opName(OP_getproperty, r.mn, 0);
            break;
        default:
            em.opName(OP_getlex, r.mn, 0);
            break;
        }
        t = r.type;
        break;
    }
    case NodeKind::NamespaceKeywordExpr: {
        auto* kw = static_cast<NamespaceKeywordExpr*>(e);
        Ns ns = kw->which == AttrPublic     ? publicNs()
                : kw->which == AttrInternal ? internalNs(f.env->pkg)
                : !f.cls                    ? publicNs()
                : kw->which == AttrPrivate  ? f.cls->privateNs
                                            : f.cls->protectedNs;
        em.opU30(OP_pushnamespace, nsIndex(ns));
        t = &lookupTypeName("", "Namespace", nullptr)->inst;
        break;
    }
    case NodeKind::MemberExpr: {
        auto* m = static_cast<MemberExpr*>(e);
        if (m->object->kind == NodeKind::SuperExpr) {
            if (!f.cls || !f.cls->base || !f.instance)
                error(m->object->loc, "'super' needs a method of a class with a base class");
            em.getLocal(0);
            MemberName mn = memberName(f, m->member, f.cls && f.cls->base ? &f.cls->base->inst : nullptr);
            if (mn.parts) mn.emitParts();
            em.opName(OP_getsuper, mn.mn, mn.parts);
            t = mn.type;
            break;
        }
        if (auto q = packageQualified(f, m)) {
            em.opName(OP_getlex, q->mn, 0);
            t = q->type;
            break;
        }
        const Ty* ot = expr(f, m->object);
        MemberName mn = memberName(f, m->member, m->descendants ? nullptr : ot);
        if (mn.parts) mn.emitParts();
        em.opName(m->descendants ? OP_getdescendants : OP_getproperty, mn.mn, mn.parts);
        t = mn.type;
        break;
    }
    case NodeKind::IndexExpr: {
        auto* ix = static_cast<IndexExpr*>(e);
        uint32_t mn = dynName(f, "", qbc::mnkind::MultinameL);
        if (ix->object->kind == NodeKind::SuperExpr) {
            em.getLocal(0);
            expr(f, ix->index);
            em.opName(OP_getsuper, mn, 1);
            break;
        }
        const Ty* ot = expr(f, ix->object);
        const Ty* it = expr(f, ix->index);
        em.opName(OP_getproperty, mn, 1);
        if (ot->k == Ty::Inst && ot->cls->prim == Prim::Vector && ot->elem && isNumeric(it)) t = ot->elem;
        break;
    }
    case NodeKind::CallExpr:
        return call(f, static_cast<CallExpr*>(e), want);
    case NodeKind::NewExpr:
        t = newExpr(f, static_cast<NewExpr*>(e));
        break;
    case NodeKind::UnaryExpr:
        t = unary(f, static_cast<UnaryExpr*>(e));
        break;
    case NodeKind::UpdateExpr:
        return update(f, static_cast<UpdateExpr*>(e), want);
    case NodeKind::BinaryExpr:
        t = binary(f, static_cast<BinaryExpr*>(e));
        break;
    case NodeKind::AssignExpr:
        return assign(f, static_cast<AssignExpr*>(e), want);
    case NodeKind::ConditionalExpr: {
        auto* c = static_cast<ConditionalExpr*>(e);
        Emitter::Label other = em.newLabel(), end = em.newLabel();
        condJump(f, c->cond, false, other);
        const Ty* t1 = expr(f, c->then);
        em.branch(OP_jump, end);
        em.bind(other);
        const Ty* t2 = expr(f, c->otherwise);
        if (t1 != t2) em.op(OP_coerce_a);
        em.bind(end);
        t = t1 == t2 ? t1 : any();
        break;
    }
    case NodeKind::CommaExpr: {
        auto* c = static_cast<CommaExpr*>(e);
        for (size_t i = 0; i + 1 < c->exprs.size(); i++) expr(f, c->exprs[i], false);
        return expr(f, c->exprs.back(), want);
    }
    case NodeKind::ArrayLiteral: {
        auto* a = static_cast<ArrayLiteral*>(e);
        for (Expr* x : a->elements) {
            if (x)
                expr(f, x);
            else
                em.op(OP_pushundefined);
        }
        em.opU30(OP_newarray, uint32_t(a->elements.size()));
        // A hole is an absent element, not one holding undefined: its
        // place is deleted again, which leaves the length as it is.
        for (size_t i = 0; i < a->elements.size(); i++) {
            if (a->elements[i]) continue;
            em.op(OP_dup);
            em.pushInt(int32_t(i), pb_.intIndex(int32_t(i)));
            em.opName(OP_deleteproperty, dynName(f, "", qbc::mnkind::MultinameL), 1);
            em.op(OP_pop);
        }
        t = &builtin(Prim::Array)->inst;
        break;
    }
    case NodeKind::ObjectLiteral: {
        auto* o = static_cast<ObjectLiteral*>(e);
        for (ObjectProperty* p : o->properties) {
            if (auto* id = dyn_cast<IdentifierExpr>(p->key))
                pushString(f, id->name);
            else if (auto* s = dyn_cast<StringLiteral>(p->key))
                pushString(f, s->value);
            else if (auto* n = dyn_cast<NumberLiteral>(p->key))
                pushString(f, numberKey(n->value));
            else {
                expr(f, p->key);
                em.op(OP_convert_s);
            }
            expr(f, p->value);
        }
        em.opU30(OP_newobject, uint32_t(o->properties.size()));
        t = &builtin(Prim::Object)->inst;
        break;
    }
    case NodeKind::VectorLiteral: {
        auto* v = static_cast<VectorLiteral*>(e);
        ClassSym* vec = lookupTypeName("", "Vector", nullptr);
        const Ty* elem = resolveType(v->elementType, f.env);
        em.opName(OP_getlex, classQName(vec), 0);
        typeValue(f, v->elementType);
        em.opU30(OP_applytype, 1);
        em.pushInt(int32_t(v->elements.size()), pb_.intIndex(int32_t(v->elements.size())));
        em.opU30(OP_construct, 1);
        uint32_t mn = dynName(f, "", qbc::mnkind::MultinameL);
        for (size_t i = 0; i < v->elements.size(); i++) {
            em.op(OP_dup);
            em.pushInt(int32_t(i), pb_.intIndex(int32_t(i)));
            coerce(f, expr(f, v->elements[i]), elem);
            em.opName(OP_setproperty, mn, 1);
        }
        t = vectorOf(vec, elem);
        break;
    }
    case NodeKind::XmlLiteral:
        t = xml(f, static_cast<XmlLiteral*>(e));
        break;
    case NodeKind::FunctionExpr:
        t = functionExpr(f, static_cast<FunctionExpr*>(e));
        break;
    case NodeKind::FilterExpr:
        t = filter(f, static_cast<FilterExpr*>(e));
        break;
    case NodeKind::TypeApplyExpr: {
        auto* a = static_cast<TypeApplyExpr*>(e);
        expr(f, a->base);
        for (TypeExpr* x : a->args) typeValue(f, x);
        em.opU30(OP_applytype, uint32_t(a->args.size()));
        break;
    }
    default:
        error(e->loc, "this expression cannot be compiled here");
        em.op(OP_pushundefined);
        break;
    }
    if (!want) em.op(OP_pop);
    return t;
}

const Ty* Compiler::Impl::functionExpr(Fn& f, FunctionExpr* e) {
    FnSetup s;
    s.name = std::string(e->name);
    s.fn = &e->fn;
    resolveSig(s.sig, e->fn, f.env, false);
    s.env = f.env;
    s.cls = f.cls;
    s.instance = f.instance;
    s.pushThis = false;
    s.outer = &f;
    s.initScope = f.initScope + uint32_t(f.scopes.size());
    s.selfName = std::string(e->name);
    uint32_t m = generateFunction(s);
    f.em.opU30(OP_newfunction, m);
    return &lookupTypeName("", "Function", nullptr)->inst;
}

bool Compiler::Impl::directCall(Fn& f, SourceLoc loc, Member* m, const Ty* receiver, uint32_t argc,
                                bool want) {
    if (!m || !m->direct || !receiver || receiver->k != Ty::Inst || receiver->cls != m->owner) return false;
    if (m->methodIndex < 0) {
        error(loc, "the direct call of '" + m->name + "' must come after its definition");
        return false;
    }
    f.em.opU30U30(OP_callstatic, uint32_t(m->methodIndex), argc);
    if (!want) f.em.op(OP_pop);
    return true;
}

const Ty* Compiler::Impl::call(Fn& f, CallExpr* e, bool want) {
    Emitter& em = f.em;
    uint32_t argc = uint32_t(e->args.size());
    const Ty* t = any();
    auto callProp = [&](uint32_t mn, uint32_t parts) {
        em.opName(want ? OP_callproperty : OP_callpropvoid, mn, parts, argc, true);
        if (!want) return;
    };
    if (e->callee->kind == NodeKind::SuperExpr) {
        if (!f.isCtor || !f.cls)
            error(e->loc, "'super()' is allowed only in a constructor");
        else if (!f.cls->base)
            error(e->loc, "class '" + f.cls->name + "' has no base class to construct");
        em.getLocal(0);
        const MethodSig* sig = f.cls && f.cls->base && f.cls->base->ctorKnown ? &f.cls->base->ctor : nullptr;
        if (sig) checkArgs(e->loc, "the constructor of '" + f.cls->base->name + "'", *sig, argc);
        args(f, e->args, sig);
        em.opU30(OP_constructsuper, argc);
        if (want) em.op(OP_pushundefined);
        return any();
    }
    if (auto* id = dyn_cast<IdentifierExpr>(e->callee);
        id && !id->qualifier && !id->attribute && !id->wildcard && !id->nameExpr && !id->name.empty()) {
        NameRef r = resolveName(f, id);
        if (r.k == NameRef::Lex && r.cls && argc == 1) {
            uint8_t conv = 0;
            switch (r.cls->prim) {
            case Prim::Int:
                conv = OP_convert_i;
                break;
            case Prim::UInt:
                conv = OP_convert_u;
                break;
            case Prim::Number:
                conv = OP_convert_d;
                break;
            case Prim::Boolean:
                conv = OP_convert_b;
                break;
            case Prim::String:
                conv = OP_convert_s;
                break;
            default:
                break;
            }
            if (conv) {
                expr(f, e->args[0]);
                em.op(conv);
                if (!want) em.op(OP_pop);
                return &r.cls->inst;
            }
        }
        if (r.k == NameRef::Local || r.k == NameRef::Self) {
            IdentifierExpr tmp = *id;
            expr(f, &tmp);
            em.op(OP_pushnull);
            args(f, e->args, nullptr);
            em.opU30(OP_call, argc);
            if (!want) em.op(OP_pop);
            return any();
        }
        const MethodSig* sig = nullptr;
        if (r.m && r.m->k == Member::Method) {
            sig = &r.m->sig;
            checkArgs(e->loc, "'" + r.m->name + "'", *sig, argc);
            t = sig->ret && sig->ret->k != Ty::Void ? sig->ret : any();
        } else if (r.cls) {
            t = &r.cls->inst;
        }
        if (r.k == NameRef::ThisMember)
            em.getLocal(0);
        else
            em.opName(OP_findpropstrict, r.mn, 0);
        args(f, e->args, sig);
        if (r.k == NameRef::ThisMember && f.instance && f.cls &&
            directCall(f, e->loc, r.m, &f.cls->inst, argc, want))
            return t;
        callProp(r.mn, 0);
        return t;
    }
    if (auto* m = dyn_cast<MemberExpr>(e->callee); m && !m->descendants) {
        if (auto q = packageQualified(f, m)) {
            const MethodSig* sig = q->m && q->m->k == Member::Method ? &q->m->sig : nullptr;
            if (sig) {
                checkArgs(e->loc, "'" + q->m->name + "'", *sig, argc);
                t = sig->ret && sig->ret->k != Ty::Void ? sig->ret : any();
            } else if (q->cls) {
                t = &q->cls->inst;
            }
            em.opName(OP_findpropstrict, q->mn, 0);
            args(f, e->args, sig);
            callProp(q->mn, 0);
            return t;
        }
        bool super = m->object->kind == NodeKind::SuperExpr;
        const Ty* ot = super ? (f.cls && f.cls->base ? &f.cls->base->inst : any()) : nullptr;
        if (super && (!f.cls || !f.cls->base || !f.instance))
            error(m->object->loc, "'super' needs a method of a class with a base class");
        if (!super && m->member->attribute) {
            // An attribute is no method: read it, then call it with the object as receiver.
            expr(f, m->object);
            em.op(OP_dup);
            MemberName an = memberName(f, m->member, nullptr);
            if (an.parts) an.emitParts();
            em.opName(OP_getproperty, an.mn, an.parts);
            em.op(OP_swap);
            args(f, e->args, nullptr);
            em.opU30(OP_call, argc);
            if (!want) em.op(OP_pop);
            return any();
        }
        if (super)
            em.getLocal(0);
        else
            ot = expr(f, m->object);
        MemberName mn = memberName(f, m->member, ot);
        if (mn.parts) mn.emitParts();
        const MethodSig* sig = nullptr;
        Member* callee = mn.m ? mn.m : mn.exact;
        if (callee && callee->k == Member::Method) {
            sig = &callee->sig;
            checkArgs(e->loc, "'" + callee->name + "'", *sig, argc);
            t = sig->ret && sig->ret->k != Ty::Void ? sig->ret : any();
        }
        args(f, e->args, sig);
        if (!super && !mn.parts && directCall(f, e->loc, mn.exact, ot, argc, want)) return t;
        if (super)
            em.opName(want ? OP_callsuper : OP_callsupervoid, mn.mn, mn.parts, argc, true);
        else
            callProp(mn.mn, mn.parts);
        return t;
    }
    if (auto* ix = dyn_cast<IndexExpr>(e->callee)) {
        expr(f, ix->object);
        expr(f, ix->index);
        args(f, e->args, nullptr);
        callProp(dynName(f, "", qbc::mnkind::MultinameL), 1);
        return any();
    }
    expr(f, e->callee);
    em.op(OP_pushnull);
    args(f, e->args, nullptr);
    em.opU30(OP_call, argc);
    if (!want) em.op(OP_pop);
    return any();
}

const Ty* Compiler::Impl::newExpr(Fn& f, NewExpr* e) {
    Emitter& em = f.em;
    uint32_t argc = uint32_t(e->args.size());
    if (auto* id = dyn_cast<IdentifierExpr>(e->callee);
        id && !id->qualifier && !id->attribute && !id->wildcard && !id->nameExpr && !id->name.empty()) {
        NameRef r = resolveName(f, id);
        if (r.k == NameRef::Lex && r.cls) {
            if (r.cls->isInterface) error(e->loc, "interface '" + r.cls->name + "' cannot be instantiated");
            const MethodSig* sig = r.cls->ctorKnown && !r.cls->intrinsic ? &r.cls->ctor : nullptr;
            if (sig) checkArgs(e->loc, "the constructor of '" + r.cls->name + "'", *sig, argc);
            em.opName(OP_findpropstrict, r.mn, 0);
            args(f, e->args, sig);
            em.opName(OP_constructprop, r.mn, 0, argc, true);
            return &r.cls->inst;
        }
    }
    if (auto* ta = dyn_cast<TypeApplyExpr>(e->callee)) {
        expr(f, ta);
        args(f, e->args, nullptr);
        em.opU30(OP_construct, argc);
        ClassSym* vec = lookupTypeName("", "Vector", nullptr);
        if (ta->args.size() == 1) return vectorOf(vec, resolveType(ta->args[0], f.env));
        return any();
    }
    if (auto* m = dyn_cast<MemberExpr>(e->callee);
        m && !m->descendants && m->object->kind != NodeKind::SuperExpr) {
        if (auto q = packageQualified(f, m); q && q->cls) {
            const MethodSig* sig = q->cls->ctorKnown && !q->cls->intrinsic ? &q->cls->ctor : nullptr;
            if (sig) checkArgs(e->loc, "the constructor of '" + q->cls->name + "'", *sig, argc);
            em.opName(OP_findpropstrict, q->mn, 0);
            args(f, e->args, sig);
            em.opName(OP_constructprop, q->mn, 0, argc, true);
            return &q->cls->inst;
        }
        const Ty* ot = expr(f, m->object);
        MemberName mn = memberName(f, m->member, ot);
        if (mn.parts) mn.emitParts();
        args(f, e->args, nullptr);
        em.opName(OP_constructprop, mn.mn, mn.parts, argc, true);
        if (mn.type && mn.type->k == Ty::ClassOf) return &mn.type->cls->inst;
        return any();
    }
    const Ty* ct = expr(f, e->callee);
    args(f, e->args, nullptr);
    em.opU30(OP_construct, argc);
    return ct->k == Ty::ClassOf ? &ct->cls->inst : any();
}

const Ty* Compiler::Impl::unary(Fn& f, UnaryExpr* e) {
    Emitter& em = f.em;
    switch (e->op) {
    case UnaryOp::Minus:
        if (auto* n = dyn_cast<NumberLiteral>(e->operand)) {
            NumberLiteral neg = *n;
            neg.value = -n->value;
            return expr(f, &neg);
        }
        expr(f, e->operand);
        em.op(OP_negate);
        return &builtin(Prim::Number)->inst;
    case UnaryOp::Plus:
        expr(f, e->operand);
        em.op(OP_convert_d);
        return &builtin(Prim::Number)->inst;
    case UnaryOp::BitNot:
        expr(f, e->operand);
        em.op(OP_bitnot);
        return &builtin(Prim::Int)->inst;
    case UnaryOp::Not:
        expr(f, e->operand);
        em.op(OP_not);
        return &builtin(Prim::Boolean)->inst;
    case UnaryOp::Typeof:
        expr(f, e->operand);
        em.op(OP_typeof);
        return &builtin(Prim::String)->inst;
    case UnaryOp::Void:
        expr(f, e->operand, false);
        em.op(OP_pushundefined);
        return any();
    case UnaryOp::Delete: {
        if (auto* m = dyn_cast<MemberExpr>(e->operand); m && m->object->kind != NodeKind::SuperExpr) {
            const Ty* ot = expr(f, m->object);
            MemberName mn = memberName(f, m->member, m->descendants ? nullptr : ot);
            if (mn.parts) mn.emitParts();
            em.opName(OP_deleteproperty, mn.mn, mn.parts);
        } else if (auto* ix = dyn_cast<IndexExpr>(e->operand);
                   ix && ix->object->kind != NodeKind::SuperExpr) {
            expr(f, ix->object);
            expr(f, ix->index);
            em.opName(OP_deleteproperty, dynName(f, "", qbc::mnkind::MultinameL), 1);
        } else if (auto* id = dyn_cast<IdentifierExpr>(e->operand);
                   id && !id->qualifier && !id->nameExpr && !id->name.empty()) {
            uint32_t mn = dynName(f, id->name);
            em.opName(OP_findproperty, mn, 0);
            em.opName(OP_deleteproperty, mn, 0);
        } else {
            expr(f, e->operand, false);
            em.op(OP_pushtrue);
        }
        return &builtin(Prim::Boolean)->inst;
    }
    }
    return any();
}

namespace {

struct BinOp {
    uint8_t op;
    Prim result; // None: any
    bool negate = false;
};

BinOp binOpFor(BinaryOp op) {
    switch (op) {
    case BinaryOp::Mul:
        return {OP_multiply, Prim::Number};
    case BinaryOp::Div:
        return {OP_divide, Prim::Number};
    case BinaryOp::Mod:
        return {OP_modulo, Prim::Number};
    case BinaryOp::Add:
        return {OP_add, Prim::None};
    case BinaryOp::Sub:
        return {OP_subtract, Prim::Number};
    case BinaryOp::Shl:
        return {OP_lshift, Prim::Int};
    case BinaryOp::Shr:
        return {OP_rshift, Prim::Int};
    case BinaryOp::UShr:
        return {OP_urshift, Prim::UInt};
    case BinaryOp::Less:
        return {OP_lessthan, Prim::Boolean};
    case BinaryOp::Greater:
        return {OP_greaterthan, Prim::Boolean};
    case BinaryOp::LessEq:
        return {OP_lessequals, Prim::Boolean};
    case BinaryOp::GreaterEq:
        return {OP_greaterequals, Prim::Boolean};
    case BinaryOp::In:
        return {OP_in, Prim::Boolean};
    case BinaryOp::Instanceof:
        return {OP_instanceof, Prim::Boolean};
    case BinaryOp::Is:
        return {OP_istypelate, Prim::Boolean};
    case BinaryOp::As:
        return {OP_astypelate, Prim::None};
    case BinaryOp::Eq:
        return {OP_equals, Prim::Boolean};
    case BinaryOp::NotEq:
        return {OP_equals, Prim::Boolean, true};
    case BinaryOp::StrictEq:
        return {OP_strictequals, Prim::Boolean};
    case BinaryOp::StrictNotEq:
        return {OP_strictequals, Prim::Boolean, true};
    case BinaryOp::BitAnd:
        return {OP_bitand, Prim::Int};
    case BinaryOp::BitXor:
        return {OP_bitxor, Prim::Int};
    case BinaryOp::BitOr:
        return {OP_bitor, Prim::Int};
    default:
        return {OP_nop, Prim::None};
    }
}

} // namespace

const Ty* Compiler::Impl::binary(Fn& f, BinaryExpr* e) {
    Emitter& em = f.em;
    if (e->op == BinaryOp::LogicalAnd || e->op == BinaryOp::LogicalOr) {
        Emitter::Label end = em.newLabel();
        const Ty* t1 = expr(f, e->lhs);
        em.op(OP_dup);
        em.branch(e->op == BinaryOp::LogicalAnd ? OP_iffalse : OP_iftrue, end);
        em.op(OP_pop);
        const Ty* t2 = expr(f, e->rhs);
        if (t1 != t2) em.op(OP_coerce_a);
        em.bind(end);
        return t1 == t2 ? t1 : any();
    }
    if (e->op == BinaryOp::Is || e->op == BinaryOp::As) {
        if (auto* id = dyn_cast<IdentifierExpr>(e->rhs);
            id && !id->qualifier && !id->nameExpr && !id->name.empty()) {
            NameRef r = resolveName(f, id);
            if (r.k == NameRef::Lex && r.cls) {
                expr(f, e->lhs);
                em.opU30(e->op == BinaryOp::Is ? OP_istype : OP_astype, classQName(r.cls));
                if (e->op == BinaryOp::Is) return &builtin(Prim::Boolean)->inst;
                Prim p = r.cls->prim;
                bool machine = p == Prim::Int || p == Prim::UInt || p == Prim::Number || p == Prim::Boolean ||
                               p == Prim::Object;
                return machine ? &builtin(Prim::Object)->inst : &r.cls->inst;
            }
        }
    }
    const Ty* a = expr(f, e->lhs);
    const Ty* b = expr(f, e->rhs);
    BinOp op = binOpFor(e->op);
    em.op(op.op);
    if (op.negate) em.op(OP_not);
    if (e->op == BinaryOp::Add) {
        if (primOf(a) == Prim::String || primOf(b) == Prim::String) return &builtin(Prim::String)->inst;
        if (isNumeric(a) && isNumeric(b)) return &builtin(Prim::Number)->inst;
        return any();
    }
    return op.result == Prim::None ? any() : &builtin(op.result)->inst;
}

// ---- Assignment targets

// A property with a getter and no setter cannot be assigned to.
void Compiler::Impl::checkWritable(ClassSym* from, Member* m, SourceLoc loc) {
    if (!m || m->k != Member::Getter) return;
    Member* w = nullptr;
    if (m->owner)
        w = findMember(from ? from : m->owner, m->name, m->isStatic, true);
    else
        for (Member* g : globals_[keyOf(m->ns, m->name)])
            if (g->k == Member::Setter) w = g;
    if (!w || w->k != Member::Setter)
        error(loc, "'" + m->name + "' is read-only: it has a getter but no setter");
}

Compiler::Impl::Ref Compiler::Impl::reference(Fn& f, Expr* target) {
    Ref r;
    r.type = any();
    Emitter& em = f.em;
    auto temp = [&]() {
        uint32_t t = em.newRegister();
        em.setLocal(t);
        return t;
    };
    auto saveParts = [&](MemberName& mn) {
        r.parts = mn.parts;
        if (!mn.parts) return;
        mn.emitParts();
        if (mn.parts == 2) {
            r.part2 = temp();
            r.part1 = temp();
        } else {
            r.part1 = temp();
        }
    };
    if (auto* id = dyn_cast<IdentifierExpr>(target)) {
        if (id->qualifier || id->attribute || id->nameExpr || id->wildcard || id->name.empty()) {
            MemberName mn = memberName(f, id, nullptr);
            saveParts(mn);
            if (r.parts >= 1) em.getLocal(r.part1);
            if (r.parts == 2) em.getLocal(r.part2);
            em.opName(OP_findproperty, mn.mn, mn.parts);
            r.k = Ref::Prop;
            r.reg = temp();
            r.mn = mn.mn;
            r.type = mn.type;
            return r;
        }
        NameRef n = resolveName(f, id);
        checkWritable(n.m && n.m->owner && f.cls ? f.cls : nullptr, n.m, id->loc);
        r.type = n.type;
        switch (n.k) {
        case NameRef::Local:
            if (n.local.slot) {
                r.k = Ref::Slot;
                r.reg = n.local.scopeIndex;
                r.slot = n.local.slotId;
            } else {
                r.k = Ref::Reg;
                r.reg = n.local.reg;
            }
            return r;
        case NameRef::Self:
            error(id->loc, "cannot assign to the function's own name");
            return r;
        case NameRef::ThisMember:
            em.getLocal(0);
            break;
        default:
            em.opName(OP_findproperty, n.mn, 0);
            break;
        }
        if (n.m && (n.m->k == Member::Method || n.m->k == Member::ClassDef || n.m->k == Member::NamespaceDef))
            error(id->loc, "cannot assign to '" + n.m->name + "'");
        if (n.m && n.m->k == Member::Const && n.m->decl) {
            bool initialiser =
                n.m->owner ? n.m->owner == f.cls && !f.closure && (n.m->isStatic ? f.classInit : f.isCtor)
                           : f.scriptInit;
            if (!initialiser)
                error(id->loc, "'" + n.m->name + "' is a constant and is written only by its initialiser");
        }
        r.k = Ref::Prop;
        r.init = n.m && n.m->k == Member::Const;
        r.reg = temp();
        r.mn = n.mn;
        return r;
    }
    if (auto* m = dyn_cast<MemberExpr>(target)) {
        bool super = m->object->kind == NodeKind::SuperExpr;
        const Ty* ot = super ? (f.cls && f.cls->base ? &f.cls->base->inst : any()) : expr(f, m->object);
        if (!super) r.reg = temp();
        MemberName mn = memberName(f, m->member, m->descendants ? nullptr : ot);
        checkWritable(ot && (ot->k == Ty::Inst || ot->k == Ty::ClassOf) ? ot->cls : nullptr, mn.m,
                      m->member->loc);
        saveParts(mn);
        r.k = super ? Ref::Super : Ref::Prop;
        r.mn = mn.mn;
        r.type = mn.type;
        r.init = mn.m && mn.m->k == Member::Const && ot && ot->k == Ty::Inst && f.isCtor;
        return r;
    }
    if (auto* ix = dyn_cast<IndexExpr>(target)) {
        bool super = ix->object->kind == NodeKind::SuperExpr;
        if (!super) {
            expr(f, ix->object);
            r.reg = temp();
        }
        expr(f, ix->index);
        r.part1 = temp();
        r.parts = 1;
        r.k = super ? Ref::Super : Ref::Prop;
        r.mn = dynName(f, "", qbc::mnkind::MultinameL);
        return r;
    }
    error(target->loc, "this expression cannot be assigned to");
    return r;
}

const Ty* Compiler::Impl::load(Fn& f, Ref& r) {
    Emitter& em = f.em;
    switch (r.k) {
    case Ref::Reg:
        em.getLocal(r.reg);
        break;
    case Ref::Slot:
        em.getScopeObject(r.reg);
        em.opU30(OP_getslot, r.slot);
        break;
    case Ref::Prop:
    case Ref::Super:
        em.getLocal(r.k == Ref::Prop ? r.reg : 0);
        if (r.parts >= 1) em.getLocal(r.part1);
        if (r.parts == 2) em.getLocal(r.part2);
        em.opName(r.k == Ref::Prop ? OP_getproperty : OP_getsuper, r.mn, r.parts);
        break;
    case Ref::Bad:
        em.op(OP_pushundefined);
        break;
    }
    return r.type;
}

void Compiler::Impl::store(Fn& f, Ref& r, uint32_t v) {
    Emitter& em = f.em;
    switch (r.k) {
    case Ref::Reg:
        em.getLocal(v);
        em.setLocal(r.reg);
        break;
    case Ref::Slot:
        em.getScopeObject(r.reg);
        em.getLocal(v);
        em.opU30(OP_setslot, r.slot);
        break;
    case Ref::Prop:
    case Ref::Super:
        em.getLocal(r.k == Ref::Prop ? r.reg : 0);
        if (r.parts >= 1) em.getLocal(r.part1);
        if (r.parts == 2) em.getLocal(r.part2);
        em.getLocal(v);
        em.opName(r.k == Ref::Super ? OP_setsuper : r.init ? OP_initproperty : OP_setproperty, r.mn, r.parts);
        break;
    case Ref::Bad:
        break;
    }
}

const Ty* Compiler::Impl::assign(Fn& f, AssignExpr* e, bool want) {
    Emitter& em = f.em;
    // "name = value" for a property reached through the receiver or the scope chain.
    if (auto* id = dyn_cast<IdentifierExpr>(e->target); id && e->op == BinaryOp::None && !want &&
                                                        !id->qualifier && !id->attribute && !id->wildcard &&
                                                        !id->nameExpr && !id->name.empty()) {
        NameRef n = resolveName(f, id);
        checkWritable(n.m && n.m->owner && f.cls ? f.cls : nullptr, n.m, id->loc);
        bool plainSlot =
            !n.m || n.m->k == Member::Var || n.m->k == Member::Getter || n.m->k == Member::Setter;
        if (plainSlot && n.k != NameRef::Local && n.k != NameRef::Self) {
            if (n.k == NameRef::ThisMember)
                em.getLocal(0);
            else
                em.opName(OP_findproperty, n.mn, 0);
            coerce(f, expr(f, e->value), n.type);
            em.opName(OP_setproperty, n.mn, 0);
            return n.type;
        }
    }
    // The common statement "o.name = value" (a name without runtime parts):
    // object, value, setproperty, without temporaries.
    if (auto* m = dyn_cast<MemberExpr>(e->target);
        m && e->op == BinaryOp::None && !want && !m->descendants && m->object->kind != NodeKind::SuperExpr &&
        !m->member->nameExpr && (!m->member->qualifier || isa<NamespaceKeywordExpr>(m->member->qualifier))) {
        const Ty* ot = expr(f, m->object);
        MemberName mn = memberName(f, m->member, ot);
        checkWritable(ot && (ot->k == Ty::Inst || ot->k == Ty::ClassOf) ? ot->cls : nullptr, mn.m,
                      m->member->loc);
        bool init = mn.m && mn.m->k == Member::Const && ot && ot->k == Ty::Inst && f.isCtor;
        coerce(f, expr(f, e->value), mn.type);
        em.opName(init ? OP_initproperty : OP_setproperty, mn.mn, 0);
        return mn.type;
    }
    Ref r = reference(f, e->target);
    const Ty* vt;
    if (e->op == BinaryOp::None) {
        vt = expr(f, e->value);
    } else if (e->op == BinaryOp::LogicalAnd || e->op == BinaryOp::LogicalOr) {
        Emitter::Label end = em.newLabel();
        load(f, r);
        em.op(OP_coerce_a);
        em.op(OP_dup);
        em.branch(e->op == BinaryOp::LogicalAnd ? OP_iffalse : OP_iftrue, end);
        em.op(OP_pop);
        expr(f, e->value);
        em.op(OP_coerce_a);
        em.bind(end);
        vt = any();
    } else {
        const Ty* a = load(f, r);
        const Ty* b = expr(f, e->value);
        BinOp op = binOpFor(e->op);
        em.op(op.op);
        vt = op.result == Prim::None
                 ? (primOf(a) == Prim::String || primOf(b) == Prim::String ? &builtin(Prim::String)->inst
                                                                           : any())
                 : &builtin(op.result)->inst;
    }
    coerce(f, vt, r.type);
    if (r.k == Ref::Reg) {
        if (want) em.op(OP_dup);
        em.setLocal(r.reg);
        return r.type;
    }
    uint32_t v = em.newRegister();
    em.setLocal(v);
    store(f, r, v);
    if (want) em.getLocal(v);
    return r.type;
}

const Ty* Compiler::Impl::update(Fn& f, UpdateExpr* e, bool want) {
    Emitter& em = f.em;
    Ref r = reference(f, e->operand);
    load(f, r);
    em.op(OP_convert_d);
    uint32_t old = 0;
    if (want && !e->prefix) {
        old = em.newRegister();
        em.op(OP_dup);
        em.setLocal(old);
    }
    em.op(e->increment ? OP_increment : OP_decrement);
    coerce(f, &builtin(Prim::Number)->inst, r.type);
    uint32_t v = em.newRegister();
    em.setLocal(v);
    store(f, r, v);
    if (want) em.getLocal(e->prefix ? v : old);
    return e->prefix ? r.type : &builtin(Prim::Number)->inst;
}

const Ty* Compiler::Impl::xml(Fn& f, XmlLiteral* e) {
    Emitter& em = f.em;
    uint32_t mn = qname(publicNs(), e->isList ? "XMLList" : "XML");
    em.opName(OP_findpropstrict, mn, 0);
    bool first = true;
    auto join = [&] {
        if (!first) em.op(OP_add);
        first = false;
    };
    for (size_t i = 0; i < e->parts.size(); i++) {
        const XmlPart& p = e->parts[i];
        switch (p.kind) {
        case XmlPart::Text: {
            std::string_view text = p.text;
            if (e->isList && i == 0 && text.substr(0, 2) == "<>") text.remove_prefix(2);
            if (e->isList && i + 1 == e->parts.size() && text.size() >= 3 &&
                text.substr(text.size() - 3) == "</>")
                text.remove_suffix(3);
            if (text.empty()) continue;
            pushString(f, text);
            join();
            break;
        }
        case XmlPart::AttributeValue:
            pushString(f, "\"");
            join();
            expr(f, p.expr);
            em.op(OP_esc_xattr);
            join();
            pushString(f, "\"");
            join();
            break;
        case XmlPart::Content:
            expr(f, p.expr);
            em.op(OP_esc_xelem);
            join();
            break;
        default:
            expr(f, p.expr);
            em.op(OP_convert_s);
            join();
            break;
        }
    }
    if (first) pushString(f, "");
    em.opName(OP_constructprop, mn, 0, 1, true);
    ClassSym* c = lookupTypeName("", e->isList ? "XMLList" : "XML", nullptr);
    return c ? &c->inst : any();
}

const Ty* Compiler::Impl::filter(Fn& f, FilterExpr* e) {
    // The items of the list for which the predicate, evaluated with each item
    // as a `with` scope, is true.
    Emitter& em = f.em;
    expr(f, e->object);
    em.op(OP_checkfilter);
    uint32_t obj = em.newRegister(), idx = em.newRegister(), res = em.newRegister(), item = em.newRegister();
    em.setLocal(obj);
    em.pushInt(0, 0);
    em.setLocal(idx);
    uint32_t listMn = qname(publicNs(), "XMLList");
    em.opName(OP_findpropstrict, listMn, 0);
    pushString(f, "");
    em.opName(OP_constructprop, listMn, 0, 1, true);
    em.setLocal(res);
    Emitter::Label check = em.newLabel(), body = em.newLabel(), skip = em.newLabel();
    em.branch(OP_jump, check);
    em.bindLoopHead(body);
    em.getLocal(obj);
    em.getLocal(idx);
    em.op(OP_nextvalue);
    em.op(OP_dup);
    em.setLocal(item);
    em.op(OP_pushwith);
    f.scopes.push_back({Fn::Scope::With, item});
    f.withDepth++;
    condJump(f, e->predicate, false, skip);
    em.getLocal(res);
    em.getLocal(idx);
    em.getLocal(item);
    em.opName(OP_setproperty, dynName(f, "", qbc::mnkind::MultinameL), 1);
    em.bind(skip);
    em.op(OP_popscope);
    f.withDepth--;
    f.scopes.pop_back();
    em.bind(check);
    em.opU30U30(OP_hasnext2, obj, idx);
    em.branch(OP_iftrue, body);
    em.getLocal(res);
    ClassSym* c = lookupTypeName("", "XMLList", nullptr);
    return c ? &c->inst : any();
}

} // namespace qlc

namespace qlc {

// ---- Statements

void Compiler::Impl::stmts(Fn& f, NodeList<Stmt> list) {
    for (Stmt* s : list) stmt(f, s);
}

void Compiler::Impl::varDecl(Fn& f, VarDecl* d) {
    for (VarBinding* b : d->bindings) {
        if (!b->init) continue;
        IdentifierExpr id;
        id.loc = b->loc;
        id.name = b->name;
        Ref r = reference(f, &id);
        const Ty* t = expr(f, b->init);
        coerce(f, t, r.type);
        if (r.k == Ref::Reg) {
            f.em.setLocal(r.reg);
        } else {
            uint32_t v = f.em.newRegister();
            f.em.setLocal(v);
            store(f, r, v);
        }
    }
}

void Compiler::Impl::restoreScopes(Fn& f, size_t count) {
    std::vector<Fn::Scope> saved = f.scopes;
    f.scopes.clear();
    for (size_t i = 0; i < count && i < saved.size(); i++) {
        const Fn::Scope& s = saved[i];
        f.em.getLocal(s.k == Fn::Scope::This ? 0 : s.reg);
        f.em.op(s.k == Fn::Scope::With ? OP_pushwith : OP_pushscope);
        f.scopes.push_back(s);
    }
}

// Runs what leaving the statements above jump context `down` requires:
// their scope entries are popped and their finally blocks run, innermost
// first. The copies are recorded as holes of every try statement left.
void Compiler::Impl::leaveTries(Fn& f, size_t down, bool popScopes) {
    std::vector<Fn::Jump> saved = f.jumps;
    std::vector<size_t> left;
    for (size_t i = saved.size(); i-- > down;) {
        const Fn::Jump& j = saved[i];
        if (j.k == Fn::Jump::ScopeEntry && popScopes) {
            f.em.op(OP_popscope);
            if (!f.scopes.empty()) f.scopes.pop_back();
        } else if (j.k == Fn::Jump::Try) {
            left.push_back(j.holes);
            if (!j.finallyBody) continue;
            f.jumps.resize(i);
            uint32_t a = f.em.position();
            stmts(f, j.finallyBody->body);
            uint32_t b = f.em.position();
            for (size_t t : left) f.tryHoles[t].emplace_back(a, b);
        }
    }
    f.jumps = saved;
}

void Compiler::Impl::jumpOut(Fn& f, size_t target, bool toContinue) {
    std::vector<Fn::Scope> savedScopes = f.scopes;
    int stack = f.em.stack(), scope = f.em.scope();
    leaveTries(f, target + 1, true);
    const Fn::Jump& t = f.jumps[target];
    f.em.branch(OP_jump, toContinue ? t.cont : t.brk);
    f.scopes = savedScopes;
    f.em.restoreDepth(stack, scope);
}

void Compiler::Impl::loop(Fn& f, Stmt* s, const std::vector<std::string>& labels) {
    Emitter& em = f.em;
    Emitter::Label body = em.newLabel(), cont = em.newLabel(), end = em.newLabel(), cond = em.newLabel();
    Fn::Jump j;
    j.k = Fn::Jump::Loop;
    j.labels = labels;
    j.brk = end;
    j.cont = cont;
    j.hasCont = j.takesBreak = true;
    j.scopes = f.scopes.size();
    if (auto* w = dyn_cast<WhileStmt>(s)) {
        em.branch(OP_jump, cont);
        em.bindLoopHead(body);
        f.jumps.push_back(j);
        stmt(f, w->body);
        f.jumps.pop_back();
        em.bind(cont);
        condJump(f, w->cond, true, body);
    } else if (auto* d = dyn_cast<DoWhileStmt>(s)) {
        em.bindLoopHead(body);
        f.jumps.push_back(j);
        stmt(f, d->body);
        f.jumps.pop_back();
        em.bind(cont);
        condJump(f, d->cond, true, body);
    } else if (auto* fs = dyn_cast<ForStmt>(s)) {
        if (auto* vd = dyn_cast<VarDecl>(fs->init))
            varDecl(f, vd);
        else if (auto* es = dyn_cast<ExprStmt>(fs->init))
            expr(f, es->expr, false);
        em.branch(OP_jump, cond);
        em.bindLoopHead(body);
        f.jumps.push_back(j);
        stmt(f, fs->body);
        f.jumps.pop_back();
        em.bind(cont);
        if (fs->update) expr(f, fs->update, false);
        em.bind(cond);
        if (fs->cond)
            condJump(f, fs->cond, true, body);
        else
            em.branch(OP_jump, body);
    }
    em.bind(end);
}

void Compiler::Impl::forIn(Fn& f, ForInStmt* s, const std::vector<std::string>& labels) {
    Emitter& em = f.em;
    expr(f, s->object);
    em.op(OP_coerce_a);
    uint32_t obj = em.newRegister(), idx = em.newRegister();
    em.setLocal(obj);
    em.pushInt(0, 0);
    em.setLocal(idx);
    Emitter::Label check = em.newLabel(), body = em.newLabel(), end = em.newLabel();
    em.branch(OP_jump, check);
    em.bindLoopHead(body);
    Expr* target = s->target;
    IdentifierExpr declared;
    if (s->decl && !s->decl->bindings.empty()) {
        declared.loc = s->decl->bindings[0]->loc;
        declared.name = s->decl->bindings[0]->name;
        target = &declared;
    }
    Ref r = reference(f, target);
    em.getLocal(obj);
    em.getLocal(idx);
    em.op(s->each ? OP_nextvalue : OP_nextname);
    coerce(f, any(), r.type);
    if (r.k == Ref::Reg) {
        em.setLocal(r.reg);
    } else {
        uint32_t v = em.newRegister();
        em.setLocal(v);
        store(f, r, v);
    }
    Fn::Jump j;
    j.k = Fn::Jump::Loop;
    j.labels = labels;
    j.brk = end;
    j.cont = check;
    j.hasCont = j.takesBreak = true;
    j.scopes = f.scopes.size();
    f.jumps.push_back(j);
    stmt(f, s->body);
    f.jumps.pop_back();
    em.bind(check);
    em.opU30U30(OP_hasnext2, obj, idx);
    em.branch(OP_iftrue, body);
    em.bind(end);
}

void Compiler::Impl::switchStmt(Fn& f, SwitchStmt* s, const std::vector<std::string>& labels) {
    Emitter& em = f.em;
    expr(f, s->discriminant);
    if (s->cases.empty()) {
        em.op(OP_pop);
        return;
    }
    uint32_t d = em.newRegister();
    em.setLocal(d);
    size_t n = s->cases.size();
    std::vector<Emitter::Label> bodies;
    for (size_t i = 0; i < n; i++) bodies.push_back(em.newLabel());
    Emitter::Label end = em.newLabel(), dispatch = em.newLabel();
    int defaultIndex = -1;
    for (size_t i = 0; i < n; i++) {
        CaseClause* c = s->cases[i];
        if (!c->test) {
            defaultIndex = int(i);
            continue;
        }
        Emitter::Label next = em.newLabel();
        expr(f, c->test);
        em.getLocal(d);
        em.branch(OP_ifstrictne, next);
        em.pushInt(int32_t(i), pb_.intIndex(int32_t(i)));
        em.branch(OP_jump, dispatch);
        em.bind(next);
    }
    int fallback = defaultIndex >= 0 ? defaultIndex : int(n);
    em.pushInt(fallback, pb_.intIndex(fallback));
    em.bind(dispatch);
    std::vector<Emitter::Label> table = bodies;
    table.push_back(end);
    em.lookupSwitch(end, table);
    Fn::Jump j;
    j.k = Fn::Jump::Block;
    j.labels = labels;
    j.brk = end;
    j.takesBreak = true;
    j.scopes = f.scopes.size();
    f.jumps.push_back(j);
    for (size_t i = 0; i < n; i++) {
        em.bind(bodies[i]);
        stmts(f, s->cases[i]->body);
    }
    f.jumps.pop_back();
    em.bind(end);
}

namespace {

// [from, to) without the holes, as the ranges of handler records.
std::vector<std::pair<uint32_t, uint32_t>> rangesWithout(uint32_t from, uint32_t to,
                                                         std::vector<std::pair<uint32_t, uint32_t>> holes) {
    std::sort(holes.begin(), holes.end());
    std::vector<std::pair<uint32_t, uint32_t>> out;
    uint32_t at = from;
    for (auto [a, b] : holes) {
        if (b <= at || a >= to) continue;
        if (a > at) out.emplace_back(at, a);
        at = std::max(at, b);
    }
    if (at < to) out.emplace_back(at, to);
    return out;
}

} // namespace

void Compiler::Impl::tryStmt(Fn& f, TryStmt* s) {
    Emitter& em = f.em;
    std::vector<Fn::Scope> saved = f.scopes;
    size_t holes = f.tryHoles.size();
    f.tryHoles.emplace_back();
    Fn::Jump tj;
    tj.k = Fn::Jump::Try;
    tj.finallyBody = s->finally;
    tj.scopes = saved.size();
    tj.holes = holes;
    f.jumps.push_back(tj);
    uint32_t from = em.position();
    stmts(f, s->body->body);
    uint32_t to = em.position();
    Emitter::Label normal = em.newLabel();
    em.branch(OP_jump, normal);
    if (from == to) {
        // An empty try block: nothing can throw, so its handlers are left out.
        f.jumps.pop_back();
        em.bind(normal);
        if (s->finally) stmts(f, s->finally->body);
        return;
    }
    for (CatchClause* c : s->catches) {
        size_t hi = f.handlers.size();
        const Ty* type = resolveType(c->type, f.env);
        qbc::ExceptionInfo h;
        h.target = em.position();
        h.type = typeName(type);
        h.varName = qname(publicNs(), c->name);
        auto ranges = rangesWithout(from, to, f.tryHoles[holes]);
        if (ranges.empty()) ranges.emplace_back(to, to); // covers nothing, but newcatch names it
        for (auto [a, b] : ranges) {
            h.from = a;
            h.to = b;
            f.handlers.push_back(h);
        }
        em.enterHandler();
        restoreScopes(f, saved.size());
        em.opU30(OP_newcatch, uint32_t(hi));
        em.op(OP_dup);
        uint32_t reg = em.newRegister();
        em.setLocal(reg);
        em.op(OP_dup);
        em.op(OP_pushscope);
        em.op(OP_swap);
        em.opU30(OP_setslot, 1);
        f.scopes.push_back({Fn::Scope::Catch, reg});
        Fn::Jump j;
        j.k = Fn::Jump::ScopeEntry;
        j.scopes = f.scopes.size();
        f.jumps.push_back(j);
        f.locals.emplace_back();
        f.locals.back()[std::string(c->name)] = Fn::Local{true, 0, uint32_t(f.scopes.size() - 1), 1, type};
        stmts(f, c->body->body);
        f.locals.pop_back();
        f.jumps.pop_back();
        if (em.reachable()) em.op(OP_popscope);
        f.scopes = saved;
        em.branch(OP_jump, normal);
    }
    f.jumps.pop_back();
    if (s->finally) {
        uint32_t end = em.position();
        auto ranges = rangesWithout(from, end, f.tryHoles[holes]);
        qbc::ExceptionInfo h;
        h.target = end;
        for (auto [a, b] : ranges) {
            h.from = a;
            h.to = b;
            f.handlers.push_back(h);
        }
        if (!ranges.empty()) {
            em.enterHandler();
            restoreScopes(f, saved.size());
            uint32_t reg = em.newRegister();
            em.setLocal(reg);
            stmts(f, s->finally->body);
            if (em.reachable()) {
                em.getLocal(reg);
                em.op(OP_throw);
            }
            f.scopes = saved;
        }
    }
    em.bind(normal);
    if (s->finally) stmts(f, s->finally->body);
}

void Compiler::Impl::stmt(Fn& f, Stmt* s) {
    Emitter& em = f.em;
    switch (s->kind) {
    case NodeKind::ExprStmt:
        expr(f, static_cast<ExprStmt*>(s)->expr, false);
        return;
    case NodeKind::VarDecl:
        varDecl(f, static_cast<VarDecl*>(s));
        return;
    case NodeKind::BlockStmt:
        stmts(f, static_cast<BlockStmt*>(s)->body);
        return;
    case NodeKind::EmptyStmt:
    case NodeKind::FunctionDecl: // created when the function is entered
    case NodeKind::ImportDecl:
    case NodeKind::UseNamespaceDecl:
        return;
    case NodeKind::IfStmt: {
        auto* i = static_cast<IfStmt*>(s);
        Emitter::Label other = em.newLabel(), end = em.newLabel();
        condJump(f, i->cond, false, other);
        stmt(f, i->then);
        if (i->otherwise) {
            em.branch(OP_jump, end);
            em.bind(other);
            stmt(f, i->otherwise);
        } else {
            em.bind(other);
        }
        em.bind(end);
        return;
    }
    case NodeKind::WhileStmt:
    case NodeKind::DoWhileStmt:
    case NodeKind::ForStmt:
        loop(f, s, {});
        return;
    case NodeKind::ForInStmt:
        forIn(f, static_cast<ForInStmt*>(s), {});
        return;
    case NodeKind::SwitchStmt:
        switchStmt(f, static_cast<SwitchStmt*>(s), {});
        return;
    case NodeKind::LabeledStmt: {
        std::vector<std::string> labels;
        Stmt* body = s;
        while (auto* l = dyn_cast<LabeledStmt>(body)) {
            labels.emplace_back(l->label);
            body = l->body;
        }
        switch (body->kind) {
        case NodeKind::WhileStmt:
        case NodeKind::DoWhileStmt:
        case NodeKind::ForStmt:
            loop(f, body, labels);
            return;
        case NodeKind::ForInStmt:
            forIn(f, static_cast<ForInStmt*>(body), labels);
            return;
        case NodeKind::SwitchStmt:
            switchStmt(f, static_cast<SwitchStmt*>(body), labels);
            return;
        default:
            break;
        }
        Fn::Jump j;
        j.k = Fn::Jump::Block;
        j.labels = labels;
        j.brk = em.newLabel();
        j.scopes = f.scopes.size();
        f.jumps.push_back(j);
        stmt(f, body);
        f.jumps.pop_back();
        em.bind(j.brk);
        return;
    }
    case NodeKind::BreakStmt:
    case NodeKind::ContinueStmt: {
        bool cont = s->kind == NodeKind::ContinueStmt;
        std::string_view label =
            cont ? static_cast<ContinueStmt*>(s)->label : static_cast<BreakStmt*>(s)->label;
        for (size_t i = f.jumps.size(); i-- > 0;) {
            const Fn::Jump& j = f.jumps[i];
            bool named = false;
            for (const std::string& l : j.labels) named = named || l == label;
            bool fits = label.empty() ? (cont ? j.hasCont : j.takesBreak) : named;
            if (!fits) continue;
            if (cont && !j.hasCont) {
                error(s->loc, "'continue' names a statement that is not a loop");
                return;
            }
            jumpOut(f, i, cont);
            return;
        }
        error(s->loc, label.empty() ? std::string(cont ? "'continue' outside a loop"
                                                       : "'break' outside a loop or switch")
                                    : "unknown label '" + std::string(label) + "'");
        return;
    }
    case NodeKind::ReturnStmt: {
        auto* r = static_cast<ReturnStmt*>(s);
        bool hasFinally = false;
        for (const Fn::Jump& j : f.jumps) hasFinally = hasFinally || (j.k == Fn::Jump::Try && j.finallyBody);
        bool voidResult = !f.ret || f.ret->k == Ty::Void || f.isCtor;
        if (!f.ret) error(s->loc, "'return' outside a function");
        if (r->value && voidResult && f.ret)
            error(r->value->loc, "a function whose result is void returns no value");
        uint32_t v = 0;
        if (r->value) {
            coerce(f, expr(f, r->value), f.ret);
            if (voidResult) em.op(OP_pop);
        } else if (!voidResult) {
            em.op(OP_pushundefined);
            coerce(f, any(), f.ret);
        }
        if (hasFinally) {
            if (!voidResult) {
                v = em.newRegister();
                em.setLocal(v);
            }
            leaveTries(f, 0, false);
            if (!voidResult) em.getLocal(v);
        }
        em.op(voidResult ? OP_returnvoid : OP_returnvalue);
        return;
    }
    case NodeKind::ThrowStmt:
        expr(f, static_cast<ThrowStmt*>(s)->value);
        em.op(OP_throw);
        return;
    case NodeKind::TryStmt:
        tryStmt(f, static_cast<TryStmt*>(s));
        return;
    case NodeKind::WithStmt: {
        auto* w = static_cast<WithStmt*>(s);
        expr(f, w->object);
        em.op(OP_dup);
        uint32_t reg = em.newRegister();
        em.setLocal(reg);
        em.op(OP_pushwith);
        f.scopes.push_back({Fn::Scope::With, reg});
        Fn::Jump j;
        j.k = Fn::Jump::ScopeEntry;
        j.scopes = f.scopes.size();
        f.jumps.push_back(j);
        f.withDepth++;
        stmt(f, w->body);
        f.withDepth--;
        f.jumps.pop_back();
        f.scopes.pop_back();
        if (em.reachable()) em.op(OP_popscope);
        return;
    }
    case NodeKind::DefaultXmlNamespaceStmt:
        expr(f, static_cast<DefaultXmlNamespaceStmt*>(s)->value);
        em.op(OP_dxnslate);
        return;
    case NodeKind::ClassDecl:
    case NodeKind::InterfaceDecl:
        error(s->loc, "classes are defined in a package block or a file's script");
        return;
    case NodeKind::NamespaceDecl:
        error(s->loc, "namespaces are defined in a package, a class or a file's script");
        return;
    default:
        error(s->loc, "this statement cannot be compiled here");
        return;
    }
}

} // namespace qlc

namespace qlc {

// ---- Classes and scripts

qbc::Trait Compiler::Impl::memberTrait(Member* m, uint32_t initScope, bool instance) {
    qbc::Trait t;
    t.name = qname(m->ns, m->name, m->apiVersion);
    switch (m->k) {
    case Member::Var:
    case Member::Const: {
        t.kind = m->k == Member::Var ? qbc::TraitKind::Slot : qbc::TraitKind::Const;
        t.typeName = typeName(m->type);
        if (m->binding && m->binding->init && !m->nested) {
            ClassSym* saved = foldClass_;
            foldClass_ = m->owner;
            ConstVal v = fold(m->binding->init, m->env);
            foldClass_ = saved;
            uint32_t index;
            uint8_t kind;
            if (constantValue(v, m->type, index, kind)) {
                t.valueIndex = index;
                t.valueKind = kind;
                m->value = v;
            } else {
                m->resolving = true; // marks a slot whose initialiser runs as code
            }
        }
        break;
    }
    case Member::NamespaceDef:
        t.kind = qbc::TraitKind::Const;
        t.typeName = qname(publicNs(), "Namespace");
        t.valueIndex = pb_.ns(nskind::Namespace, m->value.str);
        t.valueKind = nskind::Namespace;
        break;
    case Member::Method:
    case Member::Getter:
    case Member::Setter: {
        auto* fd = static_cast<FunctionDecl*>(m->decl);
        t.kind = m->k == Member::Method   ? qbc::TraitKind::Method
                 : m->k == Member::Getter ? qbc::TraitKind::Getter
                                          : qbc::TraitKind::Setter;
        if (m->isFinal) t.attributes |= qbc::traitattr::Final;
        if (m->isOverride) t.attributes |= qbc::traitattr::Override;
        FnSetup s;
        s.name = m->owner ? m->owner->name + "/" + m->name : m->name;
        if (m->k == Member::Getter) s.name += "/get";
        if (m->k == Member::Setter) s.name += "/set";
        s.fn = &fd->fn;
        s.sig = m->sig;
        s.env = m->env;
        s.cls = m->owner;
        s.instance = instance;
        s.native = m->isNative;
        s.noBody = m->owner && m->owner->isInterface;
        s.initScope = initScope;
        t.index = generateFunction(s);
        m->methodIndex = int(t.index);
        break;
    }
    default:
        break;
    }
    if (m->decl) metadataOf(m->decl, t.metadata);
    return t;
}

void Compiler::Impl::generateClass(ClassSym* c) {
    uint32_t classScope = 1 + uint32_t(ancestors(c));
    auto* cd = dyn_cast<ClassDecl>(c->decl);
    NodeList<Stmt> body = cd ? cd->body : static_cast<InterfaceDecl*>(c->decl)->body;

    qbc::Instance in;
    in.name = classQName(c);
    in.superName = c->base ? classQName(c->base) : 0;
    if (!c->isDynamic) in.flags |= qbc::instanceflag::Sealed;
    if (c->isFinal) in.flags |= qbc::instanceflag::Final;
    if (c->isInterface)
        in.flags |= qbc::instanceflag::Interface;
    else
        in.protectedNs = nsIndex(c->protectedNs);
    for (ClassSym* i : c->interfaces) in.interfaces.push_back(classQName(i));

    qbc::Class cl;
    for (Member* m : c->members)
        (m->isStatic ? cl.traits : in.traits)
            .push_back(memberTrait(m, m->isStatic ? classScope : classScope + 1, !m->isStatic));

    // Instance initialiser: field initialisers that are not constants, the
    // base constructor (unless the constructor calls it), the body.
    FnSetup s;
    s.name = c->name;
    s.fn = c->ctorDecl ? &c->ctorDecl->fn : nullptr;
    s.sig = c->ctor;
    s.sig.ret = voidTy();
    s.env = c->env;
    s.cls = c;
    s.instance = true;
    s.isCtor = true;
    s.noBody = c->isInterface;
    s.initScope = classScope + 1;
    s.prologue = [this, c](Fn& f) {
        for (Member* m : c->members) {
            if (m->isStatic || !m->resolving || !m->binding) continue;
            f.em.getLocal(0);
            coerce(f, expr(f, m->binding->init), m->type);
            f.em.opName(OP_initproperty, qname(m->ns, m->name), 0);
        }
        if (c->base && !(c->ctorDecl && containsSuperCall(c->ctorDecl->fn.body))) {
            if (c->base->ctorKnown && !c->base->intrinsic)
                checkArgs(c->ctorDecl ? c->ctorDecl->nameLoc : c->decl->nameLoc,
                          "the constructor of '" + c->base->name + "'", c->base->ctor, 0);
            f.em.getLocal(0);
            f.em.opU30(OP_constructsuper, 0);
        }
    };
    in.iinit = generateFunction(s);

    // Class initialiser: static initialisers and the statements of the body, in order.
    FnSetup cs;
    cs.name = c->name + "$cinit";
    cs.sig.ret = voidTy();
    cs.env = c->env;
    cs.cls = c;
    cs.classInit = true;
    cs.initScope = classScope;
    for (Stmt* st : body)
        if (!isa<Definition>(st) && !isa<ImportDecl>(st) && !isa<UseNamespaceDecl>(st))
            cs.hoist.push_back(st);
    cs.body = [this, c, body](Fn& f) {
        for (Stmt* st : body) {
            if (auto* vd = dyn_cast<VarDecl>(st)) {
                if (!vd->attributes.has(AttrStatic)) continue;
                for (VarBinding* b : vd->bindings)
                    for (Member* m : c->members)
                        if (m->binding == b && m->resolving) {
                            f.em.getLocal(0);
                            coerce(f, expr(f, b->init), m->type);
                            f.em.opName(OP_initproperty, qname(m->ns, m->name), 0);
                        }
            } else if (!isa<Definition>(st) && !isa<ImportDecl>(st) && !isa<UseNamespaceDecl>(st)) {
                stmt(f, st);
            }
        }
    };
    cl.cinit = generateFunction(cs);
    block_.instances[size_t(c->classIndex)] = std::move(in);
    block_.classes[size_t(c->classIndex)] = std::move(cl);
}

void Compiler::Impl::generateScript(FileInfo& file) {
    qbc::Script sc;
    std::vector<ClassSym*> classes = file.classes;
    std::sort(classes.begin(), classes.end(),
              [](ClassSym* a, ClassSym* b) { return a->classIndex < b->classIndex; });
    // A script's traits have no outer scopes: its functions start with an
    // empty scope chain and push their receiver, the global object.
    // The traits in source order, so that the global object's slots follow
    // the order of the definitions, classes among them.
    std::vector<std::pair<uint32_t, qbc::Trait>> traits;
    for (Member* m : file.members)
        traits.emplace_back(m->decl ? m->decl->loc.offset : UINT32_MAX, memberTrait(m, 0, false));
    for (ClassSym* c : classes) {
        if (c->classIndex < 0) continue;
        qbc::Trait t;
        t.name = classQName(c);
        t.kind = qbc::TraitKind::Class;
        t.index = uint32_t(c->classIndex);
        metadataOf(c->decl, t.metadata);
        traits.emplace_back(c->decl->loc.offset, std::move(t));
    }
    std::stable_sort(traits.begin(), traits.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [offset, t] : traits) sc.traits.push_back(std::move(t));
    FnSetup s;
    s.name = "";
    s.sig.ret = voidTy();
    s.env = &file.scriptEnv;
    s.scriptInit = true;
    s.initScope = 0;
    for (auto& [st, env] : file.statements)
        if (!isa<VarDecl>(st)) s.hoist.push_back(st);
    // Classes are created in source order, each after the bases and
    // interfaces that the same file defines.
    std::vector<ClassSym*> creation;
    std::set<ClassSym*> created;
    std::function<void(ClassSym*)> create = [&](ClassSym* c) {
        if (!c || c->file != &file || c->classIndex < 0 || !created.insert(c).second) return;
        create(c->base);
        for (ClassSym* i : c->interfaces) create(i);
        creation.push_back(c);
    };
    for (ClassSym* c : file.classes) create(c);
    s.body = [this, &file, creation](Fn& f) {
        for (ClassSym* c : creation) {
            f.em.getScopeObject(0);
            std::vector<ClassSym*> chain;
            for (ClassSym* b = c->base; b; b = b->base) chain.insert(chain.begin(), b);
            for (ClassSym* b : chain) {
                f.em.opName(OP_getlex, classQName(b), 0);
                f.em.op(OP_pushscope);
            }
            if (c->base)
                f.em.opName(OP_getlex, classQName(c->base), 0);
            else
                f.em.op(OP_pushnull);
            f.em.opU30(OP_newclass, uint32_t(c->classIndex));
            for (size_t i = 0; i < chain.size(); i++) f.em.op(OP_popscope);
            f.em.opName(OP_initproperty, classQName(c), 0);
        }
        for (auto& [st, env] : file.statements) {
            if (f.env != env) {
                f.env = env;
                f.open = openNamespaces(env, nullptr);
                f.openSetIndex = 0;
            }
            if (auto* vd = dyn_cast<VarDecl>(st)) {
                for (VarBinding* b : vd->bindings) {
                    // A repeated `var` assigns its initial value where it stands.
                    auto repeat = repeatOf_.find(b);
                    for (Member* m : file.members)
                        if ((m->binding == b && m->resolving) ||
                            (repeat != repeatOf_.end() && repeat->second == m && b->init)) {
                            uint32_t mn = qname(m->ns, m->name);
                            f.em.opName(OP_findproperty, mn, 0);
                            coerce(f, expr(f, b->init), m->type);
                            f.em.opName(m->k == Member::Const ? OP_initproperty : OP_setproperty, mn, 0);
                        }
                }
            } else {
                stmt(f, st);
            }
        }
    };
    sc.init = generateFunction(s);
    block_.scripts.push_back(std::move(sc));
}

} // namespace qlc
