#include "tools/qlc/front/Parser.h"

#include <algorithm>

#include "tools/qlc/front/DiagnosticEngine.h"
#include "tools/qlc/front/LargeStack.h"
#include "tools/qlc/front/SourceManager.h"

namespace qlc {

using K = TokenKind;

class Parser::DepthGuard {
public:
    explicit DepthGuard(Parser& p) : p_(p) {
        if (++p_.depth_ > kMaxDepth) {
            p_.depth_--;
            p_.fail("nesting too deep");
        }
    }
    ~DepthGuard() { p_.depth_--; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    Parser& p_;
};

Parser::Parser(const SourceManager& sources, FileId file, AstContext& ast, DiagnosticEngine& diags)
    : file_(file), ast_(ast), diags_(diags), lex_(sources, file, diags) {
    tok_ = lex_.next();
}

ParsedFile parseFile(const SourceManager& sources, FileId file, DiagnosticEngine& diags) {
    ParsedFile result;
    result.ast = std::make_unique<AstContext>();
    runWithLargeStack([&] {
        Parser parser(sources, file, *result.ast, diags);
        result.program = parser.parseProgram();
    });
    return result;
}

// ---- Tokens

void Parser::advance() {
    prev_ = tok_;
    tok_ = lex_.next();
}

Token Parser::peekToken() {
    uint32_t pos = lex_.position();
    lex_.setQuiet(true);
    Token t = lex_.next();
    lex_.setQuiet(false);
    lex_.seek(pos);
    return t;
}

void Parser::restore(const Snapshot& s) {
    lex_.seek(s.pos);
    tok_ = s.tok;
    prev_ = s.prev;
}

bool Parser::accept(TokenKind k) {
    if (!at(k)) return false;
    advance();
    return true;
}

Token Parser::expect(TokenKind k, const char* what) {
    if (!at(k)) fail(std::string("expected ") + what + " but found " + describe(tok_));
    Token t = tok_;
    advance();
    return t;
}

// Closes a type argument list; ">>" and the like give up their first ">".
void Parser::expectGreater() {
    K rest;
    switch (tok_.kind) {
    case K::Greater:
        advance();
        return;
    case K::Shr:
        rest = K::Greater;
        break;
    case K::UShr:
        rest = K::Shr;
        break;
    case K::GreaterEq:
        rest = K::Assign;
        break;
    case K::ShrAssign:
        rest = K::GreaterEq;
        break;
    case K::UShrAssign:
        rest = K::ShrAssign;
        break;
    default:
        fail("expected '>' but found " + describe(tok_));
    }
    prev_ = tok_;
    prev_.kind = K::Greater;
    prev_.end = tok_.loc.offset + 1;
    prev_.text = tok_.text.substr(0, 1);
    tok_.kind = rest;
    tok_.newlineBefore = false;
    tok_.loc.offset++;
    tok_.loc.column++;
    tok_.text.remove_prefix(1);
}

// The "}" that closes the block opened at `open`; when it is missing, a note
// shows where that block began.
void Parser::expectClosingBrace(SourceLoc open) {
    if (accept(K::RBrace)) return;
    size_t before = diags_.diagnostics().size();
    if (!at(K::Error)) errorAt(tok_.loc, "expected '}' but found " + describe(tok_));
    if (diags_.diagnostics().size() > before) diags_.note(open, "to match this '{'");
    throw Abort{};
}

void Parser::consumeSemicolon() {
    if (accept(K::Semicolon)) return;
    if (at(K::RBrace) || at(K::EndOfFile) || tok_.newlineBefore) return;
    fail("expected ';' but found " + describe(tok_));
}

bool Parser::isWord() const {
    return at(K::Identifier) || isKeyword(tok_.kind);
}

std::string Parser::describe(const Token& t) const {
    if (t.kind == K::EndOfFile) return "end of file";
    std::string_view text = t.text;
    if (text.size() > 24) return "'" + std::string(text.substr(0, 24)) + "...'";
    return "'" + std::string(text) + "'";
}

void Parser::errorAt(SourceLoc loc, const std::string& message) {
    // One place gets one error: unclosed blocks at the end of the file would
    // otherwise each report it again.
    if (lastErrorOffset_ == loc.offset && diags_.hasErrors()) return;
    lastErrorOffset_ = loc.offset;
    diags_.error(loc, message);
}

void Parser::failAt(SourceLoc loc, const std::string& message) {
    errorAt(loc, message);
    throw Abort{};
}

void Parser::fail(const std::string& message) {
    // An invalid token has been reported by the lexer already.
    if (!at(K::Error)) errorAt(tok_.loc, message);
    throw Abort{};
}

// ---- Directives

Program* Parser::parseProgram() {
    auto* p = node<Program>(SourceLoc{file_, 0, 1, 1});
    std::vector<Stmt*> body;
    parseDirectives(body, Ctx::Script);
    p->body = ast_.list(body);
    p->endOffset = uint32_t(lex_.text().size());
    return p;
}

void Parser::parseDirectives(std::vector<Stmt*>& out, Ctx ctx) {
    for (;;) {
        parseDirectiveList(out, ctx);
        if (!at(K::RBrace) || ctx != Ctx::Script || diags_.limitReached()) return;
        // A stray "}" at the top level: report it and go on after it.
        errorAt(tok_.loc, "unexpected '}'");
        advance();
    }
}

void Parser::parseDirectiveList(std::vector<Stmt*>& out, Ctx ctx) {
    while (!at(K::EndOfFile) && !at(K::RBrace)) {
        if (ctx == Ctx::Function && (at(K::KwCase) || (at(K::KwDefault) && !peekToken().isWord("xml"))))
            return; // the end of a switch clause
        if (diags_.limitReached()) {
            while (!at(K::EndOfFile)) {
                lex_.setQuiet(true);
                advance();
            }
            lex_.setQuiet(false);
            return;
        }
        uint32_t start = tok_.loc.offset;
        try {
            if (Stmt* s = parseDirective(ctx)) out.push_back(s);
        } catch (Abort&) {
            synchronize(start);
        }
    }
}

static bool startsStatement(TokenKind k) {
    switch (k) {
    case K::KwVar:
    case K::KwConst:
    case K::KwFunction:
    case K::KwClass:
    case K::KwInterface:
    case K::KwIf:
    case K::KwFor:
    case K::KwWhile:
    case K::KwDo:
    case K::KwReturn:
    case K::KwSwitch:
    case K::KwTry:
    case K::KwThrow:
    case K::KwBreak:
    case K::KwContinue:
    case K::KwImport:
    case K::KwPackage:
    case K::KwPublic:
    case K::KwPrivate:
    case K::KwProtected:
    case K::KwInternal:
    case K::KwUse:
    case K::KwWith:
        return true;
    default:
        return false;
    }
}

// Skips what is left of a statement that failed to parse: up to and past a
// ";", or up to the "}" that closes the enclosing block, a "case" of the
// enclosing switch, or a line that starts a new statement.
void Parser::synchronize(uint32_t startOffset) {
    lex_.setQuiet(true);
    if (tok_.loc.offset == startOffset && !at(K::EndOfFile) && !at(K::RBrace)) advance();
    int depth = 0;
    while (!at(K::EndOfFile)) {
        if (depth == 0) {
            if (at(K::Semicolon)) {
                advance();
                break;
            }
            if (at(K::RBrace) || at(K::KwCase) || at(K::KwDefault)) break;
            if (tok_.newlineBefore && startsStatement(tok_.kind)) break;
        }
        if (at(K::LBrace)) depth++;
        if (at(K::RBrace)) depth--;
        advance();
    }
    lex_.setQuiet(false);
}

bool Parser::isAttributeWord(const Token& t) const {
    return t.isWord("static") || t.isWord("final") || t.isWord("native") || t.isWord("override") ||
           t.isWord("dynamic");
}

bool Parser::startsDefinition(const Token& t) const {
    switch (t.kind) {
    case K::KwClass:
    case K::KwInterface:
    case K::KwFunction:
    case K::KwVar:
    case K::KwConst:
    case K::KwPublic:
    case K::KwPrivate:
    case K::KwProtected:
    case K::KwInternal:
        return true;
    case K::Identifier:
        return isAttributeWord(t) || t.isWord("namespace");
    default:
        return false;
    }
}

// "[" Name ("(" ... ")")? "]" followed by a definition; in class, interface
// and package bodies any "[" Name starts metadata.
bool Parser::looksLikeMetadata(Ctx ctx) {
    Token next = peekToken();
    if (next.kind != K::Identifier) return false;
    if (ctx == Ctx::Class || ctx == Ctx::Interface || ctx == Ctx::Package) return true;
    Snapshot s = snapshot();
    lex_.setQuiet(true);
    bool result = false;
    advance(); // "["
    advance(); // name
    if (at(K::LParen)) {
        int depth = 0;
        while (!at(K::EndOfFile)) {
            if (at(K::LParen)) depth++;
            if (at(K::RParen) && --depth == 0) break;
            if (at(K::RBracket) || at(K::LBrace) || at(K::Semicolon)) break;
            advance();
        }
        if (at(K::RParen)) advance();
    }
    if (at(K::RBracket)) {
        advance();
        result = at(K::LBracket) || startsDefinition(tok_) ||
                 (at(K::Identifier) && peekToken().kind != K::Dot && !peekToken().newlineBefore &&
                  startsDefinition(peekToken()));
    }
    lex_.setQuiet(false);
    restore(s);
    return result;
}

Metadata* Parser::parseMetadata() {
    auto* m = node<Metadata>(tok_.loc);
    advance(); // "["
    m->name = expect(K::Identifier, "a metadata name").text;
    std::vector<MetadataItem> items;
    if (accept(K::LParen)) {
        while (!at(K::RParen)) {
            MetadataItem item;
            item.loc = tok_.loc;
            auto value = [&]() -> std::string_view {
                if (at(K::String)) {
                    std::string_view v = ast_.copy(Lexer::decodeString(tok_.text));
                    advance();
                    return v;
                }
                if (isWord() || at(K::Number)) {
                    std::string_view v = tok_.text;
                    advance();
                    return v;
                }
                if (at(K::Minus) && peekToken().kind == K::Number) {
                    uint32_t b = tok_.loc.offset;
                    advance();
                    std::string_view v = lex_.text().substr(b, tok_.end - b);
                    advance();
                    return v;
                }
                fail("expected a metadata value but found " + describe(tok_));
            };
            if (isWord() && peekToken().kind == K::Assign) {
                item.key = tok_.text;
                advance();
                advance();
            }
            item.value = value();
            items.push_back(item);
            if (!accept(K::Comma)) break;
        }
        expect(K::RParen, "')'");
    }
    expect(K::RBracket, "']'");
    m->items = ast_.array(items);
    return finish(m);
}

bool Parser::parseAttributes(Attributes& attrs, std::vector<Expr*>& namespaces) {
    bool any = false;
    for (;;) {
        uint16_t flag = 0;
        switch (tok_.kind) {
        case K::KwPublic:
            flag = AttrPublic;
            break;
        case K::KwPrivate:
            flag = AttrPrivate;
            break;
        case K::KwProtected:
            flag = AttrProtected;
            break;
        case K::KwInternal:
            flag = AttrInternal;
            break;
        default:
            break;
        }
        if (flag) {
            if (peekToken().kind == K::ColonColon) return any;
        } else if (at(K::Identifier)) {
            Token next = peekToken();
            if (tok_.isWord("static"))
                flag = AttrStatic;
            else if (tok_.isWord("final"))
                flag = AttrFinal;
            else if (tok_.isWord("native"))
                flag = AttrNative;
            else if (tok_.isWord("override"))
                flag = AttrOverride;
            else if (tok_.isWord("dynamic"))
                flag = AttrDynamic;
            bool defNext = startsDefinition(next);
            if (flag) {
                // A modifier word is an attribute only when a definition follows.
                if (!(defNext || (next.kind == K::Identifier && !next.newlineBefore))) return any;
            } else {
                // A user namespace as attribute: "ns function f()", on one line.
                if (next.newlineBefore || !defNext) return any;
                auto* id = node<IdentifierExpr>(tok_.loc);
                id->name = tok_.text;
                advance();
                namespaces.push_back(finish(id));
                any = true;
                continue;
            }
        } else {
            return any;
        }
        if (attrs.flags & flag) errorAt(tok_.loc, "duplicate attribute " + describe(tok_));
        if ((flag & kAccessAttributes) && (attrs.flags & kAccessAttributes) && !(attrs.flags & flag))
            errorAt(tok_.loc, "only one of public, private, protected and internal may be given");
        attrs.flags |= flag;
        any = true;
        advance();
    }
}

Stmt* Parser::parseDirective(Ctx ctx) {
    SourceLoc start = tok_.loc;
    std::vector<Metadata*> meta;
    while (at(K::LBracket) && looksLikeMetadata(ctx)) meta.push_back(parseMetadata());
    Attributes attrs;
    std::vector<Expr*> namespaces;
    bool hasAttrs = parseAttributes(attrs, namespaces);
    attrs.namespaces = ast_.list(namespaces);
    bool decorated = hasAttrs || !meta.empty();
    if (hasAttrs && ctx == Ctx::Function)
        errorAt(start, "attributes are not allowed on definitions inside a function");
    if (hasAttrs && ctx == Ctx::Interface) errorAt(start, "interface methods take no attributes");

    Definition* def = nullptr;
    if (at(K::KwClass)) {
        def = parseClass(start, ctx);
    } else if (at(K::KwInterface)) {
        def = parseInterface(start, ctx);
    } else if (at(K::KwFunction)) {
        Token next = peekToken();
        if (decorated || ctx != Ctx::Function || next.kind == K::Identifier)
            def = parseFunctionDecl(start, ctx, attrs);
    } else if (at(K::KwVar) || at(K::KwConst)) {
        def = parseVarDecl(start, true);
        consumeSemicolon();
        finish(def);
    } else if (tok_.isWord("namespace")) {
        Token next = peekToken();
        if (next.kind == K::Identifier && !next.newlineBefore) def = parseNamespaceDecl(start);
    }
    if (def) {
        def->loc = start;
        def->attributes = attrs;
        def->metadata = ast_.list(meta);
        if (ctx == Ctx::Interface && !isa<FunctionDecl>(def))
            errorAt(start, "only method declarations are allowed in an interface");
        return def;
    }
    if (decorated) fail("expected a definition but found " + describe(tok_));
    if (ctx == Ctx::Interface) fail("expected a method declaration but found " + describe(tok_));
    if (at(K::KwPackage)) return parsePackage(ctx);
    if (at(K::KwImport)) return parseImport();
    if (at(K::KwUse)) return parseUseNamespace();
    return parseStatement(ctx);
}

Stmt* Parser::parsePackage(Ctx ctx) {
    auto* p = node<PackageDecl>(tok_.loc);
    if (ctx != Ctx::Script) errorAt(tok_.loc, "a package block is allowed only at the top level of a file");
    advance();
    if (at(K::Identifier)) p->name = parseDottedName(false, nullptr);
    SourceLoc open = tok_.loc;
    expect(K::LBrace, "'{'");
    std::vector<Stmt*> body;
    parseDirectives(body, Ctx::Package);
    expectClosingBrace(open);
    p->body = ast_.list(body);
    return finish(p);
}

std::string_view Parser::parseDottedName(bool allowWildcard, bool* wildcard) {
    uint32_t begin = tok_.loc.offset;
    std::string joined(expect(K::Identifier, "a name").text);
    bool simple = true;
    while (at(K::Dot)) {
        advance();
        if (allowWildcard && at(K::Star)) {
            advance();
            *wildcard = true;
            break;
        }
        joined += '.';
        joined += expect(K::Identifier, "a name").text;
    }
    // The source text is the name unless it has spaces or comments inside.
    std::string_view src = lex_.text().substr(begin, prev_.end - begin);
    if (wildcard && *wildcard) simple = false;
    if (simple && src == joined) return src;
    return ast_.copy(joined);
}

Stmt* Parser::parseImport() {
    auto* d = node<ImportDecl>(tok_.loc);
    advance();
    d->name = parseDottedName(true, &d->wildcard);
    consumeSemicolon();
    return finish(d);
}

Stmt* Parser::parseUseNamespace() {
    auto* d = node<UseNamespaceDecl>(tok_.loc);
    advance();
    if (!tok_.isWord("namespace")) fail("expected 'namespace' after 'use' but found " + describe(tok_));
    advance();
    std::vector<Expr*> list;
    do {
        Expr* e = nullptr;
        if (at(K::Identifier)) {
            auto* id = node<IdentifierExpr>(tok_.loc);
            id->name = tok_.text;
            advance();
            e = finish(id);
            while (at(K::Dot)) {
                advance();
                auto* m = node<MemberExpr>(e->loc);
                m->object = e;
                m->member = node<IdentifierExpr>(tok_.loc);
                m->member->name = expect(K::Identifier, "a namespace name").text;
                finish(m->member);
                e = finish(m);
            }
        } else {
            fail("expected a namespace name but found " + describe(tok_));
        }
        list.push_back(e);
    } while (accept(K::Comma));
    d->namespaces = ast_.list(list);
    consumeSemicolon();
    return finish(d);
}

NamedType* Parser::parseNamedType() {
    auto* t = node<NamedType>(tok_.loc);
    std::string_view first = expect(K::Identifier, "a type name").text;
    uint32_t begin = t->loc.offset;
    std::string joined(first);
    std::string_view last = first;
    uint32_t packageEnd = 0;
    while (at(K::Dot)) {
        advance();
        packageEnd = prev_.loc.offset;
        last = expect(K::Identifier, "a type name").text;
        joined += '.';
        joined += last;
    }
    if (packageEnd) {
        std::string_view src = lex_.text().substr(begin, packageEnd - begin);
        std::string pkg = joined.substr(0, joined.size() - last.size() - 1);
        t->package = src == pkg ? src : ast_.copy(pkg);
    }
    t->name = last;
    if (accept(K::DotLess)) {
        t->argument = parseType(false);
        expectGreater();
    }
    return finish(t);
}

TypeExpr* Parser::parseType(bool allowVoid) {
    DepthGuard guard(*this);
    if (at(K::Star)) {
        auto* t = node<AnyType>(tok_.loc);
        advance();
        return finish(t);
    }
    if (at(K::KwVoid)) {
        if (!allowVoid) errorAt(tok_.loc, "'void' is allowed only as a result type");
        auto* t = node<VoidType>(tok_.loc);
        advance();
        return finish(t);
    }
    if (!at(K::Identifier)) fail("expected a type but found " + describe(tok_));
    return parseNamedType();
}

ClassDecl* Parser::parseClass(SourceLoc start, Ctx ctx) {
    auto* c = node<ClassDecl>(start);
    if (ctx == Ctx::Class || ctx == Ctx::Interface || ctx == Ctx::Function)
        errorAt(tok_.loc, "a class may be defined only in a package or at the top level of a file");
    advance();
    c->nameLoc = tok_.loc;
    c->name = expect(K::Identifier, "a class name").text;
    if (accept(K::KwExtends)) c->base = parseNamedType();
    if (accept(K::KwImplements)) {
        std::vector<NamedType*> list;
        do list.push_back(parseNamedType());
        while (accept(K::Comma));
        c->interfaces = ast_.list(list);
    }
    SourceLoc open = tok_.loc;
    expect(K::LBrace, "'{'");
    std::vector<Stmt*> body;
    {
        DepthGuard guard(*this);
        parseDirectives(body, Ctx::Class);
    }
    expectClosingBrace(open);
    c->body = ast_.list(body);
    for (Stmt* s : body) {
        auto* f = dyn_cast<FunctionDecl>(s);
        if (!f || f->name != c->name || f->fn.accessor != AccessorKind::None || f->attributes.has(AttrStatic))
            continue;
        f->isConstructor = true;
        if (c->constructor)
            errorAt(f->nameLoc, "class '" + std::string(c->name) + "' has more than one constructor");
        else
            c->constructor = f;
    }
    return finish(c);
}

InterfaceDecl* Parser::parseInterface(SourceLoc start, Ctx ctx) {
    auto* d = node<InterfaceDecl>(start);
    if (ctx == Ctx::Class || ctx == Ctx::Interface || ctx == Ctx::Function)
        errorAt(tok_.loc, "an interface may be defined only in a package or at the top level of a file");
    advance();
    d->nameLoc = tok_.loc;
    d->name = expect(K::Identifier, "an interface name").text;
    if (accept(K::KwExtends)) {
        std::vector<NamedType*> list;
        do list.push_back(parseNamedType());
        while (accept(K::Comma));
        d->bases = ast_.list(list);
    }
    SourceLoc open = tok_.loc;
    expect(K::LBrace, "'{'");
    std::vector<Stmt*> body;
    {
        DepthGuard guard(*this);
        parseDirectives(body, Ctx::Interface);
    }
    expectClosingBrace(open);
    d->body = ast_.list(body);
    return finish(d);
}

FunctionDecl* Parser::parseFunctionDecl(SourceLoc start, Ctx ctx, const Attributes& attrs) {
    auto* f = node<FunctionDecl>(start);
    advance(); // "function"
    if ((tok_.isWord("get") || tok_.isWord("set")) && peekToken().kind == K::Identifier) {
        f->fn.accessor = tok_.isWord("get") ? AccessorKind::Getter : AccessorKind::Setter;
        advance();
    }
    f->nameLoc = tok_.loc;
    f->name = expect(K::Identifier, "a function name").text;
    bool native = attrs.has(AttrNative);
    bool bodyless = native || ctx == Ctx::Interface;
    parseFunctionParts(f->fn, false);
    if (!f->fn.body) consumeSemicolon();
    if (f->fn.body && native)
        errorAt(f->nameLoc, "native function '" + std::string(f->name) + "' cannot have a body");
    else if (f->fn.body && ctx == Ctx::Interface)
        errorAt(f->nameLoc, "interface method '" + std::string(f->name) + "' cannot have a body");
    else if (!f->fn.body && !bodyless)
        errorAt(f->nameLoc, "function '" + std::string(f->name) + "' has no body");
    if (f->fn.accessor == AccessorKind::Getter && !f->fn.params.empty())
        errorAt(f->fn.paramsLoc, "a getter takes no parameters");
    if (f->fn.accessor == AccessorKind::Setter && (f->fn.params.size() != 1 || f->fn.params[0]->isRest))
        errorAt(f->fn.paramsLoc, "a setter takes exactly one parameter");
    return finish(f);
}

void Parser::parseFunctionParts(FunctionParts& fn, bool requireBody) {
    fn.paramsLoc = tok_.loc;
    expect(K::LParen, "'('");
    std::vector<Param*> params;
    bool optional = false;
    while (!at(K::RParen)) {
        auto* p = node<Param>(tok_.loc);
        if (accept(K::Ellipsis)) p->isRest = true;
        p->name = expect(K::Identifier, "a parameter name").text;
        if (accept(K::Colon)) p->type = parseType(false);
        if (!p->isRest && accept(K::Assign)) {
            p->defaultValue = parseAssignment();
            optional = true;
        } else if (optional && !p->isRest) {
            errorAt(p->loc,
                    "parameter '" + std::string(p->name) + "' without a default follows one with a default");
        }
        params.push_back(finish(p));
        if (p->isRest && !at(K::RParen)) fail("the rest parameter must be the last one");
        if (!accept(K::Comma)) break;
    }
    expect(K::RParen, "')'");
    fn.params = ast_.list(params);
    if (accept(K::Colon)) fn.returnType = parseType(true);
    if (at(K::LBrace) || requireBody) {
        functionDepth_++;
        try {
            fn.body = parseBlock();
        } catch (Abort&) {
            functionDepth_--;
            throw;
        }
        functionDepth_--;
    }
}

VarDecl* Parser::parseVarDecl(SourceLoc start, bool allowIn) {
    auto* d = node<VarDecl>(start);
    d->isConst = at(K::KwConst);
    advance();
    std::vector<VarBinding*> list;
    do {
        auto* b = node<VarBinding>(tok_.loc);
        b->name = expect(K::Identifier, "a variable name").text;
        if (accept(K::Colon)) b->type = parseType(false);
        if (accept(K::Assign)) b->init = parseAssignment(allowIn);
        list.push_back(finish(b));
    } while (accept(K::Comma));
    d->bindings = ast_.list(list);
    d->nameLoc = list.front()->loc;
    return finish(d);
}

NamespaceDecl* Parser::parseNamespaceDecl(SourceLoc start) {
    auto* d = node<NamespaceDecl>(start);
    advance(); // "namespace"
    d->nameLoc = tok_.loc;
    d->name = expect(K::Identifier, "a namespace name").text;
    if (accept(K::Assign)) d->uri = parseAssignment();
    consumeSemicolon();
    return finish(d);
}

// ---- Statements

Stmt* Parser::parseStatement(Ctx ctx) {
    DepthGuard guard(*this);
    SourceLoc start = tok_.loc;
    switch (tok_.kind) {
    case K::LBrace:
        return parseBlock();
    case K::Semicolon: {
        auto* s = node<EmptyStmt>(start);
        advance();
        return finish(s);
    }
    case K::KwIf:
        return parseIf();
    case K::KwWhile:
        return parseWhile();
    case K::KwDo:
        return parseDoWhile();
    case K::KwFor:
        return parseFor();
    case K::KwSwitch:
        return parseSwitch();
    case K::KwTry:
        return parseTry();
    case K::KwWith:
        return parseWith();
    case K::KwBreak:
    case K::KwContinue: {
        bool isBreak = at(K::KwBreak);
        advance();
        std::string_view label;
        if (at(K::Identifier) && !tok_.newlineBefore) {
            label = tok_.text;
            advance();
        }
        consumeSemicolon();
        if (isBreak) {
            auto* s = node<BreakStmt>(start);
            s->label = label;
            return finish(s);
        }
        auto* s = node<ContinueStmt>(start);
        s->label = label;
        return finish(s);
    }
    case K::KwReturn: {
        auto* s = node<ReturnStmt>(start);
        if (functionDepth_ == 0) errorAt(start, "'return' outside of a function");
        advance();
        if (!at(K::Semicolon) && !at(K::RBrace) && !at(K::EndOfFile) && !tok_.newlineBefore)
            s->value = parseExpression();
        consumeSemicolon();
        return finish(s);
    }
    case K::KwThrow: {
        auto* s = node<ThrowStmt>(start);
        advance();
        if (tok_.newlineBefore || at(K::Semicolon) || at(K::RBrace) || at(K::EndOfFile))
            fail("expected an expression after 'throw' on the same line");
        s->value = parseExpression();
        consumeSemicolon();
        return finish(s);
    }
    case K::KwDefault:
        if (peekToken().isWord("xml")) {
            auto* s = node<DefaultXmlNamespaceStmt>(start);
            advance();
            advance();
            if (!tok_.isWord("namespace")) fail("expected 'namespace' but found " + describe(tok_));
            advance();
            expect(K::Assign, "'='");
            s->value = parseAssignment();
            consumeSemicolon();
            return finish(s);
        }
        fail("'default' outside of a switch");
    case K::KwCase:
        fail("'case' outside of a switch");
    case K::KwElse:
        fail("'else' without 'if'");
    case K::KwCatch:
    case K::KwFinally:
        fail(describe(tok_) + " without 'try'");
    case K::Identifier:
        if (peekToken().kind == K::Colon) {
            auto* s = node<LabeledStmt>(start);
            s->label = tok_.text;
            advance();
            advance();
            s->body = parseSubStatement();
            return finish(s);
        }
        break;
    default:
        break;
    }
    (void)ctx;
    auto* s = node<ExprStmt>(start);
    s->expr = parseExpression();
    consumeSemicolon();
    return finish(s);
}

BlockStmt* Parser::parseBlock() {
    DepthGuard guard(*this);
    auto* b = node<BlockStmt>(tok_.loc);
    expect(K::LBrace, "'{'");
    std::vector<Stmt*> body;
    parseDirectives(body, Ctx::Function);
    while (at(K::KwCase) || at(K::KwDefault)) {
        // Not in a switch: report and go on with the rest of the block.
        uint32_t start = tok_.loc.offset;
        try {
            parseStatement(Ctx::Function);
        } catch (Abort&) {
            synchronize(start);
            if (tok_.loc.offset == start) advance();
        }
        parseDirectives(body, Ctx::Function);
    }
    expectClosingBrace(b->loc);
    b->body = ast_.list(body);
    return finish(b);
}

// The body of if, while, for, with and labels: a statement, or a local function.
Stmt* Parser::parseSubStatement() {
    if (at(K::KwVar) || at(K::KwConst)) {
        SourceLoc start = tok_.loc;
        VarDecl* d = parseVarDecl(start, true);
        consumeSemicolon();
        return finish(d);
    }
    if (at(K::KwFunction) && peekToken().kind == K::Identifier)
        return parseFunctionDecl(tok_.loc, Ctx::Function, {});
    return parseStatement(Ctx::Function);
}

Stmt* Parser::parseIf() {
    auto* s = node<IfStmt>(tok_.loc);
    advance();
    expect(K::LParen, "'('");
    s->cond = parseExpression();
    expect(K::RParen, "')'");
    s->then = parseSubStatement();
    if (accept(K::KwElse)) s->otherwise = parseSubStatement();
    return finish(s);
}

Stmt* Parser::parseWhile() {
    auto* s = node<WhileStmt>(tok_.loc);
    advance();
    expect(K::LParen, "'('");
    s->cond = parseExpression();
    expect(K::RParen, "')'");
    s->body = parseSubStatement();
    return finish(s);
}

Stmt* Parser::parseDoWhile() {
    auto* s = node<DoWhileStmt>(tok_.loc);
    advance();
    s->body = parseSubStatement();
    expect(K::KwWhile, "'while'");
    expect(K::LParen, "'('");
    s->cond = parseExpression();
    expect(K::RParen, "')'");
    accept(K::Semicolon); // optional even on the same line
    return finish(s);
}

Stmt* Parser::parseFor() {
    SourceLoc start = tok_.loc;
    advance();
    bool each = false;
    if (tok_.isWord("each")) {
        each = true;
        advance();
    }
    expect(K::LParen, "'('");
    VarDecl* decl = nullptr;
    Stmt* init = nullptr;
    Expr* target = nullptr;
    if (at(K::KwVar) || at(K::KwConst)) {
        decl = parseVarDecl(tok_.loc, false);
        init = decl;
    } else if (!at(K::Semicolon)) {
        target = parseExpression(false);
        auto* es = node<ExprStmt>(target->loc);
        es->expr = target;
        es->endOffset = target->endOffset;
        init = es;
    }
    if (at(K::KwIn)) {
        auto* s = node<ForInStmt>(start);
        s->each = each;
        if (decl) {
            if (decl->bindings.size() != 1)
                errorAt(decl->loc, "a for-in loop declares exactly one variable");
            else if (decl->bindings[0]->init)
                errorAt(decl->bindings[0]->init->loc, "a for-in variable cannot have an initial value");
            s->decl = decl;
        } else {
            checkAssignable(target, "for-in target");
            s->target = target;
        }
        advance();
        s->object = parseExpression();
        expect(K::RParen, "')'");
        s->body = parseSubStatement();
        return finish(s);
    }
    if (each) fail("expected 'in' but found " + describe(tok_));
    if (!init && !at(K::Semicolon)) fail("expected an expression but found " + describe(tok_));
    auto* s = node<ForStmt>(start);
    s->init = init;
    expect(K::Semicolon, "';'");
    if (!at(K::Semicolon)) s->cond = parseExpression();
    expect(K::Semicolon, "';'");
    if (!at(K::RParen)) s->update = parseExpression();
    expect(K::RParen, "')'");
    s->body = parseSubStatement();
    return finish(s);
}

Stmt* Parser::parseSwitch() {
    auto* s = node<SwitchStmt>(tok_.loc);
    advance();
    expect(K::LParen, "'('");
    s->discriminant = parseExpression();
    expect(K::RParen, "')'");
    SourceLoc open = tok_.loc;
    expect(K::LBrace, "'{'");
    std::vector<CaseClause*> cases;
    bool seenDefault = false;
    while (!at(K::RBrace) && !at(K::EndOfFile)) {
        auto* c = node<CaseClause>(tok_.loc);
        if (accept(K::KwCase)) {
            c->test = parseExpression();
        } else if (at(K::KwDefault)) {
            if (seenDefault) errorAt(tok_.loc, "more than one 'default' in a switch");
            seenDefault = true;
            advance();
        } else {
            errorAt(tok_.loc, "expected 'case' or 'default' but found " + describe(tok_));
            synchronize(tok_.loc.offset);
            continue;
        }
        expect(K::Colon, "':'");
        std::vector<Stmt*> body;
        parseDirectives(body, Ctx::Function);
        c->body = ast_.list(body);
        cases.push_back(finish(c));
    }
    expectClosingBrace(open);
    s->cases = ast_.list(cases);
    return finish(s);
}

Stmt* Parser::parseTry() {
    auto* s = node<TryStmt>(tok_.loc);
    advance();
    s->body = parseBlock();
    std::vector<CatchClause*> catches;
    while (at(K::KwCatch)) {
        auto* c = node<CatchClause>(tok_.loc);
        advance();
        expect(K::LParen, "'('");
        c->nameLoc = tok_.loc;
        c->name = expect(K::Identifier, "a variable name").text;
        if (accept(K::Colon)) c->type = parseType(false);
        expect(K::RParen, "')'");
        c->body = parseBlock();
        catches.push_back(finish(c));
    }
    s->catches = ast_.list(catches);
    if (accept(K::KwFinally)) s->finally = parseBlock();
    if (catches.empty() && !s->finally) fail("expected 'catch' or 'finally' but found " + describe(tok_));
    return finish(s);
}

Stmt* Parser::parseWith() {
    auto* s = node<WithStmt>(tok_.loc);
    advance();
    expect(K::LParen, "'('");
    s->object = parseExpression();
    expect(K::RParen, "')'");
    s->body = parseSubStatement();
    return finish(s);
}

// ---- Expressions

Expr* Parser::parseExpression(bool allowIn) {
    Expr* first = parseAssignment(allowIn);
    if (!at(K::Comma)) return first;
    std::vector<Expr*> list{first};
    while (accept(K::Comma)) list.push_back(parseAssignment(allowIn));
    auto* c = node<CommaExpr>(first->loc);
    c->exprs = ast_.list(list);
    return finish(c);
}

static bool assignmentOp(TokenKind k, BinaryOp& op) {
    switch (k) {
    case K::Assign:
        op = BinaryOp::None;
        return true;
    case K::StarAssign:
        op = BinaryOp::Mul;
        return true;
    case K::SlashAssign:
        op = BinaryOp::Div;
        return true;
    case K::PercentAssign:
        op = BinaryOp::Mod;
        return true;
    case K::PlusAssign:
        op = BinaryOp::Add;
        return true;
    case K::MinusAssign:
        op = BinaryOp::Sub;
        return true;
    case K::ShlAssign:
        op = BinaryOp::Shl;
        return true;
    case K::ShrAssign:
        op = BinaryOp::Shr;
        return true;
    case K::UShrAssign:
        op = BinaryOp::UShr;
        return true;
    case K::AmpAssign:
        op = BinaryOp::BitAnd;
        return true;
    case K::CaretAssign:
        op = BinaryOp::BitXor;
        return true;
    case K::PipeAssign:
        op = BinaryOp::BitOr;
        return true;
    case K::AmpAmpAssign:
        op = BinaryOp::LogicalAnd;
        return true;
    case K::PipePipeAssign:
        op = BinaryOp::LogicalOr;
        return true;
    default:
        return false;
    }
}

void Parser::checkAssignable(Expr* e, const char* what) {
    if (isa<IdentifierExpr>(e) || isa<MemberExpr>(e) || isa<IndexExpr>(e)) return;
    errorAt(e->loc, std::string("invalid ") + what);
}

Expr* Parser::parseAssignment(bool allowIn) {
    DepthGuard guard(*this);
    Expr* lhs = parseConditional(allowIn);
    BinaryOp op;
    if (!assignmentOp(tok_.kind, op)) return lhs;
    checkAssignable(lhs, "assignment target");
    advance();
    auto* a = node<AssignExpr>(lhs->loc);
    a->op = op;
    a->target = lhs;
    a->value = parseAssignment(allowIn);
    return finish(a);
}

Expr* Parser::parseConditional(bool allowIn) {
    Expr* cond = parseBinary(1, allowIn);
    if (!at(K::Question)) return cond;
    advance();
    auto* c = node<ConditionalExpr>(cond->loc);
    c->cond = cond;
    c->then = parseAssignment(true);
    expect(K::Colon, "':'");
    c->otherwise = parseAssignment(allowIn);
    return finish(c);
}

static int binaryOp(TokenKind k, bool allowIn, BinaryOp& op) {
    switch (k) {
    case K::PipePipe:
        op = BinaryOp::LogicalOr;
        return 1;
    case K::AmpAmp:
        op = BinaryOp::LogicalAnd;
        return 2;
    case K::Pipe:
        op = BinaryOp::BitOr;
        return 3;
    case K::Caret:
        op = BinaryOp::BitXor;
        return 4;
    case K::Amp:
        op = BinaryOp::BitAnd;
        return 5;
    case K::EqEq:
        op = BinaryOp::Eq;
        return 6;
    case K::NotEq:
        op = BinaryOp::NotEq;
        return 6;
    case K::StrictEq:
        op = BinaryOp::StrictEq;
        return 6;
    case K::StrictNotEq:
        op = BinaryOp::StrictNotEq;
        return 6;
    case K::Less:
        op = BinaryOp::Less;
        return 7;
    case K::Greater:
        op = BinaryOp::Greater;
        return 7;
    case K::LessEq:
        op = BinaryOp::LessEq;
        return 7;
    case K::GreaterEq:
        op = BinaryOp::GreaterEq;
        return 7;
    case K::KwInstanceof:
        op = BinaryOp::Instanceof;
        return 7;
    case K::KwIs:
        op = BinaryOp::Is;
        return 7;
    case K::KwAs:
        op = BinaryOp::As;
        return 7;
    case K::KwIn:
        if (!allowIn) return 0;
        op = BinaryOp::In;
        return 7;
    case K::Shl:
        op = BinaryOp::Shl;
        return 8;
    case K::Shr:
        op = BinaryOp::Shr;
        return 8;
    case K::UShr:
        op = BinaryOp::UShr;
        return 8;
    case K::Plus:
        op = BinaryOp::Add;
        return 9;
    case K::Minus:
        op = BinaryOp::Sub;
        return 9;
    case K::Star:
        op = BinaryOp::Mul;
        return 10;
    case K::Slash:
        op = BinaryOp::Div;
        return 10;
    case K::Percent:
        op = BinaryOp::Mod;
        return 10;
    default:
        return 0;
    }
}

Expr* Parser::parseBinary(int minPrec, bool allowIn) {
    Expr* lhs = parseUnary();
    int chain = 0;
    for (;;) {
        BinaryOp op;
        int prec = binaryOp(tok_.kind, allowIn, op);
        if (prec == 0 || prec < minPrec) return lhs;
        // A long operator chain nests its tree as deeply as parentheses would.
        if (++chain > kMaxChain || depth_ + chain > kMaxDepth + kMaxChain)
            fail("expression nested too deeply");
        advance();
        Expr* rhs = parseBinary(prec + 1, allowIn);
        auto* b = node<BinaryExpr>(lhs->loc);
        b->op = op;
        b->lhs = lhs;
        b->rhs = rhs;
        lhs = finish(b);
    }
}

Expr* Parser::parseUnary() {
    DepthGuard guard(*this);
    SourceLoc start = tok_.loc;
    UnaryOp op;
    switch (tok_.kind) {
    case K::KwDelete:
        op = UnaryOp::Delete;
        break;
    case K::KwVoid:
        op = UnaryOp::Void;
        break;
    case K::KwTypeof:
        op = UnaryOp::Typeof;
        break;
    case K::Plus:
        op = UnaryOp::Plus;
        break;
    case K::Minus:
        op = UnaryOp::Minus;
        break;
    case K::Tilde:
        op = UnaryOp::BitNot;
        break;
    case K::Bang:
        op = UnaryOp::Not;
        break;
    case K::PlusPlus:
    case K::MinusMinus: {
        auto* u = node<UpdateExpr>(start);
        u->increment = at(K::PlusPlus);
        u->prefix = true;
        advance();
        u->operand = parseUnary();
        checkAssignable(u->operand, "operand of an increment or decrement");
        return finish(u);
    }
    default:
        return parsePostfix();
    }
    advance();
    auto* u = node<UnaryExpr>(start);
    u->op = op;
    u->operand = parseUnary();
    if (op == UnaryOp::Delete && !isa<MemberExpr>(u->operand) && !isa<IndexExpr>(u->operand) &&
        !isa<IdentifierExpr>(u->operand))
        errorAt(u->operand->loc, "'delete' needs a property reference");
    return finish(u);
}

Expr* Parser::parsePostfix() {
    Expr* e = parseSuffixes(at(K::KwNew) ? parseNew() : parsePrimary(), true);
    if ((at(K::PlusPlus) || at(K::MinusMinus)) && !tok_.newlineBefore) {
        checkAssignable(e, "operand of an increment or decrement");
        auto* u = node<UpdateExpr>(e->loc);
        u->increment = at(K::PlusPlus);
        u->prefix = false;
        u->operand = e;
        advance();
        return finish(u);
    }
    return e;
}

Expr* Parser::parseNew() {
    DepthGuard guard(*this);
    SourceLoc start = tok_.loc;
    advance(); // "new"
    if (at(K::Less)) {
        auto* v = node<VectorLiteral>(start);
        advance();
        v->elementType = parseType(false);
        expectGreater();
        if (!at(K::LBracket)) fail("expected '[' but found " + describe(tok_));
        auto* elems = static_cast<ArrayLiteral*>(parseArrayLiteral());
        for (Expr* e : elems->elements)
            if (!e) errorAt(elems->loc, "a vector literal cannot have holes");
        v->elements = elems->elements;
        return finish(v);
    }
    Expr* callee = at(K::KwNew) ? parseNew() : parsePrimary();
    callee = parseSuffixes(callee, false);
    auto* n = node<NewExpr>(start);
    n->callee = callee;
    if (at(K::LParen)) {
        n->args = parseArguments();
        n->hasArgs = true;
    }
    return finish(n);
}

NodeList<Expr> Parser::parseArguments() {
    expect(K::LParen, "'('");
    std::vector<Expr*> args;
    while (!at(K::RParen)) {
        args.push_back(parseAssignment());
        if (!accept(K::Comma)) break;
    }
    expect(K::RParen, "')'");
    return ast_.list(args);
}

IdentifierExpr* Parser::parsePropertyName(SourceLoc loc, bool attribute) {
    auto* id = node<IdentifierExpr>(loc);
    id->attribute = attribute;
    if (accept(K::Star)) {
        id->wildcard = true;
        return finish(id);
    }
    if (attribute && at(K::LBracket)) {
        advance();
        id->nameExpr = parseExpression();
        expect(K::RBracket, "']'");
        return finish(id);
    }
    if (!isWord()) fail("expected a property name but found " + describe(tok_));
    Token word = tok_;
    advance();
    if (!at(K::ColonColon)) {
        id->name = word.text;
        return finish(id);
    }
    Expr* q;
    AttributeFlag ns = word.kind == K::KwPublic      ? AttrPublic
                       : word.kind == K::KwPrivate   ? AttrPrivate
                       : word.kind == K::KwProtected ? AttrProtected
                       : word.kind == K::KwInternal  ? AttrInternal
                                                     : AttributeFlag(0);
    if (ns) {
        auto* k = node<NamespaceKeywordExpr>(word.loc);
        k->which = ns;
        k->endOffset = word.end;
        q = k;
    } else {
        auto* qi = node<IdentifierExpr>(word.loc);
        qi->name = word.text;
        qi->endOffset = word.end;
        q = qi;
    }
    return parseQualifiedRest(id, q);
}

// After "ns::": "name", "*" or "[expr]".
IdentifierExpr* Parser::parseQualifiedRest(IdentifierExpr* id, Expr* qualifier) {
    advance(); // "::"
    id->qualifier = qualifier;
    if (accept(K::Star)) {
        id->wildcard = true;
    } else if (accept(K::LBracket)) {
        id->nameExpr = parseExpression();
        expect(K::RBracket, "']'");
    } else if (isWord()) {
        id->name = tok_.text;
        advance();
    } else {
        fail("expected a name after '::' but found " + describe(tok_));
    }
    return finish(id);
}

Expr* Parser::parseSuffixes(Expr* e, bool allowCall) {
    int chain = 0;
    for (;;) {
        if (at(K::Dot) || at(K::DotDot) || at(K::LBracket) || at(K::DotLess) ||
            (allowCall && at(K::LParen))) {
            if (++chain > kMaxChain || depth_ + chain > kMaxDepth + kMaxChain)
                fail("expression nested too deeply");
        }
        if (at(K::Dot) || at(K::DotDot)) {
            bool desc = at(K::DotDot);
            advance();
            if (!desc && at(K::LParen)) {
                auto* f = node<FilterExpr>(e->loc);
                advance();
                f->object = e;
                f->predicate = parseExpression();
                expect(K::RParen, "')'");
                e = finish(f);
                continue;
            }
            auto* m = node<MemberExpr>(e->loc);
            m->object = e;
            m->descendants = desc;
            SourceLoc nameLoc = tok_.loc;
            bool attr = accept(K::At);
            m->member = parsePropertyName(nameLoc, attr);
            e = finish(m);
        } else if (at(K::DotLess)) {
            auto* t = node<TypeApplyExpr>(e->loc);
            advance();
            std::vector<TypeExpr*> args;
            do args.push_back(parseType(false));
            while (accept(K::Comma));
            expectGreater();
            t->base = e;
            t->args = ast_.list(args);
            e = finish(t);
        } else if (at(K::LBracket)) {
            auto* x = node<IndexExpr>(e->loc);
            advance();
            x->object = e;
            x->index = parseExpression();
            expect(K::RBracket, "']'");
            e = finish(x);
        } else if (allowCall && at(K::LParen)) {
            auto* c = node<CallExpr>(e->loc);
            c->callee = e;
            c->args = parseArguments();
            e = finish(c);
        } else {
            return e;
        }
    }
}

Expr* Parser::parsePrimary() {
    DepthGuard guard(*this);
    SourceLoc start = tok_.loc;
    switch (tok_.kind) {
    case K::Identifier: {
        auto* id = node<IdentifierExpr>(start);
        id->name = tok_.text;
        advance();
        if (at(K::ColonColon)) {
            auto* q = node<IdentifierExpr>(start);
            q->name = id->name;
            q->endOffset = prev_.end;
            id->name = {};
            return parseQualifiedRest(id, q);
        }
        return finish(id);
    }
    case K::KwPublic:
    case K::KwPrivate:
    case K::KwProtected:
    case K::KwInternal:
        if (peekToken().kind == K::ColonColon) return parsePropertyName(start, false);
        fail("unexpected " + describe(tok_) + " in an expression");
    case K::At: {
        advance();
        return parsePropertyName(start, true);
    }
    case K::Star: {
        auto* id = node<IdentifierExpr>(start);
        id->wildcard = true;
        advance();
        return finish(id);
    }
    case K::KwThis: {
        auto* e = node<ThisExpr>(start);
        advance();
        return finish(e);
    }
    case K::KwSuper: {
        auto* e = node<SuperExpr>(start);
        advance();
        if (!at(K::Dot) && !at(K::LBracket) && !at(K::LParen))
            fail("expected '.', '[' or '(' after 'super' but found " + describe(tok_));
        return finish(e);
    }
    case K::KwNull: {
        auto* e = node<NullLiteral>(start);
        advance();
        return finish(e);
    }
    case K::KwTrue:
    case K::KwFalse: {
        auto* e = node<BooleanLiteral>(start);
        e->value = at(K::KwTrue);
        advance();
        return finish(e);
    }
    case K::Number: {
        auto* e = node<NumberLiteral>(start);
        e->value = tok_.number;
        e->text = tok_.text;
        advance();
        return finish(e);
    }
    case K::String: {
        auto* e = node<StringLiteral>(start);
        std::string v = Lexer::decodeString(tok_.text);
        // Most strings have no escapes: their value is the source text itself.
        std::string_view inner =
            tok_.text.size() >= 2 ? tok_.text.substr(1, tok_.text.size() - 2) : std::string_view();
        e->value = v == inner ? inner : ast_.copy(v);
        advance();
        return finish(e);
    }
    case K::Slash:
    case K::SlashAssign: {
        // In an expression embedded in XML, a '/' that starts no regular
        // expression is most likely the end tag after a missing '}'.
        bool inXml = xmlBrace_ != kNoXmlBrace;
        if (inXml) lex_.setQuiet(true);
        Token re = lex_.rescanRegExp(tok_);
        if (inXml) lex_.setQuiet(false);
        if (re.kind != K::RegExp && inXml)
            failAt(lex_.locate(xmlBrace_), "unterminated expression in an XML literal: '{' without '}'");
        tok_ = re;
        if (re.kind != K::RegExp) fail("invalid regular expression");
        auto* e = node<RegExpLiteral>(start);
        size_t close = re.text.rfind('/');
        e->pattern = re.text.substr(1, close - 1);
        e->flags = re.text.substr(close + 1);
        advance();
        return finish(e);
    }
    case K::LParen: {
        advance();
        Expr* e = parseExpression();
        expect(K::RParen, "')'");
        return e;
    }
    case K::LBracket:
        return parseArrayLiteral();
    case K::LBrace:
        return parseObjectLiteral();
    case K::KwFunction:
        return parseFunctionExpr();
    case K::Less:
    case K::LessEq:
    case K::Shl:
    case K::ShlAssign:
        return parseXmlLiteral();
    default:
        fail("expected an expression but found " + describe(tok_));
    }
}

Expr* Parser::parseArrayLiteral() {
    auto* a = node<ArrayLiteral>(tok_.loc);
    advance(); // "["
    std::vector<Expr*> elems;
    while (!at(K::RBracket)) {
        if (accept(K::Comma)) {
            elems.push_back(nullptr);
            continue;
        }
        elems.push_back(parseAssignment());
        if (!accept(K::Comma)) break;
    }
    expect(K::RBracket, "']'");
    a->elements = ast_.list(elems);
    return finish(a);
}

Expr* Parser::parseObjectLiteral() {
    auto* o = node<ObjectLiteral>(tok_.loc);
    advance(); // "{"
    std::vector<ObjectProperty*> props;
    while (!at(K::RBrace)) {
        auto* p = node<ObjectProperty>(tok_.loc);
        if (isWord()) {
            auto* id = node<IdentifierExpr>(tok_.loc);
            id->name = tok_.text;
            advance();
            p->key = finish(id);
        } else if (at(K::String) || at(K::Number)) {
            p->key = parsePrimary();
        } else {
            fail("expected a property name but found " + describe(tok_));
        }
        expect(K::Colon, "':'");
        p->value = parseAssignment();
        props.push_back(finish(p));
        if (!accept(K::Comma)) break;
    }
    expectClosingBrace(o->loc);
    o->properties = ast_.list(props);
    return finish(o);
}

Expr* Parser::parseFunctionExpr() {
    auto* f = node<FunctionExpr>(tok_.loc);
    advance(); // "function"
    if (at(K::Identifier)) {
        f->nameLoc = tok_.loc;
        f->name = tok_.text;
        advance();
    }
    parseFunctionParts(f->fn, true);
    return finish(f);
}

// ---- XML literals

static bool xmlNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || uint8_t(c) >= 0x80;
}
static bool xmlNamePart(char c) {
    return xmlNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
static bool xmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void Parser::xmlFail(uint32_t errorOffset, const std::string& message) {
    errorAt(lex_.locate(errorOffset), message);
    xmlFailPos_ = errorOffset;
    throw Abort{};
}

Expr* Parser::parseXmlLiteral() {
    auto* x = node<XmlLiteral>(tok_.loc);
    std::string_view src = lex_.text();
    uint32_t pos = tok_.loc.offset;
    uint32_t textStart = pos;
    std::vector<XmlPart> parts;
    std::string_view outer;
    try {
        if (pos + 1 < src.size() && src[pos + 1] == '>') {
            x->isList = true;
            pos += 2;
            xmlContent(pos, parts, textStart, 0, {}, x->loc.offset, true);
        } else {
            uint32_t n = pos + 1;
            while (n < src.size() && xmlNamePart(src[n])) n++;
            outer = src.substr(pos + 1, n - pos - 1);
            xmlElement(pos, parts, textStart, 0);
        }
    } catch (Abort&) {
        // The rest of a malformed literal is not code: go on after its end
        // tag when there is one, else after the error.
        uint32_t from = std::max(xmlFailPos_, tok_.loc.offset);
        std::string close = x->isList ? "</>" : "</" + std::string(outer) + ">";
        size_t end = outer.empty() && !x->isList ? std::string_view::npos : src.find(close, from);
        uint32_t resume;
        if (end != std::string_view::npos) {
            resume = uint32_t(end + close.size());
        } else {
            size_t eol = src.find_first_of("\r\n", from);
            resume = eol == std::string_view::npos ? uint32_t(src.size()) : uint32_t(eol);
        }
        lex_.seek(resume);
        lex_.setQuiet(true);
        advance();
        lex_.setQuiet(false);
        throw;
    }
    if (pos > textStart) parts.push_back({XmlPart::Text, src.substr(textStart, pos - textStart), nullptr});
    x->parts = ast_.array(parts);
    lex_.seek(pos);
    prev_ = tok_;
    prev_.end = pos;
    tok_ = lex_.next();
    return finish(x);
}

void Parser::xmlEmbedded(uint32_t& pos, std::vector<XmlPart>& parts, uint32_t& textStart,
                         XmlPart::Kind kind) {
    std::string_view src = lex_.text();
    if (pos > textStart) parts.push_back({XmlPart::Text, src.substr(textStart, pos - textStart), nullptr});
    lex_.seek(pos + 1);
    advance();
    struct BraceScope {
        uint32_t& brace;
        uint32_t saved;
        ~BraceScope() { brace = saved; }
    } scope{xmlBrace_, xmlBrace_};
    xmlBrace_ = pos;
    Expr* e = parseExpression();
    if (!at(K::RBrace)) fail("expected '}' but found " + describe(tok_));
    parts.push_back({kind, {}, e});
    pos = tok_.end;
    textStart = pos;
}

std::string_view Parser::xmlName(uint32_t& pos, std::vector<XmlPart>& parts, uint32_t& textStart,
                                 XmlPart::Kind kind) {
    std::string_view src = lex_.text();
    if (pos < src.size() && src[pos] == '{') {
        xmlEmbedded(pos, parts, textStart, kind);
        return {};
    }
    if (pos >= src.size() || !xmlNameStart(src[pos])) xmlFail(pos, "expected an XML name");
    uint32_t b = pos;
    while (pos < src.size() && xmlNamePart(src[pos])) pos++;
    return src.substr(b, pos - b);
}

void Parser::xmlElement(uint32_t& pos, std::vector<XmlPart>& parts, uint32_t& textStart, int depth) {
    if (depth_ + depth > kMaxDepth) xmlFail(pos, "XML literal nested too deeply");
    std::string_view src = lex_.text();
    uint32_t open = pos;
    pos++; // "<"
    std::string_view name = xmlName(pos, parts, textStart, XmlPart::TagName);
    for (;;) {
        uint32_t before = pos;
        while (pos < src.size() && xmlSpace(src[pos])) pos++;
        if (pos >= src.size()) xmlFail(open, "unterminated XML literal");
        if (src[pos] == '/' && pos + 1 < src.size() && src[pos + 1] == '>') {
            pos += 2;
            return;
        }
        if (src[pos] == '>') {
            pos++;
            break;
        }
        if (pos == before) xmlFail(pos, "expected '>' or an XML attribute");
        // An attribute "name=value", where either may be "{expr}"; a lone
        // "{expr}" stands for a whole attribute list.
        bool embedded = src[pos] == '{';
        xmlName(pos, parts, textStart, XmlPart::AttributeName);
        uint32_t afterName = pos;
        while (pos < src.size() && xmlSpace(src[pos])) pos++;
        if (pos >= src.size() || src[pos] != '=') {
            if (embedded) {
                pos = afterName;
                continue;
            }
            xmlFail(pos, "expected '=' after an XML attribute name");
        }
        pos++;
        while (pos < src.size() && xmlSpace(src[pos])) pos++;
        if (pos < src.size() && (src[pos] == '"' || src[pos] == '\'')) {
            char q = src[pos];
            size_t close = src.find(q, pos + 1);
            if (close == std::string_view::npos) xmlFail(pos, "unterminated XML attribute value");
            pos = uint32_t(close + 1);
        } else if (pos < src.size() && src[pos] == '{') {
            xmlEmbedded(pos, parts, textStart, XmlPart::AttributeValue);
        } else {
            xmlFail(pos, "expected a quoted XML attribute value or '{'");
        }
    }
    xmlContent(pos, parts, textStart, depth, name, open, false);
}

void Parser::xmlContent(uint32_t& pos, std::vector<XmlPart>& parts, uint32_t& textStart, int depth,
                        std::string_view openName, uint32_t openOffset, bool list) {
    std::string_view src = lex_.text();
    auto skipPast = [&](size_t openLength, std::string_view end, const char* what) {
        size_t close = src.find(end, pos + openLength);
        if (close == std::string_view::npos) xmlFail(pos, std::string("unterminated XML ") + what);
        pos = uint32_t(close + end.size());
    };
    for (;;) {
        if (pos >= src.size()) xmlFail(openOffset, "unterminated XML literal");
        char c = src[pos];
        if (c == '<' && src.substr(pos, 2) == "</") {
            uint32_t closeAt = pos;
            pos += 2;
            if (list) {
                if (pos >= src.size() || src[pos] != '>')
                    xmlFail(closeAt, "expected '</>' to close the XML list");
                pos++;
                return;
            }
            std::string_view name = xmlName(pos, parts, textStart, XmlPart::TagName);
            while (pos < src.size() && xmlSpace(src[pos])) pos++;
            if (pos >= src.size() || src[pos] != '>') xmlFail(pos, "expected '>' to close the XML end tag");
            pos++;
            if (!name.empty() && !openName.empty() && name != openName)
                xmlFail(closeAt, "XML end tag '" + std::string(name) + "' does not match start tag '" +
                                     std::string(openName) + "'");
            return;
        }
        if (src.substr(pos, 4) == "<!--") {
            skipPast(4, "-->", "comment");
        } else if (src.substr(pos, 9) == "<![CDATA[") {
            skipPast(9, "]]>", "CDATA section");
        } else if (src.substr(pos, 2) == "<?") {
            skipPast(2, "?>", "processing instruction");
        } else if (c == '<') {
            xmlElement(pos, parts, textStart, depth + 1);
        } else if (c == '{') {
            xmlEmbedded(pos, parts, textStart, XmlPart::Content);
        } else {
            pos++;
        }
    }
}

} // namespace qlc
