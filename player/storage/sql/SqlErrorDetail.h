// The error detail of a failed engine call: its result codes, its message
// and the detail number and arguments the SQL API reports with it, all taken
// from that one call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace player::sql {

enum class SqlApiDetail {
#define SQL_API_DETAIL(name, number, message) name = number,
#include "player/storage/sql/SqlApiDetails.def"
#undef SQL_API_DETAIL
};

struct SqlErrorDetail {
    int resultCode = 0;   // primary engine result code
    int extendedCode = 0; // extended engine result code
    int detailId = -1;    // -1 when the engine message has no detail number
    std::string message;
    std::vector<std::string> arguments;
};

// The script error number of an engine result code, -1 for codes without one.
int sqlErrorIdForResultCode(int resultCode);

// The message of a detail number the SQL API sets itself; empty for others.
std::string_view sqlApiDetailMessage(int detailId);

// The detail number and arguments of an engine message, by the table of the
// engine's own wordings; detail -1 and no arguments when none matches.
SqlErrorDetail detailFromEngineMessage(int resultCode, int extendedCode, std::string_view message);

} // namespace player::sql
