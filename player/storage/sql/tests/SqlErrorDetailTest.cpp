// Error numbers and details of failed engine calls: the result-code table,
// the engine's messages read back into detail numbers and arguments, and the
// rule that a detail always comes from the failing call itself.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "player/storage/sql/SqlEngineConnection.h"
#include "player/storage/sql/SqlErrorDetail.h"
#include "player/storage/sql/tests/SqlTestSupport.h"

namespace player::sql {
namespace {

using testing::SqlFolderTest;

TEST(SqlErrorDetailTest, ResultCodesAndApiDetails) {
    const std::pair<int, int> codes[] = {{1, 3115},  {2, 3116},   {5, 3119},  {8, 3122},  {10, 3128},
                                         {11, 3123}, {13, 3124},  {14, 3125}, {19, 3131}, {23, 3135},
                                         {26, 3138}, {102, 3143}, {9, -1},    {12, -1},   {0, -1},
                                         {27, -1},   {100, -1}};
    for (auto [code, error] : codes) EXPECT_EQ(sqlErrorIdForResultCode(code), error) << code;
    EXPECT_EQ(sqlApiDetailMessage(1001), "Connection closed.");
    EXPECT_EQ(sqlApiDetailMessage(1011),
              "An encryption key cannot be specified when the database is not encrypted.");
    EXPECT_EQ(sqlApiDetailMessage(1012), "");
}

struct DetailCase {
    const char* sql;
    int errorId;
    int detail;
    std::vector<std::string> arguments;
};

TEST_F(SqlFolderTest, EngineMessagesGiveTheirDetails) {
    SqlEngineConnection conn;
    openFile(conn, "details.db");
    ASSERT_EQ(conn.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, n NOT NULL, u UNIQUE, c CHECK (c > 0));"
                        "CREATE VIEW v AS SELECT * FROM t; INSERT INTO t VALUES (1, 1, 1, 1)"),
              SQLITE_OK);
    const DetailCase cases[] = {
        {"SELECT * FROM missing", 3115, 2013, {"missing"}},
        {"SELECT * FROM main.missing", 3115, 2013, {"main.missing"}},
        {"SELEKT 1", 3115, 2003, {"SELEKT"}},
        {"SELECT nope FROM t", 3115, 2036, {"nope"}},
        {"INSERT INTO t VALUES (1, 2, 2, 2)", 3131, 2410, {"t.id"}},
        {"INSERT INTO t VALUES (2, 2, 1, 2)", 3131, 2413, {"t.u"}},
        {"INSERT INTO t VALUES (3, NULL, 3, 3)", 3131, 2411, {"t.n"}},
        {"INSERT INTO t VALUES (4, 4, 4, -4)", 3131, 2206, {"c > 0"}},
        {"CREATE TABLE t(x)", 3115, 2061, {"t"}},
        {"INSERT INTO v VALUES (1, 2, 3, 4)", 3115, 2089, {"v"}},
        {"INSERT INTO t VALUES (1)", 3115, 2100, {"t", "4", "1"}},
        {"INSERT INTO t(zz) VALUES (1)", 3115, 2409, {"t", "zz"}},
        {"SELECT abs(1, 2)", 3115, 2095, {"abs"}},
        {"SELECT 1 UNION SELECT 1, 2", 3115, 2022, {"UNION"}},
        {"SELECT 1 FROM t ORDER BY 5", 3115, 2016, {"1st", "ORDER", "1"}},
        {"DROP VIEW t", 3115, 2072, {"t"}},
        {"SELECT \"", 3115, 2209, {"\""}},
    };
    for (const DetailCase& c : cases) {
        sqlite3_stmt* stmt = nullptr;
        std::u16string text(c.sql, c.sql + strlen(c.sql));
        int rc = conn.prepareStatement(text, &stmt);
        if (rc == SQLITE_OK) {
            rc = conn.step(stmt);
            sqlite3_finalize(stmt);
        }
        ASSERT_TRUE(conn.lastError()) << c.sql;
        const SqlErrorDetail& d = *conn.lastError();
        EXPECT_EQ(sqlErrorIdForResultCode(d.resultCode), c.errorId) << c.sql;
        EXPECT_EQ(d.detailId, c.detail) << c.sql << ": " << d.message;
        EXPECT_EQ(d.arguments, c.arguments) << c.sql;
        EXPECT_EQ(d.message, sqlite3_errmsg(conn.handle())) << c.sql;
    }
}

TEST_F(SqlFolderTest, DetailComesFromTheFailingCall) {
    SqlEngineConnection conn;
    openFile(conn, "stale.db");
    EXPECT_NE(conn.exec("SELECT * FROM missing"), SQLITE_OK);
    ASSERT_TRUE(conn.lastError());
    EXPECT_EQ(conn.lastError()->detailId, 2013);
    // A success clears it; a failure without an engine detail carries none of
    // the earlier one's number.
    EXPECT_EQ(conn.exec("SELECT 1"), SQLITE_OK);
    EXPECT_FALSE(conn.lastError());
    EXPECT_NE(conn.exec("SELECT * FROM missing"), SQLITE_OK);
    EXPECT_NE(conn.exec("SELECT raise(ignore)"), SQLITE_OK);
    ASSERT_TRUE(conn.lastError());
    EXPECT_EQ(conn.lastError()->detailId, 2099);
    EXPECT_EQ(detailFromEngineMessage(10, 10, "disk I/O error").detailId, -1);
    // A name holding the pattern's own words is still one argument.
    SqlErrorDetail d = detailFromEngineMessage(1, 1, "no such table: no such table: x");
    EXPECT_EQ(d.detailId, 2013);
    EXPECT_EQ(d.arguments, std::vector<std::string>{"no such table: x"});
}

TEST_F(SqlFolderTest, OpenInAMissingFolderGivesUnableToOpen) {
    SqlEngineConnection conn;
    EXPECT_EQ(conn.open(path("missing/db.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_CANTOPEN);
    EXPECT_EQ(conn.handle(), nullptr);
    ASSERT_TRUE(conn.lastError());
    EXPECT_EQ(sqlErrorIdForResultCode(conn.lastError()->resultCode), 3125);
    openFile(conn, "main.db");
    EXPECT_NE(conn.exec("ATTACH '" + path("missing/other.db") + "' AS o"), SQLITE_OK);
    ASSERT_TRUE(conn.lastError());
    EXPECT_EQ(conn.lastError()->detailId, 2201);
    EXPECT_EQ(conn.lastError()->arguments, std::vector<std::string>{path("missing/other.db")});
}

} // namespace
} // namespace player::sql
