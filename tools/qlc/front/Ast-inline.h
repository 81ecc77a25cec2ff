// forEachChild for every node class (included by Ast.h).
#pragma once

namespace qlc {

namespace detail {

template <class Fn>
void visitAttributes(Definition* d, Fn& fn) {
    for (Metadata* m : d->metadata) fn(m);
    for (Expr* e : d->attributes.namespaces) fn(e);
}

template <class Fn>
void visitFunction(FunctionParts& f, Fn& fn) {
    for (Param* p : f.params) fn(p);
    if (f.returnType) fn(f.returnType);
    if (f.body) fn(f.body);
}

template <class T, class Fn>
void visitList(NodeList<T> list, Fn& fn) {
    for (T* n : list)
        if (n) fn(n);
}

template <class Fn>
void visitIf(Node* n, Fn& fn) {
    if (n) fn(n);
}

} // namespace detail

template <class Fn>
void forEachChild(Node* n, Fn&& fn) {
    using namespace detail;
    switch (n->kind) {
    case NodeKind::Program:
        visitList(static_cast<Program*>(n)->body, fn);
        break;
    case NodeKind::Metadata:
        break;
    case NodeKind::Param: {
        auto* p = static_cast<Param*>(n);
        visitIf(p->type, fn);
        visitIf(p->defaultValue, fn);
        break;
    }
    case NodeKind::VarBinding: {
        auto* b = static_cast<VarBinding*>(n);
        visitIf(b->type, fn);
        visitIf(b->init, fn);
        break;
    }
    case NodeKind::CaseClause: {
        auto* c = static_cast<CaseClause*>(n);
        visitIf(c->test, fn);
        visitList(c->body, fn);
        break;
    }
    case NodeKind::CatchClause: {
        auto* c = static_cast<CatchClause*>(n);
        visitIf(c->type, fn);
        visitIf(c->body, fn);
        break;
    }
    case NodeKind::ObjectProperty: {
        auto* p = static_cast<ObjectProperty*>(n);
        visitIf(p->key, fn);
        visitIf(p->value, fn);
        break;
    }
    case NodeKind::PackageDecl:
        visitList(static_cast<PackageDecl*>(n)->body, fn);
        break;
    case NodeKind::ImportDecl:
        break;
    case NodeKind::UseNamespaceDecl:
        visitList(static_cast<UseNamespaceDecl*>(n)->namespaces, fn);
        break;
    case NodeKind::DefaultXmlNamespaceStmt:
        visitIf(static_cast<DefaultXmlNamespaceStmt*>(n)->value, fn);
        break;
    case NodeKind::BlockStmt:
        visitList(static_cast<BlockStmt*>(n)->body, fn);
        break;
    case NodeKind::EmptyStmt:
        break;
    case NodeKind::ExprStmt:
        visitIf(static_cast<ExprStmt*>(n)->expr, fn);
        break;
    case NodeKind::IfStmt: {
        auto* s = static_cast<IfStmt*>(n);
        visitIf(s->cond, fn);
        visitIf(s->then, fn);
        visitIf(s->otherwise, fn);
        break;
    }
    case NodeKind::WhileStmt: {
        auto* s = static_cast<WhileStmt*>(n);
        visitIf(s->cond, fn);
        visitIf(s->body, fn);
        break;
    }
    case NodeKind::DoWhileStmt: {
        auto* s = static_cast<DoWhileStmt*>(n);
        visitIf(s->body, fn);
        visitIf(s->cond, fn);
        break;
    }
    case NodeKind::ForStmt: {
        auto* s = static_cast<ForStmt*>(n);
        visitIf(s->init, fn);
        visitIf(s->cond, fn);
        visitIf(s->update, fn);
        visitIf(s->body, fn);
        break;
    }
    case NodeKind::ForInStmt: {
        auto* s = static_cast<ForInStmt*>(n);
        visitIf(s->decl, fn);
        visitIf(s->target, fn);
        visitIf(s->object, fn);
        visitIf(s->body, fn);
        break;
    }
    case NodeKind::SwitchStmt: {
        auto* s = static_cast<SwitchStmt*>(n);
        visitIf(s->discriminant, fn);
        visitList(s->cases, fn);
        break;
    }
    case NodeKind::BreakStmt:
    case NodeKind::ContinueStmt:
        break;
    case NodeKind::ReturnStmt:
        visitIf(static_cast<ReturnStmt*>(n)->value, fn);
        break;
    case NodeKind::ThrowStmt:
        visitIf(static_cast<ThrowStmt*>(n)->value, fn);
        break;
    case NodeKind::TryStmt: {
        auto* s = static_cast<TryStmt*>(n);
        visitIf(s->body, fn);
        visitList(s->catches, fn);
        visitIf(s->finally, fn);
        break;
    }
    case NodeKind::WithStmt: {
        auto* s = static_cast<WithStmt*>(n);
        visitIf(s->object, fn);
        visitIf(s->body, fn);
        break;
    }
    case NodeKind::LabeledStmt:
        visitIf(static_cast<LabeledStmt*>(n)->body, fn);
        break;
    case NodeKind::ClassDecl: {
        auto* d = static_cast<ClassDecl*>(n);
        visitAttributes(d, fn);
        visitIf(d->base, fn);
        visitList(d->interfaces, fn);
        visitList(d->body, fn);
        break;
    }
    case NodeKind::InterfaceDecl: {
        auto* d = static_cast<InterfaceDecl*>(n);
        visitAttributes(d, fn);
        visitList(d->bases, fn);
        visitList(d->body, fn);
        break;
    }
    case NodeKind::FunctionDecl: {
        auto* d = static_cast<FunctionDecl*>(n);
        visitAttributes(d, fn);
        visitFunction(d->fn, fn);
        break;
    }
    case NodeKind::VarDecl: {
        auto* d = static_cast<VarDecl*>(n);
        visitAttributes(d, fn);
        visitList(d->bindings, fn);
        break;
    }
    case NodeKind::NamespaceDecl: {
        auto* d = static_cast<NamespaceDecl*>(n);
        visitAttributes(d, fn);
        visitIf(d->uri, fn);
        break;
    }
    case NodeKind::IdentifierExpr: {
        auto* e = static_cast<IdentifierExpr*>(n);
        visitIf(e->qualifier, fn);
        visitIf(e->nameExpr, fn);
        break;
    }
    case NodeKind::NamespaceKeywordExpr:
        break;
    case NodeKind::MemberExpr: {
        auto* e = static_cast<MemberExpr*>(n);
        visitIf(e->object, fn);
        visitIf(e->member, fn);
        break;
    }
    case NodeKind::IndexExpr: {
        auto* e = static_cast<IndexExpr*>(n);
        visitIf(e->object, fn);
        visitIf(e->index, fn);
        break;
    }
    case NodeKind::CallExpr: {
        auto* e = static_cast<CallExpr*>(n);
        visitIf(e->callee, fn);
        visitList(e->args, fn);
        break;
    }
    case NodeKind::NewExpr: {
        auto* e = static_cast<NewExpr*>(n);
        visitIf(e->callee, fn);
        visitList(e->args, fn);
        break;
    }
    case NodeKind::ThisExpr:
    case NodeKind::SuperExpr:
        break;
    case NodeKind::UnaryExpr:
        visitIf(static_cast<UnaryExpr*>(n)->operand, fn);
        break;
    case NodeKind::UpdateExpr:
        visitIf(static_cast<UpdateExpr*>(n)->operand, fn);
        break;
    case NodeKind::BinaryExpr: {
        auto* e = static_cast<BinaryExpr*>(n);
        visitIf(e->lhs, fn);
        visitIf(e->rhs, fn);
        break;
    }
    case NodeKind::AssignExpr: {
        auto* e = static_cast<AssignExpr*>(n);
        visitIf(e->target, fn);
        visitIf(e->value, fn);
        break;
    }
    case NodeKind::ConditionalExpr: {
        auto* e = static_cast<ConditionalExpr*>(n);
        visitIf(e->cond, fn);
        visitIf(e->then, fn);
        visitIf(e->otherwise, fn);
        break;
    }
    case NodeKind::CommaExpr:
        visitList(static_cast<CommaExpr*>(n)->exprs, fn);
        break;
    case NodeKind::NumberLiteral:
    case NodeKind::StringLiteral:
    case NodeKind::BooleanLiteral:
    case NodeKind::NullLiteral:
    case NodeKind::RegExpLiteral:
        break;
    case NodeKind::ArrayLiteral:
        visitList(static_cast<ArrayLiteral*>(n)->elements, fn);
        break;
    case NodeKind::ObjectLiteral:
        visitList(static_cast<ObjectLiteral*>(n)->properties, fn);
        break;
    case NodeKind::VectorLiteral: {
        auto* e = static_cast<VectorLiteral*>(n);
        visitIf(e->elementType, fn);
        visitList(e->elements, fn);
        break;
    }
    case NodeKind::XmlLiteral:
        for (const XmlPart& p : static_cast<XmlLiteral*>(n)->parts)
            if (p.expr) fn(p.expr);
        break;
    case NodeKind::FunctionExpr:
        visitFunction(static_cast<FunctionExpr*>(n)->fn, fn);
        break;
    case NodeKind::FilterExpr: {
        auto* e = static_cast<FilterExpr*>(n);
        visitIf(e->object, fn);
        visitIf(e->predicate, fn);
        break;
    }
    case NodeKind::TypeApplyExpr: {
        auto* e = static_cast<TypeApplyExpr*>(n);
        visitIf(e->base, fn);
        visitList(e->args, fn);
        break;
    }
    case NodeKind::AnyType:
    case NodeKind::VoidType:
        break;
    case NodeKind::NamedType:
        visitIf(static_cast<NamedType*>(n)->argument, fn);
        break;
    }
}

} // namespace qlc
