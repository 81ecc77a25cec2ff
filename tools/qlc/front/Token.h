// One token of QL3 source.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/qlc/front/SourceLoc.h"

namespace qlc {

enum class TokenKind : uint8_t {
#define QLC_TOKEN(kind, text) kind,
#define QLC_KEYWORD(kind, text) kind,
#define QLC_PUNCT(kind, text) kind,
#include "tools/qlc/front/TokenKinds.def"
};

// The spelling of a keyword or punctuator, or a description of the others.
std::string_view tokenKindText(TokenKind kind);
bool isKeyword(TokenKind kind);

struct Token {
    TokenKind kind = TokenKind::EndOfFile;
    bool newlineBefore = false; // a line break separates it from the previous token
    SourceLoc loc;
    uint32_t end = 0;      // byte offset just past the token
    std::string_view text; // the token's source text, quotes and slashes included
    double number = 0;     // value of a Number token

    bool is(TokenKind k) const { return kind == k; }
    // An identifier with this exact spelling (contextual words).
    bool isWord(std::string_view w) const { return kind == TokenKind::Identifier && text == w; }
};

} // namespace qlc
