// Imported blocks, declarations, and the resolution of names and types.
#include "tools/qlc/gen/CompilerImpl.h"

#include <map>

namespace qlc {

// ---- Imported blocks

namespace {

// Removes an API-version mark (U+E294 to U+E2B6, three bytes of UTF-8) from the end of a URI.
std::string stripVersionMark(std::string uri) {
    if (uri.size() >= 3) {
        auto b0 = uint8_t(uri[uri.size() - 3]), b1 = uint8_t(uri[uri.size() - 2]),
             b2 = uint8_t(uri[uri.size() - 1]);
        uint32_t cp = uint32_t(b0 & 0x0F) << 12 | uint32_t(b1 & 0x3F) << 6 | uint32_t(b2 & 0x3F);
        if ((b0 & 0xF0) == 0xE0 && cp >= 0xE294 && cp <= 0xE2B6) uri.resize(uri.size() - 3);
    }
    return uri;
}

} // namespace

std::string Compiler::Impl::importedKey(const qbc::Block& b, uint32_t mn, Ns* nsOut, std::string* nameOut) {
    if (mn == 0 || mn > b.multinames.size()) return {};
    const qbc::Multiname& m = b.multiname(mn);
    uint32_t nsi = 0;
    if (m.kind == qbc::mnkind::QName || m.kind == qbc::mnkind::QNameA)
        nsi = m.ns;
    else if ((m.kind == qbc::mnkind::Multiname || m.kind == qbc::mnkind::MultinameA) && m.nsSet &&
             m.nsSet <= b.namespaceSets.size() && !b.nsSet(m.nsSet).namespaces.empty())
        nsi = b.nsSet(m.nsSet).namespaces.front();
    else
        return {};
    Ns ns;
    if (nsi && nsi <= b.namespaces.size()) {
        const qbc::Namespace& n = b.ns(nsi);
        ns.kind = n.kind;
        ns.uri = n.name && n.name <= b.strings.size() ? stripVersionMark(b.string(n.name)) : std::string();
        if (n.kind == nskind::Private) ns.priv = -int(nsi) - 1000 * int(importBlocks_.size());
    }
    std::string name = m.name && m.name <= b.strings.size() ? b.string(m.name) : std::string();
    if (nsOut) *nsOut = ns;
    if (nameOut) *nameOut = name;
    return keyOf(ns, name);
}

ConstVal Compiler::Impl::importedValue(const qbc::Block& b, uint32_t index, uint8_t kind) {
    namespace vk = qbc::valuekind;
    ConstVal v;
    switch (kind) {
    case vk::Utf8:
        if (index > b.strings.size()) break;
        v.k = ConstVal::Str;
        v.str = b.string(index);
        break;
    case vk::Int:
        if (index > b.ints.size()) break;
        v.k = ConstVal::Num;
        v.num = b.ints[index - 1];
        break;
    case vk::UInt:
        if (index > b.uints.size()) break;
        v.k = ConstVal::Num;
        v.num = b.uints[index - 1];
        break;
    case vk::Double:
        if (index > b.doubles.size()) break;
        v.k = ConstVal::Num;
        v.num = b.doubles[index - 1];
        break;
    case vk::True:
    case vk::False:
        v.k = ConstVal::Bool;
        v.b = kind == vk::True;
        break;
    case vk::Null:
        v.k = ConstVal::Null;
        break;
    default:
        break;
    }
    return v;
}

const Ty* Compiler::Impl::importedType(const qbc::Block& b, uint32_t mn) {
    if (mn == 0 || mn > b.multinames.size()) return any();
    const qbc::Multiname& m = b.multiname(mn);
    if (m.kind == qbc::mnkind::TypeName) {
        const Ty* base = importedType(b, m.base);
        const Ty* elem = m.params.empty() ? any() : importedType(b, m.params.front());
        if (base->k == Ty::Inst && base->cls->prim == Prim::Vector) return vectorOf(base->cls, elem);
        return any();
    }
    Ns ns;
    std::string name;
    std::string key = importedKey(b, mn, &ns, &name);
    if (key.empty()) return any();
    if (name == "void" && ns.isPublicKind() && ns.uri.empty()) return voidTy();
    if (ClassSym* c = findClass(ns, name)) return &c->inst;
    if (ns.isPublicKind() && ns.uri.empty())
        if (ClassSym* c = intrinsic(name)) return &c->inst;
    return any();
}

void Compiler::Impl::addImport(const qbc::Block& source) {
    importBlocks_.push_back(std::make_unique<qbc::Block>(source));
    const qbc::Block& b = *importBlocks_.back();
    auto sigOf = [&](uint32_t method, Member* m, ClassSym* c, bool ctor) {
        if (method >= b.methods.size()) return;
        const qbc::MethodInfo& mi = b.methods[method];
        PendingImport p{&b, c, m, 0, mi.paramTypes, mi.returnType};
        MethodSig& sig = ctor ? c->ctor : m->sig;
        sig.required = uint32_t(mi.paramTypes.size() - std::min(mi.paramTypes.size(), mi.options.size()));
        sig.rest = (mi.flags & (qbc::methodflag::NeedRest | qbc::methodflag::NeedArguments |
                                qbc::methodflag::IgnoreRest)) != 0;
        if (ctor) {
            c->ctorKnown = true;
            p.m = nullptr;
        }
        pendingTypes_.push_back(std::move(p));
    };
    auto memberOf = [&](const qbc::Trait& t, ClassSym* owner, bool isStatic) -> Member* {
        Member* m = newMember();
        importedKey(b, t.name, &m->ns, &m->name);
        m->owner = owner;
        m->isStatic = isStatic;
        m->isFinal = (t.attributes & qbc::traitattr::Final) != 0;
        m->isOverride = (t.attributes & qbc::traitattr::Override) != 0;
        switch (t.kind) {
        case qbc::TraitKind::Slot:
        case qbc::TraitKind::Const:
            m->k = t.kind == qbc::TraitKind::Slot ? Member::Var : Member::Const;
            // A namespace constant names its namespace in the importing sources too.
            if (m->k == Member::Const && t.valueIndex && t.valueKind == nskind::Namespace &&
                t.valueIndex <= b.namespaces.size()) {
                const qbc::Namespace& n = b.ns(t.valueIndex);
                m->value.k = ConstVal::NsVal;
                m->value.str =
                    n.name && n.name <= b.strings.size() ? stripVersionMark(b.string(n.name)) : std::string();
            } else if (m->k == Member::Const && t.valueIndex) {
                // Its stored value, so that importing sources can use it where a
                // constant is needed (parameter defaults, other constants).
                m->value = importedValue(b, t.valueIndex, t.valueKind);
            }
            pendingTypes_.push_back(PendingImport{&b, owner, m, t.typeName, {}, 0});
            break;
        case qbc::TraitKind::Method:
        case qbc::TraitKind::Getter:
        case qbc::TraitKind::Setter:
        case qbc::TraitKind::Function:
            m->k = t.kind == qbc::TraitKind::Getter   ? Member::Getter
                   : t.kind == qbc::TraitKind::Setter ? Member::Setter
                                                      : Member::Method;
            sigOf(t.index, m, owner, false);
            break;
        case qbc::TraitKind::Class:
            m->k = Member::ClassDef;
            break;
        }
        return m;
    };
    for (const qbc::Script& s : b.scripts) {
        for (const qbc::Trait& t : s.traits) {
            if (t.kind == qbc::TraitKind::Class) {
                if (t.index >= b.instances.size()) continue;
                const qbc::Instance& in = b.instances[t.index];
                ClassSym* c = newClass();
                c->imported = true;
                importedKey(b, in.name, &c->ns, &c->name);
                c->isInterface = (in.flags & qbc::instanceflag::Interface) != 0;
                c->isFinal = (in.flags & qbc::instanceflag::Final) != 0;
                c->isDynamic = (in.flags & qbc::instanceflag::Sealed) == 0;
                c->baseKey =
                    in.superName ? importedKey(b, in.superName, &c->baseNs, &c->baseName) : std::string();
                if (in.protectedNs && in.protectedNs <= b.namespaces.size()) {
                    const qbc::Namespace& pn = b.ns(in.protectedNs);
                    std::string uri =
                        pn.name && pn.name <= b.strings.size() ? b.string(pn.name) : std::string();
                    c->protectedNs = Ns{nskind::Protected, uri, 0};
                    c->staticProtectedNs = Ns{nskind::StaticProtected, uri, 0};
                }
                for (uint32_t i : in.interfaces) c->interfaceKeys.push_back(importedKey(b, i));
                c->prim = primNamed(c->ns, c->name);
                for (const qbc::Trait& it : in.traits) c->members.push_back(memberOf(it, c, false));
                if (t.index < b.classes.size())
                    for (const qbc::Trait& ct : b.classes[t.index].traits)
                        c->members.push_back(memberOf(ct, c, true));
                sigOf(in.iinit, nullptr, c, true);
                classes_[keyOf(c->ns, c->name)].push_back(c);
                if (!c->ns.uri.empty()) packages_.insert(c->ns.uri);
            } else {
                Member* m = memberOf(t, nullptr, false);
                globals_[keyOf(m->ns, m->name)].push_back(m);
                if (!m->ns.uri.empty()) packages_.insert(m->ns.uri);
            }
        }
    }
}

// ---- Declarations

int Compiler::Impl::apiVersionOf(const Definition* d) {
    for (const Metadata* m : d->metadata) {
        if (m->name != "API" || m->items.empty()) continue;
        std::string v(m->items.front().value);
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || n < 660 || n > 694) {
            error(m->loc, "API version '" + v + "' is not one of 660 to 694");
            return -1;
        }
        return int(n - 660);
    }
    return -1;
}

Ns Compiler::Impl::namespaceNamed(Expr* e, Env* env, ClassSym* owner, bool* ok) {
    *ok = false;
    auto* id = dyn_cast<IdentifierExpr>(e);
    if (!id || id->qualifier || id->name.empty()) {
        error(e->loc, "a namespace name is expected here");
        return {};
    }
    Member* m = nullptr;
    for (ClassSym* c = owner; c && !m; c = c->base)
        for (Member* cm : c->members)
            if (cm->k == Member::NamespaceDef && cm->name == id->name) m = cm;
    if (!m) m = lookupGlobalName(id->name, env);
    if (!m || m->k != Member::NamespaceDef) {
        if (m && m->k == Member::Const && m->value.k == ConstVal::NsVal) {
        } else {
            error(e->loc, "unknown namespace '" + std::string(id->name) + "'");
            return {};
        }
    }
    *ok = true;
    return Ns{nskind::Namespace, m->value.str, 0};
}

Ns Compiler::Impl::definitionNs(const Definition* d, Env* env, bool inPackage, ClassSym* owner,
                                bool isStatic) {
    const Attributes& a = d->attributes;
    if (!a.namespaces.empty()) {
        bool ok;
        Ns ns = namespaceNamed(a.namespaces.front(), env, owner, &ok);
        if (ok) return ns;
    }
    if (owner) {
        if (owner->isInterface || a.has(AttrPublic)) return publicNs();
        if (a.has(AttrPrivate)) return owner->privateNs;
        if (a.has(AttrProtected)) return isStatic ? owner->staticProtectedNs : owner->protectedNs;
        return internalNs(env->pkg);
    }
    // A private definition of a file's script is seen by that file only.
    if (a.has(AttrPrivate) && !inPackage && env->file) {
        env->file->hasPrivate = true;
        return env->file->privateNs;
    }
    if (a.has(AttrPrivate) || a.has(AttrProtected))
        error(d->loc, "'private' and 'protected' are for class members");
    if (a.has(AttrPublic)) return publicNs(inPackage ? env->pkg : "");
    return internalNs(inPackage ? env->pkg : "");
}

// A definition of the block under the very name (namespace and name) of an
// imported one would not replace it at run time: the imported one is found
// first, and a write to it fails. A block's own name in its own namespace
// (a script's internal `var trace`) shadows the imported one instead.
void Compiler::Impl::rejectImportedTwin(const std::string& key, const std::string& name, SourceLoc loc) {
    if (auto it = globals_.find(key); it != globals_.end())
        for (Member* o : it->second)
            if (!o->owner && !o->decl) {
                error(loc, "'" + name + "' is already defined by an imported block");
                return;
            }
    if (auto it = classes_.find(key); it != classes_.end())
        for (ClassSym* c : it->second)
            if (c->imported && !c->intrinsic) {
                error(loc, "'" + name + "' is already defined by an imported block");
                return;
            }
}

void Compiler::Impl::addGlobal(Member* m, SourceLoc loc) {
    auto& list = globals_[keyOf(m->ns, m->name)];
    rejectImportedTwin(keyOf(m->ns, m->name), m->name, loc);
    for (Member* o : list) {
        if (o->owner || !o->decl) continue; // imported
        bool pair = (o->k == Member::Getter && m->k == Member::Setter) ||
                    (o->k == Member::Setter && m->k == Member::Getter);
        if (!pair) {
            error(loc, "duplicate definition of '" + m->name + "'");
            return;
        }
    }
    if (auto it = classes_.find(keyOf(m->ns, m->name)); it != classes_.end())
        for (ClassSym* c : it->second)
            if (!c->imported) {
                error(loc, "duplicate definition of '" + m->name + "'");
                return;
            }
    // This block's definitions come before imported ones.
    auto pos = list.begin();
    while (pos != list.end() && (*pos)->decl) ++pos;
    list.insert(pos, m);
}

void Compiler::Impl::addClass(ClassSym* c, SourceLoc loc) {
    std::string key = keyOf(c->ns, c->name);
    rejectImportedTwin(key, c->name, loc);
    auto& list = classes_[key];
    for (ClassSym* o : list)
        if (!o->imported) {
            error(loc, "duplicate definition of '" + c->name + "'");
            return;
        }
    if (auto it = globals_.find(key); it != globals_.end())
        for (Member* m : it->second)
            if (m->decl) {
                error(loc, "duplicate definition of '" + c->name + "'");
                return;
            }
    list.insert(list.begin(), c);
}

void Compiler::Impl::declareFile(FileInfo& f) {
    f.scriptEnv.file = &f;
    f.privateNs = Ns{nskind::Private, "", ++privCount_};
    for (Stmt* s : f.parsed->program->body) {
        if (auto* p = dyn_cast<PackageDecl>(s)) {
            Env* env = newEnv(nullptr);
            env->pkg = std::string(p->name);
            env->file = &f;
            env->parent = &f.scriptEnv;
            f.envs.push_back(env);
            for (size_t i = 0; i <= env->pkg.size(); i++)
                if (i == env->pkg.size() || env->pkg[i] == '.') packages_.insert(env->pkg.substr(0, i));
            declareList(p->body, env, f, true);
        } else {
            declareDefinition(s, &f.scriptEnv, f, false);
        }
    }
}

void Compiler::Impl::declareList(NodeList<Stmt> body, Env* env, FileInfo& f, bool inPackage) {
    for (Stmt* s : body) declareDefinition(s, env, f, inPackage);
}

void Compiler::Impl::declareDefinition(Stmt* s, Env* env, FileInfo& f, bool inPackage) {
    switch (s->kind) {
    case NodeKind::ImportDecl: {
        auto* i = static_cast<ImportDecl*>(s);
        env->importDecls.push_back(i);
        std::string n(i->name);
        if (i->wildcard)
            env->wildcards.push_back(n);
        else {
            size_t dot = n.rfind('.');
            env->imports.emplace_back(dot == std::string::npos ? "" : n.substr(0, dot),
                                      dot == std::string::npos ? n : n.substr(dot + 1));
        }
        return;
    }
    case NodeKind::UseNamespaceDecl:
        for (Expr* e : static_cast<UseNamespaceDecl*>(s)->namespaces) env->usedExprs.push_back(e);
        return;
    case NodeKind::ClassDecl:
    case NodeKind::InterfaceDecl:
        declareClass(static_cast<Definition*>(s), env, f, inPackage);
        return;
    case NodeKind::FunctionDecl: {
        auto* d = static_cast<FunctionDecl*>(s);
        Member* m = newMember();
        m->k = d->fn.accessor == AccessorKind::Getter   ? Member::Getter
               : d->fn.accessor == AccessorKind::Setter ? Member::Setter
                                                        : Member::Method;
        m->name = std::string(d->name);
        m->ns = definitionNs(d, env, inPackage, nullptr, false);
        m->isNative = d->attributes.has(AttrNative);
        m->apiVersion = apiVersionOf(d);
        m->decl = d;
        m->env = env;
        rejectDirect(d);
        addGlobal(m, d->nameLoc);
        f.members.push_back(m);
        return;
    }
    case NodeKind::VarDecl: {
        auto* d = static_cast<VarDecl*>(s);
        rejectDirect(d);
        for (VarBinding* b : d->bindings) declareVariable(d, b, env, f, inPackage, false);
        f.statements.push_back({s, env});
        return;
    }
    case NodeKind::NamespaceDecl: {
        auto* d = static_cast<NamespaceDecl*>(s);
        Member* m = newMember();
        m->k = Member::NamespaceDef;
        m->name = std::string(d->name);
        m->ns = definitionNs(d, env, inPackage, nullptr, false);
        m->decl = d;
        m->env = env;
        m->value.k = ConstVal::NsVal;
        if (auto* str = dyn_cast<StringLiteral>(d->uri))
            m->value.str = std::string(str->value);
        else if (d->uri)
            error(d->uri->loc, "a namespace's URI must be a string literal");
        else
            m->value.str = env->pkg.empty() ? m->name : env->pkg + ":" + m->name;
        addGlobal(m, d->nameLoc);
        f.members.push_back(m);
        return;
    }
    default: {
        // Variables declared in the script's (or package's) statements, at
        // any depth of blocks, loops and tries, are the script's variables,
        // as are those of its top level.
        std::function<void(Node*)> walk = [&](Node* n) {
            if (!n || isa<FunctionExpr>(n) || isa<FunctionDecl>(n) || isa<ClassDecl>(n) ||
                isa<InterfaceDecl>(n))
                return;
            if (auto* d = dyn_cast<VarDecl>(n))
                for (VarBinding* b : d->bindings) declareVariable(d, b, env, f, inPackage, true);
            forEachChild(n, walk);
        };
        walk(s);
        f.statements.push_back({s, env});
        return;
    }
    }
}

void Compiler::Impl::declareVariable(VarDecl* d, VarBinding* b, Env* env, FileInfo& f, bool inPackage,
                                     bool nested) {
    Member* m = newMember();
    m->k = d->isConst ? Member::Const : Member::Var;
    m->name = std::string(b->name);
    m->ns = definitionNs(d, env, inPackage, nullptr, false);
    m->apiVersion = apiVersionOf(d);
    m->decl = d;
    m->binding = b;
    m->env = env;
    m->nested = nested;
    // A `var` that repeats a `var` of the same file's script or package is
    // the same variable; compile() checks that it repeats the type too.
    if (!d->isConst)
        if (auto it = globals_.find(keyOf(m->ns, m->name)); it != globals_.end())
            for (Member* o : it->second)
                if (o->decl && !o->owner && o->k == Member::Var && o->env && o->env->file == &f) {
                    repeatedVars_.push_back({b, env, o});
                    return;
                }
    addGlobal(m, b->loc);
    f.members.push_back(m);
}

ClassSym* Compiler::Impl::declareClass(Definition* d, Env* env, FileInfo& f, bool inPackage) {
    ClassSym* c = newClass();
    rejectDirect(d);
    c->name = std::string(d->name);
    c->ns = definitionNs(d, env, inPackage, nullptr, false);
    c->isInterface = d->kind == NodeKind::InterfaceDecl;
    c->isFinal = d->attributes.has(AttrFinal);
    c->isDynamic = d->attributes.has(AttrDynamic);
    c->decl = d;
    c->env = newEnv(nullptr); // the body's own imports and namespaces; the rest through the parent
    c->env->pkg = env->pkg;
    c->env->file = env->file;
    c->env->parent = env;
    c->file = &f;
    c->apiVersion = apiVersionOf(d);
    std::string qual = env->pkg.empty() ? c->name : env->pkg + ":" + c->name;
    c->privateNs = Ns{nskind::Private, qual, ++privCount_};
    c->protectedNs = Ns{nskind::Protected, qual, 0};
    c->staticProtectedNs = Ns{nskind::StaticProtected, qual, 0};
    c->prim = primNamed(c->ns, c->name);
    addClass(c, d->nameLoc);
    f.classes.push_back(c);
    ownClasses_.push_back(c);
    if (auto* cd = dyn_cast<ClassDecl>(d)) c->ctorDecl = cd->constructor;
    return c;
}

void Compiler::Impl::declareMembers(ClassSym* c) {
    NodeList<Stmt> body =
        c->isInterface ? static_cast<InterfaceDecl*>(c->decl)->body : static_cast<ClassDecl*>(c->decl)->body;
    // Import and namespace directives of the body come first, so that members can use them.
    for (Stmt* s : body) {
        if (auto* i = dyn_cast<ImportDecl>(s)) declareDefinition(i, c->env, *c->file, true);
        if (auto* u = dyn_cast<UseNamespaceDecl>(s)) declareDefinition(u, c->env, *c->file, true);
    }
    std::map<std::string, Member*> seen;
    auto add = [&](Member* m, SourceLoc loc) {
        std::string key = (m->isStatic ? "s" : "i") + keyOf(m->ns, m->name);
        auto [it, fresh] = seen.emplace(key, m);
        if (!fresh) {
            bool pair = (it->second->k == Member::Getter && m->k == Member::Setter) ||
                        (it->second->k == Member::Setter && m->k == Member::Getter);
            if (!pair) {
                error(loc, "duplicate definition of '" + m->name + "'");
                return;
            }
            it->second = m;
        }
        c->members.push_back(m);
    };
    for (Stmt* s : body) {
        if (auto* nd = dyn_cast<NamespaceDecl>(s)) {
            Member* m = newMember();
            m->k = Member::NamespaceDef;
            m->name = std::string(nd->name);
            m->isStatic = true;
            m->owner = c;
            m->ns = definitionNs(nd, c->env, true, c, true);
            m->decl = nd;
            m->env = c->env;
            m->value.k = ConstVal::NsVal;
            if (auto* str = dyn_cast<StringLiteral>(nd->uri))
                m->value.str = std::string(str->value);
            else
                m->value.str = c->env->pkg + ":" + c->name + "/" + m->name;
            add(m, nd->nameLoc);
        }
    }
    for (Stmt* s : body) {
        if (auto* fd = dyn_cast<FunctionDecl>(s)) {
            if (fd->isConstructor) {
                rejectDirect(fd);
                continue;
            }
            Member* m = newMember();
            m->k = fd->fn.accessor == AccessorKind::Getter   ? Member::Getter
                   : fd->fn.accessor == AccessorKind::Setter ? Member::Setter
                                                             : Member::Method;
            m->name = std::string(fd->name);
            m->isStatic = fd->attributes.has(AttrStatic);
            m->isFinal = fd->attributes.has(AttrFinal);
            m->isOverride = fd->attributes.has(AttrOverride);
            m->isNative = fd->attributes.has(AttrNative);
            m->direct = hasDirective(fd, "direct");
            if (m->direct && (m->isStatic || m->k != Member::Method || c->isInterface)) {
                rejectDirect(fd);
                m->direct = false;
            }
            m->apiVersion = apiVersionOf(fd);
            m->owner = c;
            m->ns = definitionNs(fd, c->env, true, c, m->isStatic);
            m->decl = fd;
            m->env = c->env;
            if (m->isOverride && m->isStatic) error(fd->loc, "a static method cannot be 'override'");
            add(m, fd->nameLoc);
        } else if (auto* vd = dyn_cast<VarDecl>(s)) {
            rejectDirect(vd);
            for (VarBinding* b : vd->bindings) {
                Member* m = newMember();
                m->k = vd->isConst ? Member::Const : Member::Var;
                m->name = std::string(b->name);
                m->isStatic = vd->attributes.has(AttrStatic);
                m->apiVersion = apiVersionOf(vd);
                m->owner = c;
                m->ns = definitionNs(vd, c->env, true, c, m->isStatic);
                m->decl = vd;
                m->binding = b;
                m->env = c->env;
                if (c->isInterface) error(b->loc, "an interface can only contain methods");
                add(m, b->loc);
            }
        }
    }
}

ClassSym* Compiler::Impl::intrinsic(std::string_view name) {
    // The classes BuiltinTypes.def marks as known without an import.
    struct Intrinsic {
        const char* name;
        const char* uri;
    };
    static const Intrinsic kIntrinsics[] = {
#define BUILTIN_CLASS(id, code, Slot, name, uri, classSlot, qlc) QLC_INTRINSIC_##qlc(name, uri)
#define QLC_INTRINSIC_P(P) QLC_INTRINSIC_Y
#define QLC_INTRINSIC_Y(text, uri) {text, uri},
#define QLC_INTRINSIC_N(text, uri)
#include "vm/qbcformat/BuiltinTypes.def"
#undef QLC_INTRINSIC_P
#undef QLC_INTRINSIC_Y
#undef QLC_INTRINSIC_N
    };
    const Intrinsic* known = nullptr;
    for (const Intrinsic& i : kIntrinsics)
        if (name == i.name) known = &i;
    if (!known) return nullptr;
    Ns ns = publicNs(known->uri);
    if (ClassSym* c = findClass(ns, name)) return c;
    ClassSym* c = newClass();
    c->name = std::string(name);
    c->ns = ns;
    c->imported = c->intrinsic = true;
    c->isDynamic = true;
    c->prim = primNamed(ns, name);
    if (name != "Object") c->base = intrinsic("Object");
    if (c->prim == Prim::Int || c->prim == Prim::UInt || c->prim == Prim::Number ||
        c->prim == Prim::Boolean || c->prim == Prim::String || c->prim == Prim::Class ||
        c->prim == Prim::Vector)
        c->isFinal = true;
    classes_[keyOf(ns, name)].push_back(c);
    return c;
}

ClassSym* Compiler::Impl::lookupTypeName(std::string_view pkg, std::string_view name, Env* env) {
    if (!pkg.empty()) {
        if (ClassSym* c = findClass(publicNs(std::string(pkg)), name)) return c;
        if (env && env->pkg == pkg)
            if (ClassSym* c = findClass(internalNs(std::string(pkg)), name)) return c;
        return nullptr;
    }
    // In code, the block's own classes come before imported ones of the
    // same name, whichever namespace each is in; then the first match in
    // scope order. Without a scope (the compiler's own look-ups of builtin
    // types) a script's internal class of such a name is no candidate.
    for (const bool ownOnly : {true, false}) {
        if (ownOnly && !env) continue;
        auto pick = [&](const Ns& ns) -> ClassSym* {
            auto it = classes_.find(keyOf(ns, name));
            if (it == classes_.end()) return nullptr;
            for (ClassSym* c : it->second)
                if (!ownOnly || !c->imported) return c;
            return nullptr;
        };
        for (Env* e = env; e; e = e->parent) {
            if (ClassSym* c = pick(publicNs(e->pkg))) return c;
            if (ClassSym* c = pick(internalNs(e->pkg))) return c;
            if (!e->parent && e->file)
                if (ClassSym* c = pick(e->file->privateNs)) return c;
            for (auto& [p, n] : e->imports)
                if (n == name)
                    if (ClassSym* c = pick(publicNs(p))) return c;
            for (const std::string& w : e->wildcards)
                if (ClassSym* c = pick(publicNs(w))) return c;
        }
        if (ClassSym* c = pick(publicNs())) return c;
        if (ClassSym* c = pick(internalNs(""))) return c;
    }
    if (name == "Vector")
        if (ClassSym* c = findClass(publicNs("__QL3__.vec"), name)) return c;
    return intrinsic(name);
}

Member* Compiler::Impl::lookupGlobalName(std::string_view name, Env* env) {
    // The block's own definitions (a script's internal `var trace`) come
    // before imported ones of the same name (the library's public `trace`),
    // whichever namespace each is in; then the first match in scope order.
    for (const bool ownOnly : {true, false}) {
        if (ownOnly && !env) continue;
        auto pick = [&](const Ns& ns) -> Member* {
            auto it = globals_.find(keyOf(ns, name));
            if (it == globals_.end()) return nullptr;
            for (Member* m : it->second)
                if (!ownOnly || m->decl) return m;
            return nullptr;
        };
        for (Env* e = env; e; e = e->parent) {
            if (Member* m = pick(publicNs(e->pkg))) return m;
            if (Member* m = pick(internalNs(e->pkg))) return m;
            if (!e->parent && e->file)
                if (Member* m = pick(e->file->privateNs)) return m;
            for (auto& [p, n] : e->imports)
                if (n == name)
                    if (Member* m = pick(publicNs(p))) return m;
            for (const std::string& w : e->wildcards)
                if (Member* m = pick(publicNs(w))) return m;
        }
        if (Member* m = pick(publicNs())) return m;
        if (Member* m = pick(internalNs(""))) return m;
    }
    return nullptr;
}

const Ty* Compiler::Impl::resolveType(TypeExpr* t, Env* env, bool allowVoid) {
    if (!t || t->kind == NodeKind::AnyType) return any();
    if (t->kind == NodeKind::VoidType) {
        if (!allowVoid) error(t->loc, "'void' is only a result type");
        return allowVoid ? voidTy() : any();
    }
    auto* n = static_cast<NamedType*>(t);
    ClassSym* c = lookupTypeName(n->package, n->name, env);
    if (!c) {
        std::string full =
            n->package.empty() ? std::string(n->name) : std::string(n->package) + "." + std::string(n->name);
        error(n->loc, "unknown type '" + full + "'");
        return any();
    }
    if (n->argument) {
        const Ty* elem = resolveType(n->argument, env);
        if (c->prim != Prim::Vector) {
            error(n->loc, "only Vector takes a type argument");
            return &c->inst;
        }
        return vectorOf(c, elem);
    }
    return &c->inst;
}

void Compiler::Impl::resolveSig(MethodSig& sig, const FunctionParts& fn, Env* env, bool ctor) {
    sig.params.clear();
    sig.required = 0;
    bool optional = false;
    for (Param* p : fn.params) {
        if (p->isRest) {
            sig.rest = true;
            if (p->type) resolveType(p->type, env);
            continue;
        }
        sig.params.push_back(resolveType(p->type, env));
        if (p->defaultValue)
            optional = true;
        else if (!optional)
            sig.required++;
    }
    sig.ret = ctor ? voidTy() : (fn.returnType ? resolveType(fn.returnType, env, true) : any());
}

Member* Compiler::Impl::findMember(ClassSym* c, std::string_view name, bool isStatic, bool write) {
    std::set<ClassSym*> seen;
    std::function<Member*(ClassSym*)> walk = [&](ClassSym* k) -> Member* {
        if (!k || !seen.insert(k).second) return nullptr;
        Member* found = nullptr;
        for (Member* m : k->members) {
            if (m->name != name || m->isStatic != isStatic) continue;
            if (m->k == Member::Getter && write) {
                found = found ? found : m;
                continue;
            }
            if (m->k == Member::Setter && !write) {
                found = found ? found : m;
                continue;
            }
            return m;
        }
        if (found) return found;
        if (Member* m = walk(k->base)) return m;
        if (!isStatic)
            for (ClassSym* i : k->interfaces)
                if (Member* m = walk(i)) return m;
        return nullptr;
    };
    return walk(c);
}

void Compiler::Impl::resolveClass(ClassSym* c) {
    auto* cd = dyn_cast<ClassDecl>(c->decl);
    if (cd && cd->base) {
        ClassSym* b = lookupTypeName(cd->base->package, cd->base->name, c->env);
        if (!b)
            error(cd->base->loc, "unknown type '" + std::string(cd->base->name) + "'");
        else if (b->isInterface)
            error(cd->base->loc, "class '" + c->name + "' cannot extend interface '" + b->name + "'");
        else if (b->isFinal)
            error(cd->base->loc, "class '" + c->name + "' cannot extend final class '" + b->name + "'");
        else {
            bool cycle = false;
            for (ClassSym* k = b; k && !cycle; k = k->base) cycle = k == c;
            if (cycle)
                error(cd->base->loc, "class '" + c->name + "' inherits from itself");
            else
                c->base = b;
        }
    } else if (cd && !(c->prim == Prim::Object)) {
        c->base = lookupTypeName("", "Object", nullptr);
    }
    NodeList<NamedType> ifaces = cd ? cd->interfaces : static_cast<InterfaceDecl*>(c->decl)->bases;
    for (NamedType* n : ifaces) {
        ClassSym* i = lookupTypeName(n->package, n->name, c->env);
        if (!i)
            error(n->loc, "unknown type '" + std::string(n->name) + "'");
        else if (!i->isInterface)
            error(n->loc, "'" + i->name + "' is not an interface");
        else if (i == c)
            error(n->loc, "interface '" + c->name + "' inherits from itself");
        else
            c->interfaces.push_back(i);
    }
    for (Member* m : c->members) {
        if (m->k == Member::Var || m->k == Member::Const) {
            m->type = resolveType(m->binding->type, c->env);
        } else if (m->k == Member::Method || m->k == Member::Getter || m->k == Member::Setter) {
            auto* fd = static_cast<FunctionDecl*>(m->decl);
            resolveSig(m->sig, fd->fn, c->env, false);
            if (m->k == Member::Getter) m->type = m->sig.ret;
            if (m->k == Member::Setter) m->type = m->sig.params.empty() ? any() : m->sig.params.front();
            if (!fd->fn.body && !m->isNative && !c->isInterface)
                error(fd->nameLoc, "method '" + m->name + "' needs a body (or 'native')");
        }
    }
    if (c->ctorDecl) resolveSig(c->ctor, c->ctorDecl->fn, c->env, true);
    c->ctorKnown = true;
}

void Compiler::Impl::checkOverrides(ClassSym* c) {
    if (c->isInterface) return;
    // Every method and accessor of the implemented interfaces (and theirs),
    // by a public instance member of the class or its bases with as many
    // parameters.
    std::set<ClassSym*> seen;
    std::function<void(ClassSym*)> require = [&](ClassSym* i) {
        if (!i || !seen.insert(i).second) return;
        for (Member* im : i->members) {
            if (im->isStatic ||
                !(im->k == Member::Method || im->k == Member::Getter || im->k == Member::Setter))
                continue;
            Member* found = nullptr;
            for (ClassSym* k = c; k && !found; k = k->base)
                for (Member* cm : k->members)
                    if (!cm->isStatic && cm->k == im->k && cm->name == im->name && cm->ns.isPublicKind() &&
                        cm->ns.uri.empty())
                        found = cm;
            const char* what = im->k == Member::Method   ? "method"
                               : im->k == Member::Getter ? "getter"
                                                         : "setter";
            if (!found)
                error(c->decl->nameLoc, "class '" + c->name + "' does not implement the " + what + " '" +
                                            im->name + "' of interface '" + i->name + "'");
            else if (found->sig.params.size() != im->sig.params.size() || found->sig.rest != im->sig.rest)
                error(c->decl->nameLoc, "class '" + c->name + "' implements the " + what + " '" + im->name +
                                            "' of interface '" + i->name + "' with other parameters");
            else if (std::string diff = signatureDifference(im->sig, found->sig); !diff.empty())
                error(c->decl->nameLoc, "class '" + c->name + "' implements the " + what + " '" + im->name +
                                            "' of interface '" + i->name + "' with " + diff);
        }
        for (ClassSym* b : i->interfaces) require(b);
    };
    for (ClassSym* i : c->interfaces) require(i);
    for (Member* m : c->members) {
        if (m->isStatic || !(m->k == Member::Method || m->k == Member::Getter || m->k == Member::Setter))
            continue;
        if (m->ns.kind == nskind::Private) {
            if (m->isOverride)
                error(static_cast<FunctionDecl*>(m->decl)->nameLoc, "a private method cannot be 'override'");
            continue;
        }
        // The base member of this name in the same namespace (protected ones
        // match across classes), of the same kind; and any other of the name.
        Member* base = nullptr;
        Member* variable = nullptr;  // a variable or constant of the name in the same namespace
        Member* elsewhere = nullptr; // a method of the name in another namespace
        for (ClassSym* b = c->base; b && !base && !variable; b = b->base)
            for (Member* bm : b->members) {
                if (bm->isStatic || bm->name != m->name) continue;
                if (bm->ns.kind == nskind::Private) continue;
                bool sameNs = bm->ns == m->ns || (Ns::norm(bm->ns.kind) == nskind::Protected &&
                                                  Ns::norm(m->ns.kind) == nskind::Protected);
                if (!sameNs) {
                    if (!elsewhere && bm->k == m->k) elsewhere = bm;
                    continue;
                }
                if (bm->k == Member::Var || bm->k == Member::Const) {
                    variable = bm;
                    break;
                }
                if (bm->k == m->k) {
                    base = bm;
                    break;
                }
            }
        SourceLoc loc = static_cast<FunctionDecl*>(m->decl)->nameLoc;
        std::string diff = base ? signatureDifference(base->sig, m->sig) : std::string();
        if (variable)
            error(loc, "'" + m->name + "' conflicts with the " +
                           (variable->k == Member::Var ? "variable" : "constant") + " '" + m->name +
                           "' of class '" + variable->owner->name + "'");
        else if (m->isOverride && !base && elsewhere)
            error(loc, "'" + m->name + "' overrides the " + accessText(elsewhere->ns) + " " + kindText(m) +
                           " of class '" + elsewhere->owner->name + "' and must be " +
                           accessText(elsewhere->ns) + " too");
        else if (m->isOverride && !base)
            error(loc, "'" + m->name + "' is marked 'override' but no base class has a method of that name");
        else if (!m->isOverride && base)
            error(loc, "'" + m->name + "' overrides a method of class '" + base->owner->name +
                           "' and must be marked 'override'");
        else if (base && base->isFinal)
            error(loc,
                  "'" + m->name + "' cannot override the final method of class '" + base->owner->name + "'");
        else if (base && base->sig.params.size() != m->sig.params.size())
            error(loc, "'" + m->name + "' must take the same parameters as the method it overrides");
        else if (!diff.empty())
            error(loc, "'" + m->name + "' overrides the " + kindText(m) + " of class '" + base->owner->name +
                           "' with " + diff);
    }
}

std::string Compiler::Impl::typeText(const Ty* t) {
    if (!t || t->k == Ty::Any || t->k == Ty::Null) return "*";
    if (t->k == Ty::Void) return "void";
    if (t->k == Ty::ClassOf) return "Class";
    if (t->cls->prim == Prim::Vector && t->elem) return "Vector.<" + typeText(t->elem) + ">";
    return t->cls->name;
}

std::string Compiler::Impl::kindText(const Member* m) {
    return m->k == Member::Getter ? "getter" : m->k == Member::Setter ? "setter" : "method";
}

std::string Compiler::Impl::accessText(const Ns& ns) {
    switch (Ns::norm(ns.kind)) {
    case nskind::PackageNamespace:
        return "public";
    case nskind::Protected:
    case nskind::StaticProtected:
        return "protected";
    case nskind::PackageInternal:
        return "internal";
    default:
        return "namespace '" + ns.uri + "'";
    }
}

std::string Compiler::Impl::signatureDifference(const MethodSig& base, const MethodSig& over) {
    // What the runtime compares: the result type, the number of parameters
    // and of optional ones, and each parameter's type.
    if (base.ret != over.ret)
        return "another result type ('" + typeText(over.ret) + "' for '" + typeText(base.ret) + "')";
    if (base.params.size() != over.params.size()) return "another number of parameters";
    for (size_t i = 0; i < base.params.size(); i++)
        if (base.params[i] != over.params[i])
            return "another type for parameter " + std::to_string(i + 1) + " ('" + typeText(over.params[i]) +
                   "' for '" + typeText(base.params[i]) + "')";
    if (base.required != over.required)
        return "another number of optional parameters (" +
               std::to_string(over.params.size() - over.required) + " for " +
               std::to_string(base.params.size() - base.required) + ")";
    return "";
}

void Compiler::Impl::place(ClassSym* c, std::vector<ClassSym*>& out) {
    if (!c || c->imported || c->state == 2) return;
    if (c->state == 1) {
        error(c->decl->nameLoc,
              (c->isInterface ? "interface '" : "class '") + c->name + "' inherits from itself");
        return;
    }
    c->state = 1;
    place(c->base, out);
    for (ClassSym* i : c->interfaces) place(i, out);
    c->state = 2;
    c->classIndex = int(out.size());
    out.push_back(c);
}

std::vector<ClassSym*> Compiler::Impl::orderClasses() {
    std::vector<ClassSym*> out;
    if (!classOrder.empty()) {
        std::map<std::string, ClassSym*> byName;
        for (ClassSym* c : ownClasses_)
            byName[c->env->pkg.empty() ? c->name : c->env->pkg + ":" + c->name] = c;
        for (const std::string& name : classOrder) {
            auto it = byName.find(name);
            if (it == byName.end()) {
                classOrderErrors.push_back("class '" + name + "' of the class order is not defined");
                continue;
            }
            ClassSym* c = it->second;
            if (c->state == 2) {
                error(c->decl->nameLoc, "class '" + name + "' is listed twice in the class order");
                continue;
            }
            std::vector<ClassSym*> supers(c->interfaces);
            supers.insert(supers.begin(), c->base);
            for (ClassSym* s : supers)
                if (s && !s->imported && s->state != 2)
                    error(c->decl->nameLoc, (c->isInterface ? "interface '" : "class '") + c->name +
                                                "' comes before '" + s->name + "' in the class order");
            c->state = 2;
            c->classIndex = int(out.size());
            out.push_back(c);
        }
    }
    for (ClassSym* c : ownClasses_) place(c, out);
    return out;
}

ConstVal Compiler::Impl::fold(Expr* e, Env* env, int depth) {
    ConstVal v;
    if (!e || depth > 32) return v;
    switch (e->kind) {
    case NodeKind::NumberLiteral:
        v.k = ConstVal::Num;
        v.num = static_cast<NumberLiteral*>(e)->value;
        return v;
    case NodeKind::StringLiteral:
        v.k = ConstVal::Str;
        v.str = std::string(static_cast<StringLiteral*>(e)->value);
        return v;
    case NodeKind::BooleanLiteral:
        v.k = ConstVal::Bool;
        v.b = static_cast<BooleanLiteral*>(e)->value;
        return v;
    case NodeKind::NullLiteral:
        v.k = ConstVal::Null;
        return v;
    case NodeKind::UnaryExpr: {
        auto* u = static_cast<UnaryExpr*>(e);
        if (u->op == UnaryOp::Void) {
            ConstVal inner = fold(u->operand, env, depth + 1);
            if (inner.k != ConstVal::None) v.k = ConstVal::Undefined;
            return v;
        }
        ConstVal a = fold(u->operand, env, depth + 1);
        if (a.k != ConstVal::Num) return v;
        v.k = ConstVal::Num;
        if (u->op == UnaryOp::Minus)
            v.num = -a.num;
        else if (u->op == UnaryOp::Plus)
            v.num = a.num;
        else if (u->op == UnaryOp::BitNot)
            v.num = double(~int32_t(int64_t(a.num)));
        else
            v.k = ConstVal::None;
        return v;
    }
    case NodeKind::BinaryExpr: {
        auto* b = static_cast<BinaryExpr*>(e);
        ConstVal l = fold(b->lhs, env, depth + 1), r = fold(b->rhs, env, depth + 1);
        if (b->op == BinaryOp::Add && l.k == ConstVal::Str && r.k == ConstVal::Str) {
            v.k = ConstVal::Str;
            v.str = l.str + r.str;
            return v;
        }
        if (l.k != ConstVal::Num || r.k != ConstVal::Num) return v;
        auto i32 = [](double d) -> int32_t {
            if (!std::isfinite(d)) return 0;
            return int32_t(uint32_t(int64_t(std::fmod(std::trunc(d), 4294967296.0))));
        };
        v.k = ConstVal::Num;
        switch (b->op) {
        case BinaryOp::Add:
            v.num = l.num + r.num;
            break;
        case BinaryOp::Sub:
            v.num = l.num - r.num;
            break;
        case BinaryOp::Mul:
            v.num = l.num * r.num;
            break;
        case BinaryOp::Div:
            v.num = l.num / r.num;
            break;
        case BinaryOp::Mod:
            v.num = std::fmod(l.num, r.num);
            break;
        case BinaryOp::BitOr:
            v.num = double(i32(l.num) | i32(r.num));
            break;
        case BinaryOp::BitAnd:
            v.num = double(i32(l.num) & i32(r.num));
            break;
        case BinaryOp::BitXor:
            v.num = double(i32(l.num) ^ i32(r.num));
            break;
        case BinaryOp::Shl:
            v.num = double(int32_t(uint32_t(i32(l.num)) << (i32(r.num) & 31)));
            break;
        case BinaryOp::Shr:
            v.num = double(i32(l.num) >> (i32(r.num) & 31));
            break;
        case BinaryOp::UShr:
            v.num = double(uint32_t(i32(l.num)) >> (i32(r.num) & 31));
            break;
        default:
            v.k = ConstVal::None;
        }
        return v;
    }
    case NodeKind::IdentifierExpr: {
        auto* id = static_cast<IdentifierExpr*>(e);
        if (id->qualifier || id->attribute || id->name.empty()) return v;
        if (id->name == "undefined")
            v.k = ConstVal::Undefined;
        else if (id->name == "NaN" || id->name == "Infinity") {
            v.k = ConstVal::Num;
            v.num = id->name == "NaN" ? NAN : INFINITY;
        } else if (Member* m = foldClass_ ? staticConstant(foldClass_, id->name) : nullptr) {
            v = foldConstant(m, depth);
        } else if (Member* g = env ? lookupGlobalName(id->name, env) : nullptr) {
            v = foldConstant(g, depth);
        }
        return v;
    }
    case NodeKind::MemberExpr: {
        // A static constant of a class named by its short name: `C.K`.
        auto* me = static_cast<MemberExpr*>(e);
        auto* cls = dyn_cast<IdentifierExpr>(me->object);
        if (!cls || cls->qualifier || cls->attribute || !me->member || me->member->qualifier ||
            me->member->attribute || me->descendants)
            return v;
        if (ClassSym* c = lookupTypeName("", cls->name, env))
            if (Member* m = staticConstant(c, me->member->name)) v = foldConstant(m, depth);
        return v;
    }
    default:
        return v;
    }
}

Member* Compiler::Impl::staticConstant(ClassSym* c, std::string_view name) {
    for (ClassSym* k = c; k; k = k->base)
        for (Member* m : k->members)
            if (m->isStatic && m->name == name) return m->k == Member::Const ? m : nullptr;
    return nullptr;
}

ConstVal Compiler::Impl::foldConstant(Member* m, int depth) {
    ConstVal v;
    // An imported constant has no source: its value is the one its block stores.
    if (m->k == Member::Const && !m->binding && !m->decl) return m->value;
    if (m->k != Member::Const || !m->binding || !m->binding->init || m->resolving || m->nested) return v;
    m->resolving = true;
    ClassSym* saved = foldClass_;
    foldClass_ = m->owner;
    v = fold(m->binding->init, m->env, depth + 1);
    foldClass_ = saved;
    m->resolving = false;
    return v;
}

std::vector<Ns> Compiler::Impl::openNamespaces(Env* env, ClassSym* cls) {
    std::vector<Ns> out;
    auto add = [&](const Ns& ns) {
        for (const Ns& o : out)
            if (o == ns) return;
        out.push_back(ns);
    };
    add(publicNs());
    if (cls) {
        add(cls->privateNs);
        for (ClassSym* c = cls; c; c = c->base) {
            if (c->intrinsic) continue;
            if (c->protectedNs.kind != nskind::Protected) continue;
            add(c->protectedNs);
            add(c->staticProtectedNs);
        }
    }
    for (Env* e = env; e; e = e->parent) {
        add(publicNs(e->pkg));
        add(internalNs(e->pkg));
        for (auto& [p, n] : e->imports) add(publicNs(p));
        for (const std::string& w : e->wildcards) add(publicNs(w));
        for (const Ns& u : e->used) add(u);
        if (!e->parent && e->file && e->file->hasPrivate) add(e->file->privateNs);
    }
    add(internalNs(""));
    return out;
}

} // namespace qlc
