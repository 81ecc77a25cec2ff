#include "tools/qlc/front/AstPrinter.h"

#include <cstdio>

namespace qlc {

std::string AstPrinter::print(const Node* n) {
    out_.clear();
    indent_ = 0;
    node(n);
    if (options_.pretty) out_ += '\n';
    return std::move(out_);
}

void AstPrinter::line() {
    if (!options_.pretty) {
        out_ += ' ';
        return;
    }
    out_ += '\n';
    out_.append(size_t(indent_) * 2, ' ');
}

void AstPrinter::word(std::string_view w) {
    out_ += ' ';
    out_ += w;
}

void AstPrinter::quoted(std::string_view s) {
    out_ += '"';
    for (char c : s) {
        switch (c) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\r':
            out_ += "\\r";
            break;
        case '\t':
            out_ += "\\t";
            break;
        default:
            if (uint8_t(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(uint8_t(c)));
                out_ += buf;
            } else {
                out_ += c;
            }
        }
    }
    out_ += '"';
}

void AstPrinter::open(std::string_view head, const Node* n) {
    out_ += '(';
    out_ += head;
    if (options_.locations && n) {
        out_ += " @";
        out_ += std::to_string(n->loc.line);
        out_ += ':';
        out_ += std::to_string(n->loc.column);
    }
}

void AstPrinter::child(const Node* n) {
    indent_++;
    line();
    node(n);
    indent_--;
}

void AstPrinter::maybe(const Node* n) {
    if (n) {
        out_ += ' ';
        node(n);
    } else {
        out_ += " -";
    }
}

void AstPrinter::attributes(const Definition* d) {
    static const std::pair<AttributeFlag, const char*> names[] = {
        {AttrPublic, "public"},     {AttrPrivate, "private"}, {AttrProtected, "protected"},
        {AttrInternal, "internal"}, {AttrStatic, "static"},   {AttrOverride, "override"},
        {AttrFinal, "final"},       {AttrNative, "native"},   {AttrDynamic, "dynamic"}};
    std::string list;
    for (auto& [flag, name] : names)
        if (d->attributes.has(flag)) list += list.empty() ? name : std::string(" ") + name;
    for (const Expr* ns : d->attributes.namespaces) {
        if (auto* id = dyn_cast<IdentifierExpr>(ns)) {
            if (!list.empty()) list += ' ';
            list += id->name;
        }
    }
    if (!list.empty()) word("[" + list + "]");
}

void AstPrinter::metadata(const Definition* d) {
    for (const Metadata* m : d->metadata) child(m);
}

void AstPrinter::type(const TypeExpr* t) {
    out_ += ' ';
    node(t);
}

void AstPrinter::function(const FunctionParts& fn, const Definition* d) {
    if (fn.accessor == AccessorKind::Getter) word("get");
    if (fn.accessor == AccessorKind::Setter) word("set");
    for (const Param* p : fn.params) {
        out_ += ' ';
        node(p);
    }
    if (fn.returnType) {
        out_ += " (Returns";
        type(fn.returnType);
        out_ += ')';
    }
    if (d) metadata(d);
    if (fn.body) child(fn.body);
}

void AstPrinter::identifier(const IdentifierExpr* id) {
    bool simple = !id->qualifier && !id->nameExpr && !id->attribute && !id->wildcard;
    if (simple && !options_.locations) {
        out_ += id->name;
        return;
    }
    open("Name", id);
    if (id->attribute) word("@");
    if (id->qualifier) {
        out_ += ' ';
        node(id->qualifier);
        out_ += " ::";
    }
    if (id->wildcard)
        word("*");
    else if (id->nameExpr) {
        out_ += " [";
        node(id->nameExpr);
        out_ += ']';
    } else {
        word(id->name);
    }
    close();
}

void AstPrinter::node(const Node* n) {
    switch (n->kind) {
    case NodeKind::Program: {
        auto* p = static_cast<const Program*>(n);
        open("Program", n);
        for (const Stmt* s : p->body) child(s);
        break;
    }
    case NodeKind::Metadata: {
        auto* m = static_cast<const Metadata*>(n);
        open("Metadata", n);
        word(m->name);
        for (const MetadataItem& item : m->items) {
            out_ += ' ';
            if (!item.key.empty()) {
                out_ += item.key;
                out_ += '=';
            }
            quoted(item.value);
        }
        break;
    }
    case NodeKind::Param: {
        auto* p = static_cast<const Param*>(n);
        open(p->isRest ? "Rest" : "Param", n);
        word(p->name);
        if (p->type) type(p->type);
        if (p->defaultValue) {
            if (!p->type) out_ += " -";
            out_ += ' ';
            node(p->defaultValue);
        }
        break;
    }
    case NodeKind::VarBinding: {
        auto* b = static_cast<const VarBinding*>(n);
        open("Binding", n);
        word(b->name);
        if (b->type || b->init) maybe(b->type);
        if (b->init) maybe(b->init);
        break;
    }
    case NodeKind::CaseClause: {
        auto* c = static_cast<const CaseClause*>(n);
        open(c->test ? "Case" : "Default", n);
        if (c->test) maybe(c->test);
        for (const Stmt* s : c->body) child(s);
        break;
    }
    case NodeKind::CatchClause: {
        auto* c = static_cast<const CatchClause*>(n);
        open("Catch", n);
        word(c->name);
        maybe(c->type);
        child(c->body);
        break;
    }
    case NodeKind::ObjectProperty: {
        auto* p = static_cast<const ObjectProperty*>(n);
        open(":", n);
        maybe(p->key);
        maybe(p->value);
        break;
    }
    case NodeKind::PackageDecl: {
        auto* p = static_cast<const PackageDecl*>(n);
        open("Package", n);
        if (!p->name.empty()) word(p->name);
        for (const Stmt* s : p->body) child(s);
        break;
    }
    case NodeKind::ImportDecl: {
        auto* d = static_cast<const ImportDecl*>(n);
        open("Import", n);
        word(d->wildcard ? std::string(d->name) + ".*" : std::string(d->name));
        break;
    }
    case NodeKind::UseNamespaceDecl: {
        open("UseNamespace", n);
        for (const Expr* e : static_cast<const UseNamespaceDecl*>(n)->namespaces) maybe(e);
        break;
    }
    case NodeKind::DefaultXmlNamespaceStmt:
        open("DefaultXmlNamespace", n);
        maybe(static_cast<const DefaultXmlNamespaceStmt*>(n)->value);
        break;
    case NodeKind::BlockStmt:
        open("Block", n);
        for (const Stmt* s : static_cast<const BlockStmt*>(n)->body) child(s);
        break;
    case NodeKind::EmptyStmt:
        open("Empty", n);
        break;
    case NodeKind::ExprStmt:
        open("Expr", n);
        maybe(static_cast<const ExprStmt*>(n)->expr);
        break;
    case NodeKind::IfStmt: {
        auto* s = static_cast<const IfStmt*>(n);
        open("If", n);
        maybe(s->cond);
        child(s->then);
        if (s->otherwise) child(s->otherwise);
        break;
    }
    case NodeKind::WhileStmt: {
        auto* s = static_cast<const WhileStmt*>(n);
        open("While", n);
        maybe(s->cond);
        child(s->body);
        break;
    }
    case NodeKind::DoWhileStmt: {
        auto* s = static_cast<const DoWhileStmt*>(n);
        open("DoWhile", n);
        maybe(s->cond);
        child(s->body);
        break;
    }
    case NodeKind::ForStmt: {
        auto* s = static_cast<const ForStmt*>(n);
        open("For", n);
        maybe(s->init);
        maybe(s->cond);
        maybe(s->update);
        child(s->body);
        break;
    }
    case NodeKind::ForInStmt: {
        auto* s = static_cast<const ForInStmt*>(n);
        open(s->each ? "ForEach" : "ForIn", n);
        if (s->decl)
            maybe(s->decl);
        else
            maybe(s->target);
        maybe(s->object);
        child(s->body);
        break;
    }
    case NodeKind::SwitchStmt: {
        auto* s = static_cast<const SwitchStmt*>(n);
        open("Switch", n);
        maybe(s->discriminant);
        for (const CaseClause* c : s->cases) child(c);
        break;
    }
    case NodeKind::BreakStmt:
        open("Break", n);
        if (!static_cast<const BreakStmt*>(n)->label.empty()) word(static_cast<const BreakStmt*>(n)->label);
        break;
    case NodeKind::ContinueStmt:
        open("Continue", n);
        if (!static_cast<const ContinueStmt*>(n)->label.empty())
            word(static_cast<const ContinueStmt*>(n)->label);
        break;
    case NodeKind::ReturnStmt:
        open("Return", n);
        if (auto* v = static_cast<const ReturnStmt*>(n)->value) maybe(v);
        break;
    case NodeKind::ThrowStmt:
        open("Throw", n);
        maybe(static_cast<const ThrowStmt*>(n)->value);
        break;
    case NodeKind::TryStmt: {
        auto* s = static_cast<const TryStmt*>(n);
        open("Try", n);
        child(s->body);
        for (const CatchClause* c : s->catches) child(c);
        if (s->finally) {
            indent_++;
            line();
            open("Finally", s->finally);
            child(s->finally);
            close();
            indent_--;
        }
        break;
    }
    case NodeKind::WithStmt: {
        auto* s = static_cast<const WithStmt*>(n);
        open("With", n);
        maybe(s->object);
        child(s->body);
        break;
    }
    case NodeKind::LabeledStmt: {
        auto* s = static_cast<const LabeledStmt*>(n);
        open("Label", n);
        word(s->label);
        child(s->body);
        break;
    }
    case NodeKind::ClassDecl: {
        auto* d = static_cast<const ClassDecl*>(n);
        open("Class", n);
        word(d->name);
        attributes(d);
        if (d->base) {
            out_ += " (extends";
            type(d->base);
            out_ += ')';
        }
        if (!d->interfaces.empty()) {
            out_ += " (implements";
            for (const NamedType* t : d->interfaces) type(t);
            out_ += ')';
        }
        metadata(d);
        for (const Stmt* s : d->body) child(s);
        break;
    }
    case NodeKind::InterfaceDecl: {
        auto* d = static_cast<const InterfaceDecl*>(n);
        open("Interface", n);
        word(d->name);
        attributes(d);
        if (!d->bases.empty()) {
            out_ += " (extends";
            for (const NamedType* t : d->bases) type(t);
            out_ += ')';
        }
        metadata(d);
        for (const Stmt* s : d->body) child(s);
        break;
    }
    case NodeKind::FunctionDecl: {
        auto* d = static_cast<const FunctionDecl*>(n);
        open(d->isConstructor ? "Constructor" : "Function", n);
        word(d->name);
        attributes(d);
        function(d->fn, d);
        break;
    }
    case NodeKind::VarDecl: {
        auto* d = static_cast<const VarDecl*>(n);
        open(d->isConst ? "Const" : "Var", n);
        attributes(d);
        for (const VarBinding* b : d->bindings) maybe(b);
        metadata(d);
        break;
    }
    case NodeKind::NamespaceDecl: {
        auto* d = static_cast<const NamespaceDecl*>(n);
        open("Namespace", n);
        word(d->name);
        attributes(d);
        if (d->uri) maybe(d->uri);
        metadata(d);
        break;
    }
    case NodeKind::IdentifierExpr:
        identifier(static_cast<const IdentifierExpr*>(n));
        return;
    case NodeKind::NamespaceKeywordExpr: {
        auto w = static_cast<const NamespaceKeywordExpr*>(n)->which;
        out_ += w == AttrPublic      ? "public"
                : w == AttrPrivate   ? "private"
                : w == AttrProtected ? "protected"
                                     : "internal";
        return;
    }
    case NodeKind::MemberExpr: {
        auto* e = static_cast<const MemberExpr*>(n);
        open(e->descendants ? ".." : ".", n);
        maybe(e->object);
        maybe(e->member);
        break;
    }
    case NodeKind::IndexExpr: {
        auto* e = static_cast<const IndexExpr*>(n);
        open("[]", n);
        maybe(e->object);
        maybe(e->index);
        break;
    }
    case NodeKind::CallExpr: {
        auto* e = static_cast<const CallExpr*>(n);
        open("Call", n);
        maybe(e->callee);
        for (const Expr* a : e->args) maybe(a);
        break;
    }
    case NodeKind::NewExpr: {
        auto* e = static_cast<const NewExpr*>(n);
        open("New", n);
        maybe(e->callee);
        if (e->hasArgs) {
            out_ += " (Args";
            for (const Expr* a : e->args) maybe(a);
            out_ += ')';
        }
        break;
    }
    case NodeKind::ThisExpr:
        out_ += "this";
        return;
    case NodeKind::SuperExpr:
        out_ += "super";
        return;
    case NodeKind::UnaryExpr: {
        auto* e = static_cast<const UnaryExpr*>(n);
        open(unaryOpText(e->op), n);
        maybe(e->operand);
        break;
    }
    case NodeKind::UpdateExpr: {
        auto* e = static_cast<const UpdateExpr*>(n);
        open(e->prefix ? (e->increment ? "pre++" : "pre--") : (e->increment ? "post++" : "post--"), n);
        maybe(e->operand);
        break;
    }
    case NodeKind::BinaryExpr: {
        auto* e = static_cast<const BinaryExpr*>(n);
        open(binaryOpText(e->op), n);
        maybe(e->lhs);
        maybe(e->rhs);
        break;
    }
    case NodeKind::AssignExpr: {
        auto* e = static_cast<const AssignExpr*>(n);
        open(e->op == BinaryOp::None ? std::string("=") : std::string(binaryOpText(e->op)) + "=", n);
        maybe(e->target);
        maybe(e->value);
        break;
    }
    case NodeKind::ConditionalExpr: {
        auto* e = static_cast<const ConditionalExpr*>(n);
        open("?", n);
        maybe(e->cond);
        maybe(e->then);
        maybe(e->otherwise);
        break;
    }
    case NodeKind::CommaExpr:
        open(",", n);
        for (const Expr* e : static_cast<const CommaExpr*>(n)->exprs) maybe(e);
        break;
    case NodeKind::NumberLiteral:
        out_ += static_cast<const NumberLiteral*>(n)->text;
        return;
    case NodeKind::StringLiteral:
        quoted(static_cast<const StringLiteral*>(n)->value);
        return;
    case NodeKind::BooleanLiteral:
        out_ += static_cast<const BooleanLiteral*>(n)->value ? "true" : "false";
        return;
    case NodeKind::NullLiteral:
        out_ += "null";
        return;
    case NodeKind::RegExpLiteral: {
        auto* e = static_cast<const RegExpLiteral*>(n);
        open("RegExp", n);
        out_ += ' ';
        quoted(e->pattern);
        if (!e->flags.empty()) word(e->flags);
        break;
    }
    case NodeKind::ArrayLiteral:
        open("Array", n);
        for (const Expr* e : static_cast<const ArrayLiteral*>(n)->elements) {
            if (e)
                maybe(e);
            else
                word("<hole>");
        }
        break;
    case NodeKind::ObjectLiteral:
        open("Object", n);
        for (const ObjectProperty* p : static_cast<const ObjectLiteral*>(n)->properties) maybe(p);
        break;
    case NodeKind::VectorLiteral: {
        auto* e = static_cast<const VectorLiteral*>(n);
        open("Vector", n);
        type(e->elementType);
        for (const Expr* x : e->elements) maybe(x);
        break;
    }
    case NodeKind::XmlLiteral: {
        auto* e = static_cast<const XmlLiteral*>(n);
        open(e->isList ? "XmlList" : "Xml", n);
        static const char* kinds[] = {"text", "tag", "attr", "value", "content"};
        for (const XmlPart& p : e->parts) {
            out_ += ' ';
            if (p.kind == XmlPart::Text) {
                quoted(p.text);
            } else {
                out_ += '{';
                out_ += kinds[p.kind];
                out_ += ' ';
                node(p.expr);
                out_ += '}';
            }
        }
        break;
    }
    case NodeKind::FunctionExpr: {
        auto* e = static_cast<const FunctionExpr*>(n);
        open("FunctionExpr", n);
        if (!e->name.empty()) word(e->name);
        function(e->fn);
        break;
    }
    case NodeKind::FilterExpr: {
        auto* e = static_cast<const FilterExpr*>(n);
        open("Filter", n);
        maybe(e->object);
        maybe(e->predicate);
        break;
    }
    case NodeKind::TypeApplyExpr: {
        auto* e = static_cast<const TypeApplyExpr*>(n);
        open(".<", n);
        maybe(e->base);
        for (const TypeExpr* t : e->args) type(t);
        break;
    }
    case NodeKind::AnyType:
        out_ += '*';
        return;
    case NodeKind::VoidType:
        out_ += "void";
        return;
    case NodeKind::NamedType: {
        auto* t = static_cast<const NamedType*>(n);
        if (!t->package.empty()) {
            out_ += t->package;
            out_ += '.';
        }
        out_ += t->name;
        if (t->argument) {
            out_ += ".<";
            node(t->argument);
            out_ += '>';
        }
        return;
    }
    }
    close();
}

} // namespace qlc
