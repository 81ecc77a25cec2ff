// Mutated database files, plain and keyed, opened and queried through the
// codec layer: every outcome is a result code, never a crash. The first
// byte picks the key (even: none); the rest is the file.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "player/storage/sql/SqlEngineConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint8_t key[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                    0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f};
    static const std::string file =
        (std::filesystem::temp_directory_path() / ("nimbra-fuzz-sql-" + std::to_string(getpid()) + ".db"))
            .string();
    bool keyed = data[0] & 1;
    std::filesystem::remove(file + "-journal");
    FILE* out = fopen(file.c_str(), "wb");
    if (!out) return 0;
    fwrite(data + 1, 1, size - 1, out);
    fclose(out);
    {
        player::sql::SqlEngineConnection conn;
        if (conn.open(file, SQLITE_OPEN_READWRITE, keyed ? key : nullptr, keyed ? 16 : 0) == SQLITE_OK) {
            sqlite3_limit(conn.handle(), SQLITE_LIMIT_LENGTH, 1 << 20);
            conn.exec("PRAGMA quick_check");
            conn.exec("SELECT * FROM sqlite_master");
            sqlite3_stmt* tables = nullptr;
            if (conn.prepareUnrestricted("SELECT name FROM sqlite_master WHERE type = 'table' LIMIT 4",
                                         &tables) == SQLITE_OK) {
                while (sqlite3_step(tables) == SQLITE_ROW) {
                    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
                    if (!name) continue;
                    char* sql = sqlite3_mprintf("SELECT * FROM \"%w\" LIMIT 50", name);
                    conn.exec(sql);
                    sqlite3_free(sql);
                }
                sqlite3_finalize(tables);
            }
            conn.exec("INSERT INTO t(v) VALUES ('fuzz')");
        }
    }
    std::filesystem::remove(file);
    std::filesystem::remove(file + "-journal");
    return 0;
}
