// One engine connection as the SQL API uses it: opened with the player's
// settings, with the statement path that refuses the restricted statements
// and rewrites INT and UINT primary keys, the unrestricted paths the
// connection's own requests use, and the error detail of the last failed
// call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "player/storage/sql/SqlCodecVfs.h"
#include "player/storage/sql/SqlErrorDetail.h"
#include "player/storage/sql/SqlTypeCode.h"

struct sqlite3;
struct sqlite3_stmt;

namespace player::sql {

// Applies the engine's process-wide settings (URI file names off) before
// its first use; every entry point below calls it, later calls do nothing.
void sqlEngineStartup();

class SqlEngineConnection {
public:
    // The compatibility version of a database the API makes.
    static constexpr int kNewDatabaseVersion = 300900;

    SqlEngineConnection() = default;
    ~SqlEngineConnection();
    SqlEngineConnection(const SqlEngineConnection&) = delete;
    SqlEngineConnection& operator=(const SqlEngineConnection&) = delete;

    // Opens a file (or ":memory:") with the engine's open flags through the
    // codec layer; returns the engine result. With a key the file's pages
    // are encrypted (a new file is made with room for the codec) and the
    // open reads the schema, so a wrong key fails it. A failed open leaves
    // the connection closed with its error detail set.
    int open(const std::string& path, int flags, const uint8_t* key = nullptr, size_t keyLength = 0);
    void close();
    sqlite3* handle() const { return db_; }

    // Stores the compatibility version; below 200000 a double-quoted
    // identifier that names nothing counts as a string in a schema statement.
    void setCompatibilityVersion(int version);
    int compatibilityVersion() const { return compatibilityVersion_; }

    // The statement path: the first statement of the text, prepared with the
    // restricted statements refused. Returns the engine result; *tail gets the
    // index in the text where the next statement starts.
    int prepareStatement(std::u16string_view sql, sqlite3_stmt** statement, size_t* tail = nullptr);
    // The first action the authorizer saw in the last prepareStatement (the
    // statement's kind: 9 delete, 18 insert, 21 select, 23 update), or -1.
    int lastPreparedAction() const { return firstAction_; }
    // The connection's own path: nothing refused, nothing rewritten.
    int prepareUnrestricted(std::string_view sql, sqlite3_stmt** statement);
    int exec(const std::string& sql);
    // Runs exactly one statement whose only action is the given authorizer
    // action (SQLITE_TRANSACTION or SQLITE_SAVEPOINT): a text with a second
    // statement, or one that does anything else, is refused (SQLITE_ERROR
    // or SQLITE_AUTH) before it runs.
    int execOneControlStatement(const std::string& sql, int allowedAction);
    // Attaches the file at path (":memory:" included) as the database name,
    // both given as bound values. With a key the file's pages are encrypted
    // under it (a new file is made with room for the codec) and the attached
    // schema is read, so a wrong key fails the attach and leaves nothing
    // attached.
    int attach(const std::string& path, const std::string& name, const uint8_t* key = nullptr,
               size_t keyLength = 0);
    // Steps a statement of this connection, recording the detail of a failure.
    int step(sqlite3_stmt* statement);

    // Rewrites every page of the main database under a new key (none writes
    // them plain) in one exclusive transaction, journaling them under the old
    // key, so an interruption leaves the file readable with the old key.
    // Returns the engine result, or kNoRoomForCodec when the pages have no
    // room for the codec.
    static constexpr int kNoRoomForCodec = 102;
    int rekey(const uint8_t* key, size_t keyLength);

    // True while any attached database is in a read or write transaction.
    bool anyDatabaseInTransaction() const;

    // The error detail of the last failed call, or none after a success.
    const std::optional<SqlErrorDetail>& lastError() const { return lastError_; }

private:
    static int authorizeControl(void* allowed, int action, const char*, const char*, const char*,
                                const char*);
    static int authorize(void* self, int action, const char* arg1, const char* arg2, const char* dbName,
                         const char* trigger);
    int recordFailure(int result);
    int refuse(int detailId, const std::string& message);

    sqlite3* db_ = nullptr;
    std::shared_ptr<SqlKeySlot> keySlot_;
    int compatibilityVersion_ = kNewDatabaseVersion;
    int firstAction_ = -1;
    std::optional<SqlErrorDetail> lastError_;
    // Set by the authorizer when it refuses a statement of the statement path.
    std::optional<SqlErrorDetail> refusal_;
};

// The declared-type code of the table column that a result column comes
// from; 'b' for an expression, a view's column or a column not found.
SqlTypeCode columnTypeCode(sqlite3_stmt* statement, int column);

} // namespace player::sql
