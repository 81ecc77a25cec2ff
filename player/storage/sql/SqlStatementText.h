// Reading SQL text before the engine prepares it: the first keyword of a
// statement, and the CREATE TABLE rewrite that makes an INT or UINT
// single-column primary key the table's row-id alias; and the quoting of a
// name written into SQL text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace player::sql {

// The first keyword of the statement, upper-cased ASCII, past white space
// and comments; empty when the text starts with anything else.
std::u16string firstKeyword(std::u16string_view sql);

// The first statement of the text with the declared type of an INT or UINT
// single-column, non-descending primary key changed to INTEGER, followed by
// the rest of the text unchanged; the text itself when it is not a CREATE
// TABLE with such a key.
std::u16string rewriteIntegerPrimaryKey(std::u16string_view sql);

// A join the engine refuses in the first statement of the text: its
// detail number, message and message argument.
struct JoinRefusal {
    int detail;
    std::string message;
    std::string argument;
};
// RIGHT and FULL OUTER joins (2008); and ON or USING after a table that no
// JOIN comes before (2515), from compatibility version 300000 on.
std::optional<JoinRefusal> joinRefusal(std::u16string_view sql, int compatibilityVersion);

// A quoted identifier: the name between double quotes, each one in it doubled.
std::string quotedSqlIdentifier(std::string_view name);

} // namespace player::sql
