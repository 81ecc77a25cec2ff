#include "player/storage/sql/SqlStatementText.h"
#include "bytes/AsciiCase.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace player::sql {
namespace {

enum class TokenKind { Space, Word, Quoted, String, Punct };

struct Token {
    TokenKind kind;
    size_t begin;
    size_t end;
};

bool isWordChar(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

char16_t upperAscii(char16_t c) {
    return bytes::asciiUpper(c);
}

// Splits the text into tokens up to the end of the first statement (its
// semicolon included). Comments count as space; an unterminated quote or
// comment runs to the end of the text.
std::vector<Token> tokenize(std::u16string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        char16_t c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            while (i < s.size() &&
                   (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f'))
                i++;
            out.push_back({TokenKind::Space, start, i});
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n') i++;
            out.push_back({TokenKind::Space, start, i});
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            i += 2;
            while (i < s.size() && !(s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/')) i++;
            i = i < s.size() ? i + 2 : i;
            out.push_back({TokenKind::Space, start, i});
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            char16_t close = c == '[' ? u']' : c;
            i++;
            while (i < s.size()) {
                if (s[i] == close) {
                    // A doubled quote stands for itself; brackets have no escape.
                    if (close != u']' && i + 1 < s.size() && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    i++;
                    break;
                }
                i++;
            }
            out.push_back({c == '\'' ? TokenKind::String : TokenKind::Quoted, start, i});
        } else if (isWordChar(c)) {
            while (i < s.size() && isWordChar(s[i])) i++;
            out.push_back({TokenKind::Word, start, i});
        } else {
            i++;
            out.push_back({TokenKind::Punct, start, i});
            if (c == ';') break;
        }
    }
    return out;
}

bool isKeyword(std::u16string_view s, const Token& t, std::string_view keyword) {
    if (t.kind != TokenKind::Word || t.end - t.begin != keyword.size()) return false;
    for (size_t k = 0; k < keyword.size(); k++) {
        if (upperAscii(s[t.begin + k]) != char16_t(keyword[k])) return false;
    }
    return true;
}

bool isPunct(std::u16string_view s, const Token& t, char16_t c) {
    return t.kind == TokenKind::Punct && s[t.begin] == c;
}

// A name as the engine compares it: unquoted, ASCII upper-cased.
std::u16string nameOf(std::u16string_view s, const Token& t) {
    std::u16string out;
    if (t.kind == TokenKind::Quoted) {
        char16_t close = s[t.begin] == '[' ? u']' : s[t.begin];
        for (size_t k = t.begin + 1; k < t.end; k++) {
            if (s[k] == close) {
                if (close != u']' && k + 1 < t.end && s[k + 1] == close) {
                    out += upperAscii(s[k]);
                    k++;
                    continue;
                }
                break;
            }
            out += upperAscii(s[k]);
        }
        return out;
    }
    for (size_t k = t.begin; k < t.end; k++) out += upperAscii(s[k]);
    return out;
}

struct ColumnDef {
    std::u16string name;
    std::optional<size_t> typeToken; // index of the one-word INT or UINT type
    bool inlineKey = false;          // PRIMARY KEY in the column, not DESC
    bool inlineKeyDesc = false;
};

bool startsConstraint(std::u16string_view s, const Token& t) {
    for (std::string_view k : {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT",
                               "COLLATE", "REFERENCES", "GENERATED", "AS"}) {
        if (isKeyword(s, t, k)) return true;
    }
    return false;
}

} // namespace

std::u16string firstKeyword(std::u16string_view sql) {
    for (const Token& t : tokenize(sql)) {
        if (t.kind == TokenKind::Space) continue;
        if (t.kind != TokenKind::Word) return {};
        std::u16string out;
        for (size_t k = t.begin; k < t.end; k++) out += upperAscii(sql[k]);
        return out;
    }
    return {};
}

std::optional<JoinRefusal> joinRefusal(std::u16string_view sql, int compatibilityVersion) {
    std::vector<Token> toks;
    for (const Token& t : tokenize(sql))
        if (t.kind != TokenKind::Space) toks.push_back(t);
    // One level for each open parenthesis: whether it is inside a FROM
    // clause, and what joined the last table named there.
    enum Joiner { kFirst, kComma, kJoin };
    struct Level {
        bool inFrom = false;
        Joiner joiner = kFirst;
    };
    std::vector<Level> levels(1);
    const auto kw = [&](size_t i, std::string_view k) {
        return i < toks.size() && isKeyword(sql, toks[i], k);
    };
    for (size_t i = 0; i < toks.size(); i++) {
        Level& level = levels.back();
        if (isPunct(sql, toks[i], '(')) {
            // A parenthesised join or a table function's arguments are
            // still the FROM clause; a subquery starts over.
            Level inner;
            inner.inFrom = level.inFrom && !kw(i + 1, "SELECT") && !kw(i + 1, "WITH") && !kw(i + 1, "VALUES");
            levels.push_back(inner);
            continue;
        }
        if (isPunct(sql, toks[i], ')')) {
            if (levels.size() > 1) levels.pop_back();
            continue;
        }
        if (kw(i, "FROM")) {
            level = {true, kFirst};
            continue;
        }
        if (!level.inFrom) continue;
        if (isPunct(sql, toks[i], ',')) {
            level.joiner = kComma;
        } else if (kw(i, "JOIN")) {
            level.joiner = kJoin;
            for (size_t back = 1; back <= 2 && back <= i; back++)
                if (kw(i - back, "RIGHT") || kw(i - back, "FULL"))
                    return JoinRefusal{2008, "RIGHT and FULL OUTER JOINs are not currently supported", ""};
        } else if (kw(i, "ON") || kw(i, "USING")) {
            if (level.joiner != kJoin && compatibilityVersion >= 300000) {
                const std::string clause = kw(i, "ON") ? "ON" : "USING";
                return JoinRefusal{2515, "a JOIN clause is required before " + clause, clause};
            }
        } else if (kw(i, "WHERE") || kw(i, "GROUP") || kw(i, "ORDER") || kw(i, "LIMIT") || kw(i, "HAVING") ||
                   kw(i, "UNION") || kw(i, "EXCEPT") || kw(i, "INTERSECT") || kw(i, "WINDOW") ||
                   kw(i, "SET") || kw(i, "RETURNING")) {
            level.inFrom = false;
        }
    }
    return std::nullopt;
}

std::u16string rewriteIntegerPrimaryKey(std::u16string_view sql) {
    std::vector<Token> all = tokenize(sql);
    std::vector<Token> toks;
    for (const Token& t : all) {
        if (t.kind != TokenKind::Space) toks.push_back(t);
    }
    size_t i = 0;
    auto kw = [&](std::string_view k) { return i < toks.size() && isKeyword(sql, toks[i], k); };
    if (!kw("CREATE")) return std::u16string(sql);
    i++;
    if (kw("TEMP") || kw("TEMPORARY")) i++;
    if (!kw("TABLE")) return std::u16string(sql);
    i++;
    if (kw("IF")) i += 3; // IF NOT EXISTS
    i++;                  // the name
    if (i + 1 < toks.size() && isPunct(sql, toks[i], '.')) i += 2;
    if (i >= toks.size() || !isPunct(sql, toks[i], '(')) return std::u16string(sql);
    i++;

    std::vector<ColumnDef> columns;
    std::vector<std::u16string> tableKey; // columns of a table PRIMARY KEY
    bool tableKeyDesc = false;
    int keyClauses = 0;
    // One definition per pass: a column or a table constraint, to its comma.
    while (i < toks.size() && !isPunct(sql, toks[i], ')')) {
        bool tableConstraint =
            kw("CONSTRAINT") || kw("PRIMARY") || kw("UNIQUE") || kw("CHECK") || kw("FOREIGN");
        ColumnDef col;
        if (!tableConstraint) {
            col.name = nameOf(sql, toks[i]);
            i++;
            size_t typeStart = i;
            int typeWords = 0;
            while (i < toks.size() &&
                   (toks[i].kind == TokenKind::Word || toks[i].kind == TokenKind::Quoted) &&
                   !startsConstraint(sql, toks[i])) {
                typeWords++;
                i++;
            }
            if (typeWords == 1 && !(i < toks.size() && isPunct(sql, toks[i], '(')) &&
                (isKeyword(sql, toks[typeStart], "INT") || isKeyword(sql, toks[typeStart], "UINT"))) {
                col.typeToken = typeStart;
            }
        }
        int depth = 0;
        bool inTableKey = false;
        while (i < toks.size()) {
            const Token& t = toks[i];
            if (depth == 0 && (isPunct(sql, t, ',') || isPunct(sql, t, ')'))) break;
            if (isPunct(sql, t, '(')) depth++;
            if (isPunct(sql, t, ')')) {
                depth--;
                inTableKey = false;
            }
            if (depth == 0 && isKeyword(sql, t, "PRIMARY")) {
                keyClauses++;
                bool desc = i + 2 < toks.size() && isKeyword(sql, toks[i + 2], "DESC");
                if (tableConstraint) {
                    inTableKey = true;
                } else {
                    col.inlineKey = true;
                    col.inlineKeyDesc = desc;
                }
            } else if (inTableKey && depth == 1 &&
                       (t.kind == TokenKind::Word || t.kind == TokenKind::Quoted)) {
                if (isKeyword(sql, t, "DESC")) {
                    tableKeyDesc = true;
                } else if (!isKeyword(sql, t, "ASC") && !isKeyword(sql, t, "COLLATE") &&
                           !(i > 0 && isKeyword(sql, toks[i - 1], "COLLATE"))) {
                    tableKey.push_back(nameOf(sql, t));
                }
            }
            i++;
        }
        if (!tableConstraint) columns.push_back(col);
        if (i < toks.size() && isPunct(sql, toks[i], ',')) i++;
    }
    if (i >= toks.size() || keyClauses != 1) return std::u16string(sql);

    std::optional<size_t> rewrite;
    for (const ColumnDef& col : columns) {
        if (!col.typeToken) continue;
        if (col.inlineKey && !col.inlineKeyDesc) rewrite = col.typeToken;
        if (!col.inlineKey && tableKey.size() == 1 && !tableKeyDesc && tableKey[0] == col.name)
            rewrite = col.typeToken;
    }
    if (!rewrite) return std::u16string(sql);
    const Token& t = toks[*rewrite];
    std::u16string out(sql.substr(0, t.begin));
    out += u"INTEGER";
    out += sql.substr(t.end);
    return out;
}

std::string quotedSqlIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace player::sql
