// A temporary folder per test and the sqlite3 shell as the outside reader of
// the files the engine layer writes.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "player/storage/sql/SqlEngineConnection.h"

namespace player::sql::testing {

class SqlFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-sql-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string path(const std::string& name) const {
        return (std::filesystem::path(folder) / name).string();
    }

    void openFile(SqlEngineConnection& conn, const std::string& name) {
        ASSERT_EQ(conn.open(path(name), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
    }

    // Runs the sqlite3 shell over a file and returns what it prints.
    static std::string shell(const std::string& file, const std::string& sql) {
        std::string cmd = "sqlite3 -batch '" + file + "' \"" + sql + "\" 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        EXPECT_NE(p, nullptr);
        if (!p) return {};
        std::string out;
        std::array<char, 512> buf{};
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        EXPECT_EQ(pclose(p), 0) << "sqlite3 failed (scripts/install-deps installs it): " << out;
        return out;
    }

    std::string folder;
};

// Steps a prepared statement to its end and returns its first column of its
// first row as text ("" when there is none).
inline std::string firstText(SqlEngineConnection& conn, sqlite3_stmt* stmt) {
    std::string out;
    int rc = conn.step(stmt);
    if (rc == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
        out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return out;
}

inline std::string query(SqlEngineConnection& conn, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(conn.prepareUnrestricted(sql, &stmt), SQLITE_OK) << sql;
    return stmt ? firstText(conn, stmt) : std::string();
}

} // namespace player::sql::testing
