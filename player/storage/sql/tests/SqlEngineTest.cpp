// The engine layer over the system library: declared-type codes, the
// statement path's restricted statements and primary-key rewrite, dates as
// Julian days, the compatibility settings and the start-up settings, with
// the library's own date functions and the sqlite3 shell as references.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/storage/sql/SqlDates.h"
#include "player/storage/sql/SqlEngineConnection.h"
#include "player/storage/sql/SqlStatementText.h"
#include "player/storage/sql/SqlTypeCode.h"
#include "player/storage/sql/tests/SqlTestSupport.h"

namespace player::sql {
namespace {

using testing::SqlFolderTest;

std::u16string u16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Prepares through the statement path and steps once; returns the step or
// prepare result.
int runStatement(SqlEngineConnection& conn, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = conn.prepareStatement(u16(sql), &stmt);
    if (rc != SQLITE_OK) return rc;
    rc = conn.step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

TEST(SqlTypeCodeTest, DeclaredTypeNames) {
    struct Case {
        const char* type;
        char code;
    };
    const Case cases[] = {
        {"INTEGER", 'd'},     {"INT", 'd'},      {"UINT", 'd'},        {"POINT", 'd'},
        {"VARCHAR(20)", 'a'}, {"TEXT", 'a'},     {"STRING", 'a'},      {"REAL", 'e'},
        {"DOUBLE", 'e'},      {"NUMERIC", 'c'},  {"Number", 'c'},      {"", 'c'},
        {"DATE", 'f'},        {"DATETIME", 'f'}, {"BOOLEAN", 'g'},     {"XML", 'A'},
        {"XMLLIST", 'B'},     {"OBJECT", 'h'},   {"BYTEARRAY", 'i'},   {"BLOB", 'b'},
        {"NONE", 'b'},        {"TEXTBLOB", 'a'}, {"double blob", 'b'}, {"date blob", 'f'},
        {"float point", 'd'}, {"nvarchar", 'a'}, {"Boolean Int", 'd'}, {"clob real", 'a'},
    };
    for (const Case& c : cases) EXPECT_EQ(typeCodeForDeclaredType(c.type), c.code) << c.type;
}

TEST_F(SqlFolderTest, ColumnTypeCodeFollowsTheResultColumnsOrigin) {
    SqlEngineConnection conn;
    openFile(conn, "codes.db");
    ASSERT_EQ(conn.exec("CREATE TABLE t(a DATE, b XMLLIST, c OBJECT, d, e BOOLEAN);"
                        "CREATE VIEW v AS SELECT a, a + 1 AS plus FROM t;"),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(conn.prepareStatement(u"SELECT E, c, a, b, d, a || 'x', 7, (SELECT e FROM t) FROM t", &stmt),
              SQLITE_OK);
    const char expected[] = {'g', 'h', 'f', 'B', 'c', 'b', 'b', 'g'};
    for (int i = 0; i < 8; i++) EXPECT_EQ(columnTypeCode(stmt, i), expected[i]) << "column " << i;
    sqlite3_finalize(stmt);
    // A view's expression has no origin; its plain column names the table's.
    ASSERT_EQ(conn.prepareStatement(u"SELECT plus, a FROM v", &stmt), SQLITE_OK);
    EXPECT_EQ(columnTypeCode(stmt, 0), 'b');
    EXPECT_EQ(columnTypeCode(stmt, 1), 'f');
    sqlite3_finalize(stmt);
}

TEST(SqlStatementTextTest, IntegerPrimaryKeyRewrite) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"create table t(id uint primary key, v)", u"create table t(id INTEGER primary key, v)"},
        {u"CREATE TEMP TABLE IF NOT EXISTS main.t(\"id\" Int NOT NULL PRIMARY KEY ASC)",
         u"CREATE TEMP TABLE IF NOT EXISTS main.t(\"id\" INTEGER NOT NULL PRIMARY KEY ASC)"},
        {u"create table t(v text, id UINT, primary key (ID)); select 1",
         u"create table t(v text, id INTEGER, primary key (ID)); select 1"},
        {u"create table t(id uint primary key autoincrement)",
         u"create table t(id INTEGER primary key autoincrement)"},
        // Left alone: descending, composite, not INT or UINT, no key, not a table.
        {u"create table t(id uint primary key desc)", u"create table t(id uint primary key desc)"},
        {u"create table t(a int, b int, primary key(a, b))",
         u"create table t(a int, b int, primary key(a, b))"},
        {u"create table t(a int, primary key(a desc))", u"create table t(a int, primary key(a desc))"},
        {u"create table t(a unsigned int primary key)", u"create table t(a unsigned int primary key)"},
        {u"create table t(a int(4) primary key)", u"create table t(a int(4) primary key)"},
        {u"create table t(a int default 'primary key', b)",
         u"create table t(a int default 'primary key', b)"},
        {u"create table t(a int check (a in (1, 2)), b int primary key)",
         u"create table t(a int check (a in (1, 2)), b INTEGER primary key)"},
        {u"create view t as select 1", u"create view t as select 1"},
        {u"create table t(a int primary key", u"create table t(a int primary key"},
    };
    for (const Case& c : cases) EXPECT_EQ(rewriteIntegerPrimaryKey(c.in), c.out);
    EXPECT_EQ(firstKeyword(u"  /* x */ -- y\n vacuum;"), u"VACUUM");
    EXPECT_EQ(firstKeyword(u"(select 1)"), u"");
}

TEST_F(SqlFolderTest, UintPrimaryKeyIsTheRowId) {
    SqlEngineConnection conn;
    openFile(conn, "rowid.db");
    ASSERT_EQ(runStatement(conn, "CREATE TABLE t(id uint primary key, v TEXT)"), SQLITE_OK);
    ASSERT_EQ(runStatement(conn, "CREATE TABLE a(id UINT PRIMARY KEY AUTOINCREMENT, v)"), SQLITE_OK);
    ASSERT_EQ(runStatement(conn, "INSERT INTO t(v) VALUES ('x')"), SQLITE_OK);
    ASSERT_EQ(runStatement(conn, "INSERT INTO t(id, v) VALUES (40, 'y')"), SQLITE_OK);
    ASSERT_EQ(runStatement(conn, "INSERT INTO t(v) VALUES ('z')"), SQLITE_OK);
    EXPECT_EQ(sqlite3_last_insert_rowid(conn.handle()), 41);
    conn.close();
    // The shell reads the values back as the row ids.
    EXPECT_EQ(shell(path("rowid.db"), "SELECT group_concat(id || '=' || rowid, ',') FROM t"),
              "1=1,40=40,41=41\n");
    ASSERT_EQ(conn.open(path("rowid.db"), SQLITE_OPEN_READWRITE), SQLITE_OK);
    // AUTOINCREMENT on any other key is refused with its detail.
    EXPECT_EQ(runStatement(conn, "CREATE TABLE b(id TEXT PRIMARY KEY AUTOINCREMENT)"), SQLITE_ERROR);
    ASSERT_TRUE(conn.lastError());
    EXPECT_EQ(conn.lastError()->detailId, 2066);
    // The unrestricted path leaves the type alone: INT there is no alias.
    ASSERT_EQ(conn.exec("CREATE TABLE c(id INT PRIMARY KEY, v); INSERT INTO c(v) VALUES (1)"), SQLITE_OK);
    EXPECT_EQ(testing::query(conn, "SELECT quote(id) FROM c"), "NULL");
}

TEST_F(SqlFolderTest, RestrictedStatementsOnTheStatementPathOnly) {
    SqlEngineConnection conn;
    openFile(conn, "restricted.db");
    ASSERT_EQ(conn.exec("CREATE TABLE t(x)"), SQLITE_OK);
    struct Case {
        const char* sql;
        int detail;
        const char* message;
    };
    const Case cases[] = {
        {"PRAGMA user_version = 3", 2005, "PRAGMA is not allowed in SQL."},
        {"  vacuum", 2037, "VACUUM is not allowed from SQL."},
        {"CREATE VIRTUAL TABLE f USING fts5(body)", 2038, "CREATE VIRTUAL TABLE is not allowed in SQL."},
        {"ANALYZE", 2051, "ANALYZE is not allowed in SQL."},
        {"ATTACH ':memory:' AS other", 2053, "ATTACH is not allowed from SQL."},
        {"BEGIN EXCLUSIVE", 2083, "BEGIN is not allowed in SQL."},
        {"END", 2084, "COMMIT is not allowed in SQL."},
        {"ROLLBACK", 2085, "ROLLBACK is not allowed in SQL."},
        {"SAVEPOINT s", 2506, "SAVEPOINT is not allowed in SQL."},
        {"RELEASE s", 2506, "RELEASE is not allowed in SQL."},
    };
    for (const Case& c : cases) {
        sqlite3_stmt* stmt = reinterpret_cast<sqlite3_stmt*>(1);
        EXPECT_EQ(conn.prepareStatement(u16(c.sql), &stmt), SQLITE_ERROR) << c.sql;
        EXPECT_EQ(stmt, nullptr);
        ASSERT_TRUE(conn.lastError()) << c.sql;
        EXPECT_EQ(conn.lastError()->detailId, c.detail) << c.sql;
        EXPECT_EQ(conn.lastError()->message, c.message) << c.sql;
        EXPECT_EQ(sqlErrorIdForResultCode(conn.lastError()->resultCode), 3115);
    }
    // The connection's own requests run the same texts.
    for (const char* sql : {"PRAGMA user_version = 3", "BEGIN EXCLUSIVE", "SAVEPOINT s", "RELEASE s",
                            "COMMIT", "VACUUM", "ANALYZE", "ATTACH ':memory:' AS other",
                            "CREATE VIRTUAL TABLE f USING fts5(body)", "BEGIN", "ROLLBACK"}) {
        EXPECT_EQ(conn.exec(sql), SQLITE_OK) << sql << ": " << sqlite3_errmsg(conn.handle());
    }
    EXPECT_EQ(testing::query(conn, "PRAGMA user_version"), "3");
    // The authorizer is gone after the statement path: ordinary statements work.
    EXPECT_EQ(runStatement(conn, "INSERT INTO t VALUES (1)"), SQLITE_OK);
    EXPECT_FALSE(conn.lastError());
}

TEST_F(SqlFolderTest, DatesMatchTheEnginesDateFunctions) {
    SqlEngineConnection conn;
    ASSERT_EQ(conn.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
    const SqlDateComponents dates[] = {
        {2024, 3, 5, 12, 34, 56, 5},   {2000, 1, 1, 0, 0, 0, 0},    {1999, 12, 31, 23, 59, 59, 999},
        {1970, 1, 1, 0, 0, 0, 1},      {2038, 2, 28, 8, 0, 0, 500}, {1600, 2, 29, 1, 2, 3, 4},
        {9999, 12, 31, 23, 59, 59, 5},
    };
    for (const SqlDateComponents& d : dates) {
        char text[64];
        snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day, d.hour,
                 d.minute, d.second, d.millisecond);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(
            conn.prepareStatement(u"SELECT ?1 = julianday(?2), strftime('%Y-%m-%d %H:%M:%f', ?1), ?1", &stmt),
            SQLITE_OK);
        ASSERT_EQ(bindDate(stmt, 1, d), SQLITE_OK);
        sqlite3_bind_text(stmt, 2, text, -1, SQLITE_TRANSIENT);
        ASSERT_EQ(conn.step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << text;
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), text);
        SqlDateComponents back = julianDayToComponents(sqlite3_column_double(stmt, 2));
        sqlite3_finalize(stmt);
        EXPECT_EQ(back.year, d.year) << text;
        EXPECT_EQ(back.month, d.month) << text;
        EXPECT_EQ(back.day, d.day) << text;
        EXPECT_EQ(back.hour, d.hour) << text;
        EXPECT_EQ(back.minute, d.minute) << text;
        EXPECT_EQ(back.second, d.second) << text;
        EXPECT_EQ(back.millisecond, d.millisecond) << text;
    }
}

TEST_F(SqlFolderTest, DoubleQuotedStringsInSchemaStatementsByVersion) {
    SqlEngineConnection conn;
    ASSERT_EQ(conn.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
    EXPECT_EQ(conn.compatibilityVersion(), SqlEngineConnection::kNewDatabaseVersion);
    EXPECT_EQ(runStatement(conn, "CREATE TABLE n(a CHECK (a <> \"abc\"))"), SQLITE_ERROR);
    EXPECT_EQ(conn.lastError()->detailId, 2036);
    // Statements keep reading an unknown double-quoted name as a string.
    ASSERT_EQ(conn.exec("CREATE TABLE t(a)"), SQLITE_OK);
    EXPECT_EQ(runStatement(conn, "INSERT INTO t VALUES (\"abc\")"), SQLITE_OK);
    conn.setCompatibilityVersion(100000);
    EXPECT_EQ(runStatement(conn, "CREATE TABLE o(a CHECK (a <> \"abc\"))"), SQLITE_OK);
    EXPECT_EQ(runStatement(conn, "INSERT INTO o VALUES ('abc')"), SQLITE_CONSTRAINT);
    EXPECT_EQ(runStatement(conn, "INSERT INTO o VALUES ('abd')"), SQLITE_OK);
}

TEST_F(SqlFolderTest, JoinsTheEngineRefusesOnTheStatementPath) {
    SqlEngineConnection conn;
    ASSERT_EQ(conn.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
    ASSERT_EQ(conn.exec("CREATE TABLE a(x, y); CREATE TABLE b(x, z); INSERT INTO a VALUES (1, 2);"
                        "INSERT INTO b VALUES (1, 3)"),
              SQLITE_OK);
    struct Case {
        const char* sql;
        int detail; // 0: prepared
        const char* argument;
    };
    const Case cases[] = {
        {"SELECT * FROM a, b ON a.x = b.x", 2515, "ON"},
        {"SELECT * FROM a, b USING (x)", 2515, "USING"},
        {"SELECT * FROM a ON a.x = 1", 2515, "ON"},
        {"SELECT * FROM (SELECT * FROM a), b ON 1", 2515, "ON"},
        {"SELECT (SELECT count(*) FROM a, b ON a.x = b.x) FROM a", 2515, "ON"},
        {"SELECT * FROM a JOIN b ON a.x = b.x, b AS c ON c.x = a.x", 2515, "ON"},
        {"SELECT * FROM a RIGHT JOIN b ON a.x = b.x", 2008, nullptr},
        {"SELECT * FROM a right outer join b USING (x)", 2008, nullptr},
        {"SELECT * FROM a NATURAL FULL JOIN b", 2008, nullptr},
        {"SELECT * FROM a FULL OUTER JOIN b ON 1", 2008, nullptr},
        // What the engine always took.
        {"SELECT * FROM a JOIN b ON a.x = b.x", 0, nullptr},
        {"SELECT * FROM a LEFT OUTER JOIN b USING (x) WHERE a.y = 2", 0, nullptr},
        {"SELECT * FROM a INNER JOIN (b) ON a.x = b.x", 0, nullptr},
        {"SELECT * FROM a, (SELECT * FROM a JOIN b ON a.x = b.x) AS j", 0, nullptr},
        {"SELECT 'a, b ON 1', \"right\" FROM (SELECT 1 AS \"right\")", 0, nullptr},
        {"CREATE INDEX i ON a(x)", 0, nullptr},
        {"CREATE TRIGGER t AFTER DELETE ON a BEGIN DELETE FROM b; END", 0, nullptr},
        {"SELECT * FROM a WHERE x IN (SELECT x FROM b) ORDER BY y", 0, nullptr},
    };
    for (const Case& c : cases) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = conn.prepareStatement(u16(c.sql), &stmt);
        sqlite3_finalize(stmt);
        if (!c.detail) {
            EXPECT_EQ(rc, SQLITE_OK) << c.sql << ": " << (conn.lastError() ? conn.lastError()->message : "");
            continue;
        }
        EXPECT_EQ(rc, SQLITE_ERROR) << c.sql;
        ASSERT_TRUE(conn.lastError()) << c.sql;
        EXPECT_EQ(conn.lastError()->detailId, c.detail) << c.sql;
        EXPECT_EQ(conn.lastError()->arguments,
                  c.argument ? std::vector<std::string>{c.argument} : std::vector<std::string>{})
            << c.sql;
    }
    // An old database's statements may name a table before ON; RIGHT joins
    // stay refused at every version, and the connection's own requests are
    // not restricted.
    conn.setCompatibilityVersion(0);
    EXPECT_EQ(runStatement(conn, "SELECT * FROM a, b ON a.x = b.x"), SQLITE_OK);
    EXPECT_EQ(runStatement(conn, "SELECT * FROM a RIGHT JOIN b ON a.x = b.x"), SQLITE_ERROR);
    EXPECT_EQ(conn.lastError()->detailId, 2008);
    conn.setCompatibilityVersion(SqlEngineConnection::kNewDatabaseVersion);
    EXPECT_EQ(conn.exec("SELECT * FROM a, b ON a.x = b.x"), SQLITE_OK);
}

TEST_F(SqlFolderTest, TransactionStateAndUriNames) {
    SqlEngineConnection conn;
    // A "file:" name is a plain path: its options do nothing.
    std::filesystem::current_path(folder);
    ASSERT_EQ(
        conn.open("file:plain.db?mode=ro", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI),
        SQLITE_OK);
    ASSERT_EQ(conn.exec("CREATE TABLE t(x)"), SQLITE_OK);
    EXPECT_TRUE(std::filesystem::exists(path("file:plain.db?mode=ro")));
    EXPECT_FALSE(conn.anyDatabaseInTransaction());
    ASSERT_EQ(conn.exec("ATTACH 'other.db' AS o; CREATE TABLE o.u(y); BEGIN"), SQLITE_OK);
    EXPECT_FALSE(conn.anyDatabaseInTransaction());
    // A read inside the transaction holds the attached database's read lock.
    ASSERT_EQ(conn.exec("SELECT * FROM o.u"), SQLITE_OK);
    EXPECT_TRUE(conn.anyDatabaseInTransaction());
    ASSERT_EQ(conn.exec("ROLLBACK; BEGIN"), SQLITE_OK);
    ASSERT_EQ(conn.exec("INSERT INTO o.u VALUES (1)"), SQLITE_OK);
    EXPECT_TRUE(conn.anyDatabaseInTransaction());
    ASSERT_EQ(conn.exec("COMMIT"), SQLITE_OK);
    EXPECT_FALSE(conn.anyDatabaseInTransaction());
    std::filesystem::current_path("/");
}

// The transaction and savepoint texts run as exactly one statement doing
// only the expected action: a second statement or another action is refused
// before anything runs.
TEST_F(SqlFolderTest, OneControlStatementOnly) {
    SqlEngineConnection conn;
    openFile(conn, "control.db");
    struct Case {
        const char* sql;
        int action;
        bool runs;
    };
    const Case cases[] = {
        {"begin immediate;", SQLITE_TRANSACTION, true},
        {"savepoint \"x\"\"; ATTACH 'evil.db' AS e; --\";", SQLITE_SAVEPOINT, true},
        {"release savepoint \"x\"\"; ATTACH 'evil.db' AS e; --\";", SQLITE_SAVEPOINT, true},
        {"commit;", SQLITE_TRANSACTION, true},
        {"savepoint \"x\"; ATTACH 'evil.db' AS e; --\";", SQLITE_SAVEPOINT, false},
        {"begin; CREATE TABLE t(a);", SQLITE_TRANSACTION, false},
        {"CREATE TABLE t(a);", SQLITE_SAVEPOINT, false},
        {"ATTACH 'evil.db' AS e", SQLITE_TRANSACTION, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const int rc = conn.execOneControlStatement(c.sql, c.action);
        EXPECT_EQ(rc == SQLITE_OK, c.runs);
        if (!c.runs) {
            ASSERT_TRUE(conn.lastError().has_value());
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path("evil.db")));
    EXPECT_EQ(shell(path("control.db"), "SELECT count(*) FROM sqlite_master;"), "0\n");
}

// An attach binds the path and the name; with a key the attached file is
// written encrypted, and a wrong key leaves nothing attached.
TEST_F(SqlFolderTest, AttachBindsPathAndNameAndTakesAKey) {
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t wrong[16] = {9};
    {
        SqlEngineConnection conn;
        openFile(conn, "main.db");
        ASSERT_EQ(conn.attach(path("o'dd.db"), "we\"ird'", key, sizeof key), SQLITE_OK);
        ASSERT_EQ(
            conn.exec("CREATE TABLE \"we\"\"ird'\".t(a); INSERT INTO \"we\"\"ird'\".t VALUES ('secret-row')"),
            SQLITE_OK);
    }
    {
        std::ifstream in(path("o'dd.db"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_GT(bytes.size(), 0u);
        EXPECT_EQ(bytes.find("secret-row"), std::string::npos);
        EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
    }
    SqlEngineConnection conn;
    openFile(conn, "main.db");
    EXPECT_NE(conn.attach(path("o'dd.db"), "k", wrong, sizeof wrong), SQLITE_OK);
    EXPECT_NE(conn.exec("SELECT * FROM k.t"), SQLITE_OK);
    ASSERT_EQ(conn.attach(path("o'dd.db"), "k", key, sizeof key), SQLITE_OK);
    EXPECT_EQ(conn.exec("SELECT * FROM k.t"), SQLITE_OK);
}

} // namespace
} // namespace player::sql
