#include "tools/qlc/gen/Compiler.h"

#include "tools/qlc/front/LargeStack.h"
#include "tools/qlc/gen/CompilerImpl.h"

namespace qlc {

Compiler::Compiler(const SourceManager& sources, DiagnosticEngine& diags)
    : impl_(std::make_unique<Impl>(sources, diags)) {}
Compiler::~Compiler() = default;
void Compiler::addImport(const qbc::Block& block) {
    impl_->addImport(block);
}
void Compiler::setClassOrder(std::vector<std::string> names) {
    impl_->classOrder = std::move(names);
}
const std::vector<std::string>& Compiler::classOrderErrors() const {
    return impl_->classOrderErrors;
}
std::optional<qbc::Block> Compiler::compile(const std::vector<ParsedFile>& files) {
    std::optional<qbc::Block> block;
    runWithLargeStack([&] { block = impl_->compile(files); });
    return block;
}

// ---- Pools

uint32_t Compiler::Impl::nsIndex(const Ns& ns, int apiVersion) {
    if (ns.kind == nskind::Private) {
        auto it = privIndex_.find(ns.priv);
        if (it != privIndex_.end()) return it->second;
        return privIndex_[ns.priv] = pb_.newNamespace(nskind::Private, pb_.string(ns.uri));
    }
    std::string uri = ns.uri;
    if (apiVersion >= 0 && ns.isPublicKind()) {
        // The version mark: one code unit U+E294 + version, in UTF-8.
        uint32_t cp = 0xE294 + uint32_t(apiVersion);
        uri += char(0xE0 | (cp >> 12));
        uri += char(0x80 | ((cp >> 6) & 0x3F));
        uri += char(0x80 | (cp & 0x3F));
    }
    return pb_.ns(ns.kind, uri);
}

uint32_t Compiler::Impl::typeName(const Ty* t) {
    if (!t || t->k == Ty::Any || t->k == Ty::Null) return 0;
    if (t->k == Ty::Void) return qname(publicNs(), "void");
    if (t->k == Ty::ClassOf) return qname(publicNs(), "Class");
    if (t->cls->prim == Prim::Vector && t->elem) {
        uint32_t param = t->elem->k == Ty::Any ? 0 : typeName(t->elem);
        return pb_.typeName(classQName(t->cls), param);
    }
    return classQName(t->cls);
}

bool Compiler::Impl::hasDirective(const Definition* d, std::string_view name) {
    for (const Metadata* m : d->metadata)
        if (m->name == name) return true;
    return false;
}

void Compiler::Impl::rejectDirect(const Definition* d) {
    for (const Metadata* m : d->metadata)
        if (m->name == "direct") error(m->loc, "'[direct]' applies only to instance methods of a class");
}

uint32_t Compiler::Impl::metadataOf(const Definition* d, std::vector<uint32_t>& out) {
    for (const Metadata* m : d->metadata) {
        if (m->name == "direct") continue;
        qbc::Metadata md;
        md.name = pb_.string(m->name);
        std::string key(m->name);
        for (const MetadataItem& it : m->items) {
            md.items.push_back({it.key.empty() ? 0u : pb_.string(it.key), pb_.string(it.value)});
            key += "\x01" + std::string(it.key) + "\x02" + std::string(it.value);
        }
        auto found = metadataIndex_.find(key);
        if (found == metadataIndex_.end()) {
            found = metadataIndex_.emplace(key, uint32_t(block_.metadata.size())).first;
            block_.metadata.push_back(std::move(md));
        }
        out.push_back(found->second);
    }
    return uint32_t(out.size());
}

ClassSym* Compiler::Impl::builtin(Prim p) {
    auto it = builtins_.find(p);
    return it == builtins_.end() ? nullptr : it->second;
}

// ---- The driver

std::optional<qbc::Block> Compiler::Impl::compile(const std::vector<ParsedFile>& parsed) {
    for (const ParsedFile& p : parsed) {
        if (!p.program) continue;
        files_.push_back(std::make_unique<FileInfo>());
        FileInfo& f = *files_.back();
        f.parsed = &p;
        f.id = p.program->loc.file;
        declareFile(f);
    }
    for (ClassSym* c : ownClasses_) declareMembers(c);

    // Namespaces opened by "use namespace".
    std::vector<Env*> envs;
    for (auto& f : files_) {
        envs.push_back(&f->scriptEnv);
        for (Env* e : f->envs) envs.push_back(e);
    }
    for (ClassSym* c : ownClasses_) envs.push_back(c->env);
    for (Env* e : envs)
        for (ImportDecl* i : e->importDecls) {
            std::string n(i->name);
            if (i->wildcard) {
                if (!packages_.count(n)) error(i->loc, "package '" + n + "' could not be found");
                continue;
            }
            size_t dot = n.rfind('.');
            std::string pkg = dot == std::string::npos ? "" : n.substr(0, dot), name = n.substr(dot + 1);
            if (!findClass(publicNs(pkg), name) && !findGlobal(publicNs(pkg), name))
                error(i->loc, "definition '" + n + "' could not be found");
        }
    for (Env* e : envs)
        for (Expr* x : e->usedExprs) {
            bool ok;
            Ns ns = namespaceNamed(x, e, nullptr, &ok);
            if (ok) e->used.push_back(ns);
        }

    // Types of imported definitions, now that every name is known.
    for (size_t i = 0; i < classStore_.size(); i++) { // intrinsic() may add classes
        ClassSym* c = classStore_[i].get();
        if (!c->imported || c->intrinsic) continue;
        if (!c->baseKey.empty()) {
            if (auto it = classes_.find(c->baseKey); it != classes_.end() && !it->second.empty())
                c->base = it->second.front();
            else if (c->baseNs.isPublicKind() && c->baseNs.uri.empty())
                c->base = intrinsic(c->baseName);
        }
        for (const std::string& k : c->interfaceKeys)
            if (auto it = classes_.find(k); it != classes_.end() && !it->second.empty())
                c->interfaces.push_back(it->second.front());
    }
    for (PendingImport& p : pendingTypes_) {
        if (p.m && p.params.empty() && p.ret == 0 && p.mn) {
            p.m->type = importedType(*p.block, p.mn);
            continue;
        }
        MethodSig& sig = p.m ? p.m->sig : p.cls->ctor;
        sig.params.clear();
        for (uint32_t t : p.params) sig.params.push_back(importedType(*p.block, t));
        sig.ret = importedType(*p.block, p.ret);
        if (p.m && p.m->k == Member::Getter) p.m->type = sig.ret;
        if (p.m && p.m->k == Member::Setter) p.m->type = sig.params.empty() ? any() : sig.params.front();
        if (p.m && !p.mn && p.m->k == Member::Var) p.m->type = any();
    }
    for (int p = 1; p < int(std::size(kPrimNames)); p++) {
        ClassSym* c = lookupTypeName("", kPrimNames[p], nullptr);
        builtins_[Prim(p)] = c;
    }

    for (ClassSym* c : ownClasses_) resolveClass(c);
    for (auto& f : files_)
        for (Member* m : f->members) {
            if (m->k == Member::Var || m->k == Member::Const)
                m->type = resolveType(m->binding->type, m->env);
            else if (m->k == Member::Method || m->k == Member::Getter || m->k == Member::Setter) {
                auto* fd = static_cast<FunctionDecl*>(m->decl);
                resolveSig(m->sig, fd->fn, m->env, false);
                if (m->k == Member::Getter) m->type = m->sig.ret;
                if (m->k == Member::Setter) m->type = m->sig.params.empty() ? any() : m->sig.params.front();
                if (!fd->fn.body && !m->isNative)
                    error(fd->nameLoc, "function '" + m->name + "' needs a body (or 'native')");
            }
        }
    for (const RepeatedVar& r : repeatedVars_) {
        const Ty* t = resolveType(r.binding->type, r.env);
        if (t != r.first->type)
            error(r.binding->loc, "'" + r.first->name + "' is declared again with another type ('" +
                                      typeText(t) + "' for '" + typeText(r.first->type) + "')");
        repeatOf_[r.binding] = r.first;
    }
    for (ClassSym* c : ownClasses_) checkOverrides(c);

    std::vector<ClassSym*> order = orderClasses();
    block_.instances.resize(order.size());
    block_.classes.resize(order.size());
    for (ClassSym* c : order) generateClass(c);
    for (auto& f : files_) generateScript(*f);
    if (diags_.hasErrors() || !classOrderErrors.empty()) return std::nullopt;
    return std::move(block_);
}

} // namespace qlc
