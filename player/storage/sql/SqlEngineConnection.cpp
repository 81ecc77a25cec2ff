#include "player/storage/sql/SqlEngineConnection.h"

#include <sqlite3.h>

#include <mutex>

#include "player/storage/sql/SqlStatementText.h"

namespace player::sql {
namespace {

// Below this version a double-quoted name that names nothing is a string
// even in a schema statement.
constexpr int kStringIdentifierVersion = 200000;

struct Refusal {
    int detailId;
    const char* message;
};

// The restricted statements the authorizer reports, by action.
std::optional<Refusal> refusalFor(int action, const char* arg1) {
    std::string_view op = arg1 ? arg1 : "";
    switch (action) {
    case SQLITE_PRAGMA:
        return Refusal{2005, "PRAGMA is not allowed in SQL."};
    case SQLITE_CREATE_VTABLE:
        return Refusal{2038, "CREATE VIRTUAL TABLE is not allowed in SQL."};
    case SQLITE_ANALYZE:
        return Refusal{2051, "ANALYZE is not allowed in SQL."};
    case SQLITE_ATTACH:
        return Refusal{2053, "ATTACH is not allowed from SQL."};
    case SQLITE_TRANSACTION:
        if (op == "BEGIN") return Refusal{2083, "BEGIN is not allowed in SQL."};
        if (op == "COMMIT") return Refusal{2084, "COMMIT is not allowed in SQL."};
        return Refusal{2085, "ROLLBACK is not allowed in SQL."};
    case SQLITE_SAVEPOINT:
        if (op == "BEGIN") return Refusal{2506, "SAVEPOINT is not allowed in SQL."};
        if (op == "RELEASE") return Refusal{2506, "RELEASE is not allowed in SQL."};
        return Refusal{2506, "ROLLBACK TO is not allowed in SQL."};
    default:
        return std::nullopt;
    }
}

} // namespace

void sqlEngineStartup() {
    static std::once_flag once;
    std::call_once(once, [] {
        // File names are paths only: a "file:" name never carries options.
        sqlite3_config(SQLITE_CONFIG_URI, 0);
        sqlite3_initialize();
    });
}

SqlEngineConnection::~SqlEngineConnection() {
    close();
}

int SqlEngineConnection::open(const std::string& path, int flags, const uint8_t* key, size_t keyLength) {
    sqlEngineStartup();
    close();
    lastError_.reset();
    sqlite3* db = nullptr;
    auto slot = std::make_shared<SqlKeySlot>();
    slot->write.set(key, keyLength);
    slot->read = slot->write;
    int rc = SqlCodecVfs::openWithSlot(slot, [&] {
        return sqlite3_open_v2(path.c_str(), &db, flags & ~SQLITE_OPEN_URI, SqlCodecVfs::name());
    });
    if (rc == SQLITE_OK && slot->write.hasKey()) {
        // Temporary tables and indexes stay in memory too.
        sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
        sqlite3_stmt* count = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &count, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(count);
            // A new file gets room for the codec before its first page.
            if (rc == SQLITE_ROW && sqlite3_column_int(count, 0) == 0) {
                int reserve = SqlPageCodec::kReservedBytes;
                sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
            }
            rc = sqlite3_finalize(count);
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        {
            std::lock_guard<std::mutex> guard(slot->lock);
            slot->write.clear();
            slot->read.clear();
        }
        if (db) {
            lastError_ = detailFromEngineMessage(rc & 0xff, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
            sqlite3_close(db);
        } else {
            lastError_ = detailFromEngineMessage(rc & 0xff, rc, sqlite3_errstr(rc));
        }
        return rc & 0xff;
    }
    db_ = db;
    keySlot_ = std::move(slot);
    setCompatibilityVersion(compatibilityVersion_);
    return SQLITE_OK;
}

void SqlEngineConnection::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (keySlot_) {
        // The key bytes are cleared as the connection ends; the slot (and
        // the mutex in it) may go with the last reference, so only once the
        // mutex is given back.
        {
            std::lock_guard<std::mutex> guard(keySlot_->lock);
            keySlot_->write.clear();
            keySlot_->read.clear();
        }
        keySlot_.reset();
    }
}

int SqlEngineConnection::rekey(const uint8_t* key, size_t keyLength) {
    lastError_.reset();
    if (!db_) return SQLITE_MISUSE;
    if (anyDatabaseInTransaction()) return SQLITE_BUSY;
    int reserve = -1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    sqlite3_stmt* size = nullptr;
    int pageSize = 0;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &size, nullptr) == SQLITE_OK &&
        sqlite3_step(size) == SQLITE_ROW) {
        pageSize = sqlite3_column_int(size, 0);
    }
    sqlite3_finalize(size);
    if (!SqlPageCodec::canEncrypt(pageSize, reserve)) return kNoRoomForCodec;
    if (sqlite3_db_readonly(db_, "main") == 1) return SQLITE_READONLY;
    {
        std::lock_guard<std::mutex> guard(keySlot_->lock);
        keySlot_->write.set(key, keyLength);
    }
    // VACUUM rewrites every page in one exclusive transaction: the pager
    // journals the old images (under the read key) and writes the new ones
    // under the write key.
    int rc = recordFailure(sqlite3_exec(db_, "VACUUM", nullptr, nullptr, nullptr));
    std::lock_guard<std::mutex> guard(keySlot_->lock);
    if (rc == SQLITE_OK) {
        keySlot_->read = keySlot_->write;
    } else {
        keySlot_->write = keySlot_->read;
    }
    return rc;
}

void SqlEngineConnection::setCompatibilityVersion(int version) {
    compatibilityVersion_ = version;
    if (!db_) return;
    int old = version < kStringIdentifierVersion ? 1 : 0;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, old, nullptr);
    // Statements keep taking a double-quoted string that names nothing, as
    // they always have.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
}

int SqlEngineConnection::authorize(void* self, int action, const char* arg1, const char* /*arg2*/,
                                   const char* /*dbName*/, const char* /*trigger*/) {
    auto* conn = static_cast<SqlEngineConnection*>(self);
    // Column reads and function calls come before the statement's own action.
    if (conn->firstAction_ < 0 && action != SQLITE_READ && action != SQLITE_FUNCTION)
        conn->firstAction_ = action;
    std::optional<Refusal> refusal = refusalFor(action, arg1);
    if (!refusal) return SQLITE_OK;
    if (!conn->refusal_) {
        SqlErrorDetail d;
        d.resultCode = SQLITE_ERROR;
        d.extendedCode = SQLITE_ERROR;
        d.detailId = refusal->detailId;
        d.message = refusal->message;
        if (refusal->detailId == 2506) {
            std::string_view m = refusal->message;
            d.arguments.emplace_back(m.substr(0, m.find(" is not")));
        }
        conn->refusal_ = std::move(d);
    }
    return SQLITE_DENY;
}

int SqlEngineConnection::refuse(int detailId, const std::string& message) {
    SqlErrorDetail d;
    d.resultCode = SQLITE_ERROR;
    d.extendedCode = SQLITE_ERROR;
    d.detailId = detailId;
    d.message = message;
    lastError_ = std::move(d);
    return SQLITE_ERROR;
}

int SqlEngineConnection::recordFailure(int result) {
    int primary = result & 0xff;
    if (primary == SQLITE_OK || primary == SQLITE_ROW || primary == SQLITE_DONE) {
        lastError_.reset();
        return result;
    }
    lastError_ = detailFromEngineMessage(primary, sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
    return result;
}

int SqlEngineConnection::prepareStatement(std::u16string_view sql, sqlite3_stmt** statement, size_t* tail) {
    *statement = nullptr;
    if (tail) *tail = sql.size();
    if (!db_)
        return refuse(static_cast<int>(SqlApiDetail::DatabaseNotOpen),
                      std::string(sqlApiDetailMessage(static_cast<int>(SqlApiDetail::DatabaseNotOpen))));
    lastError_.reset();
    if (firstKeyword(sql) == u"VACUUM") return refuse(2037, "VACUUM is not allowed from SQL.");
    if (std::optional<JoinRefusal> join = joinRefusal(sql, compatibilityVersion_)) {
        refuse(join->detail, join->message);
        if (!join->argument.empty()) lastError_->arguments.push_back(join->argument);
        return SQLITE_ERROR;
    }
    std::u16string text = rewriteIntegerPrimaryKey(sql);
    refusal_.reset();
    firstAction_ = -1;
    sqlite3_set_authorizer(db_, &SqlEngineConnection::authorize, this);
    const void* end = nullptr;
    int rc = sqlite3_prepare16_v2(db_, text.data(), int(text.size() * sizeof(char16_t)), statement, &end);
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    if (refusal_) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
        lastError_ = std::move(refusal_);
        refusal_.reset();
        return SQLITE_ERROR;
    }
    if (tail && end) {
        size_t used = static_cast<const char16_t*>(end) - text.data();
        *tail = sql.size() - (text.size() - used);
    }
    return recordFailure(rc);
}

int SqlEngineConnection::prepareUnrestricted(std::string_view sql, sqlite3_stmt** statement) {
    *statement = nullptr;
    if (!db_) return SQLITE_MISUSE;
    return recordFailure(sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), statement, nullptr));
}

int SqlEngineConnection::exec(const std::string& sql) {
    if (!db_) return SQLITE_MISUSE;
    return recordFailure(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr));
}

int SqlEngineConnection::authorizeControl(void* allowed, int action, const char*, const char*, const char*,
                                          const char*) {
    return action == *static_cast<int*>(allowed) ? SQLITE_OK : SQLITE_DENY;
}

int SqlEngineConnection::execOneControlStatement(const std::string& sql, int allowedAction) {
    if (!db_) return SQLITE_MISUSE;
    lastError_.reset();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int allowed = allowedAction;
    sqlite3_set_authorizer(db_, &SqlEngineConnection::authorizeControl, &allowed);
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &statement, &tail);
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    if (rc != SQLITE_OK) return recordFailure(rc);
    while (tail && (*tail == ' ' || *tail == '\t' || *tail == '\n' || *tail == '\r')) tail++;
    if (!statement || (tail && *tail)) {
        sqlite3_finalize(statement);
        return refuse(-1, "The text must hold exactly one statement.");
    }
    rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) rc = SQLITE_OK;
    recordFailure(rc);
    sqlite3_finalize(statement);
    return rc;
}

int SqlEngineConnection::attach(const std::string& path, const std::string& name, const uint8_t* key,
                                size_t keyLength) {
    if (!db_) return SQLITE_MISUSE;
    lastError_.reset();
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, "ATTACH ?1 AS ?2", -1, &statement, nullptr);
    if (rc != SQLITE_OK) return recordFailure(rc);
    sqlite3_bind_text(statement, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
    auto slot = std::make_shared<SqlKeySlot>();
    slot->write.set(key, keyLength);
    slot->read = slot->write;
    rc = SqlCodecVfs::openWithSlot(slot, [&] { return sqlite3_step(statement); });
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    recordFailure(rc);
    sqlite3_finalize(statement);
    if (rc != SQLITE_OK || !slot->write.hasKey()) return rc;
    // A keyed file: room for the codec in a new one, then its schema read
    // under the key.
    const std::string quoted = quotedSqlIdentifier(name);
    sqlite3_stmt* count = nullptr;
    rc = sqlite3_prepare_v2(db_, ("PRAGMA " + quoted + ".page_count").c_str(), -1, &count, nullptr);
    if (rc == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == 0) {
        int reserve = SqlPageCodec::kReservedBytes;
        sqlite3_file_control(db_, name.c_str(), SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    }
    sqlite3_finalize(count);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db_, ("SELECT count(*) FROM " + quoted + ".sqlite_master").c_str(), nullptr,
                          nullptr, nullptr);
    if (rc != SQLITE_OK) {
        recordFailure(rc);
        std::optional<SqlErrorDetail> failure = lastError_;
        sqlite3_stmt* detach = nullptr;
        if (sqlite3_prepare_v2(db_, "DETACH ?1", -1, &detach, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(detach, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_step(detach);
        }
        sqlite3_finalize(detach);
        lastError_ = failure;
    }
    return rc & 0xff;
}

int SqlEngineConnection::step(sqlite3_stmt* statement) {
    return recordFailure(sqlite3_step(statement));
}

bool SqlEngineConnection::anyDatabaseInTransaction() const {
    return db_ && sqlite3_txn_state(db_, nullptr) != SQLITE_TXN_NONE;
}

SqlTypeCode columnTypeCode(sqlite3_stmt* statement, int column) {
    const char* dbName = sqlite3_column_database_name(statement, column);
    const char* table = sqlite3_column_table_name(statement, column);
    const char* origin = sqlite3_column_origin_name(statement, column);
    if (!dbName || !table || !origin) return kTypeNone;
    const char* declared = nullptr;
    if (sqlite3_table_column_metadata(sqlite3_db_handle(statement), dbName, table, origin, &declared, nullptr,
                                      nullptr, nullptr, nullptr) != SQLITE_OK) {
        return kTypeNone;
    }
    return typeCodeForDeclaredType(declared ? declared : "");
}

} // namespace player::sql
