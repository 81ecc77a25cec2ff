#include "api/storage/SqlOperation.h"
#include "player/foundation/ContentVersions.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "api/net/ResponderObject.h"
#include "api/storage/SQLConnectionObject.h"
#include "api/storage/SQLStatementObject.h"
#include "api/storage/SqlDelivery.h"
#include "api/storage/SqlWorker.h"
#include "api/system/shared/ApiRoutines.h"
#include "gc/GC.h"
#include "player/security/SecurityContext.h"
#include "player/storage/sql/SqlEngineConnection.h"
#include "player/storage/sql/SqlErrorDetail.h"
#include "player/storage/sql/SqlStatementText.h"
#include "vm/classes/ErrorObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::sql::quotedSqlIdentifier;
using player::sql::SqlApiDetail;
using player::sql::SqlEngineConnection;

namespace {

constexpr int kCantOpen = SQLITE_CANTOPEN;

std::string apiDetailText(SqlApiDetail detail) {
    return std::string(player::sql::sqlApiDetailMessage(int(detail)));
}

void wipe(std::vector<uint8_t>& key) {
    // Through a volatile pointer, so the clearing is not optimized away.
    volatile uint8_t* bytes = key.data();
    for (size_t i = 0; i < key.size(); i++) bytes[i] = 0;
    key.clear();
}

// Whether an existing file can take a key: it must not be a plain database
// (the plain header's magic text in its first bytes), whose pages the codec
// would refuse.
bool codecCanEncrypt(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true;
    char header[16] = {};
    const size_t n = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    return !(n == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0);
}

} // namespace

// ---- The base

SqlOperation::SqlOperation(SQLConnectionObject* connection, ResponderObject* responder,
                           const char* operationName, bool fetchEngineDetail)
    : HXgc::GCRoot(HXgc::GC::collectorOf(connection), true), fetchEngineDetail_(fetchEngineDetail),
      connection_(connection), responder_(responder), operationName_(operationName) {
    HXgc::RCObject::incrementRef(connection_);
    if (responder_) HXgc::RCObject::incrementRef(responder_);
    if (player::SecurityContext* context = player::currentSecurityContext(connection->toplevel()))
        contentVersion_ = context->version;
}

SqlOperation::~SqlOperation() {
    release();
}

bool SqlOperation::gcTrace(HXgc::GC* gc, size_t) {
    if (connection_) gc->tracePointer(connection_);
    if (responder_) gc->tracePointer(responder_);
    for (ScriptObject* object : pinned_) gc->tracePointer(object);
    return false;
}

void SqlOperation::pin(ScriptObject* object) {
    if (!object) return;
    HXgc::RCObject::incrementRef(object);
    pinned_.push_back(object);
}

void SqlOperation::attachToConnection() {
    if (connection_) connection_->setCurrentOperation(this);
}

void SqlOperation::detachFromConnection() {
    if (connection_ && connection_->currentOperation() == this) connection_->setCurrentOperation(nullptr);
}

void SqlOperation::run(player::WorkerRunContext&) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!connection_) return;
    attachToConnection();
    execute(connection_->handleSlot());
    detachFromConnection();
}

void SqlOperation::runInline() {
    if (!connection_) return;
    attachToConnection();
    execute(connection_->handleSlot());
    detachFromConnection();
}

void SqlOperation::complete(player::ASyncPlayer*) {
    completeAndRelease();
}

void SqlOperation::completeAndRelease() {
    if (connection_) deliver();
    release();
}

void SqlOperation::release() {
    releaseHeld();
    if (connection_) {
        detachFromConnection();
        HXgc::RCObject::decrementRef(connection_);
        connection_ = nullptr;
    }
    if (responder_) {
        HXgc::RCObject::decrementRef(responder_);
        responder_ = nullptr;
    }
    for (ScriptObject* object : pinned_) HXgc::RCObject::decrementRef(object);
    pinned_.clear();
}

void SqlOperation::releaseLocked() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    fetchEngineDetail_ = false;
    release();
}

void SqlOperation::abort() {
    releaseLocked();
}

bool SqlOperation::isCancelled() {
    if (cancelSeen_.load()) return true;
    if (!worker_) return false;
    const bool cancelled = worker_->cancelling();
    if (cancelled) cancelSeen_.store(true);
    return cancelled;
}

bool SqlOperation::isJobFinished() {
    if (jobFinished_) return true;
    if (!worker_ || !worker_->hasFinished(this)) return false;
    jobFinished_ = true;
    return true;
}

void SqlOperation::fetchEngineDetail(SqlEngineConnection* handle) {
    if (!handle || !fetchEngineDetail_ || succeeded()) return;
    const auto& detail = handle->lastError();
    if (!detail) return;
    detailId_ = detail->detailId;
    if (!detail->message.empty()) {
        message_ = detail->message;
        hasMessage_ = true;
    }
    for (const std::string& argument : detail->arguments) detailArguments_.push_back(argument);
}

void SqlOperation::fail(int resultCode, int detailId, const char* message) {
    resultCode_ = resultCode;
    detailId_ = detailId;
    if (message) {
        message_ = message;
        hasMessage_ = true;
    }
}

void SqlOperation::deliver() {
    if (succeeded())
        dispatchSqlEvent(connection_, operationName_, responder_, 0, synchronous_);
    else
        deliverError();
}

void SqlOperation::deliverError() {
    dispatchSqlError(connection_, resultCode_, operationName_, hasMessage_ ? &message_ : nullptr, detailId_,
                     detailArguments_, synchronous_, responder_);
}

// ---- Submission

void submitSqlOperation(SQLConnectionObject* connection, SqlOperation* operation) {
    if (SqlWorker* worker = getSqlWorker(connection, true)) {
        operation->setWorker(worker);
        worker->post(operation);
        return;
    }
    QvmCore* core = connection->core();
    TryFrame frame(core);
    try {
        operation->setSynchronous();
        operation->runInline();
        operation->completeAndRelease();
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        delete operation;
        core->throwException(thrown.exception);
    }
    delete operation;
}

// ---- Simple operations

SqlExecOperation::SqlExecOperation(SQLConnectionObject* connection, ResponderObject* responder,
                                   const char* operationName, std::string sql, bool fetchEngineDetail,
                                   int controlAction)
    : SqlOperation(connection, responder, operationName, fetchEngineDetail), sql_(std::move(sql)),
      controlAction_(controlAction) {}

void SqlExecOperation::execute(SqlHandleSlot& slot) {
    SqlEngineConnection* handle = slot.load();
    if (!handle) {
        fail(SQLITE_ERROR, int(SqlApiDetail::DatabaseNotOpen),
             apiDetailText(SqlApiDetail::DatabaseNotOpen).c_str());
        return;
    }
    resultCode_ = controlAction_ ? handle->execOneControlStatement(sql_, controlAction_) : handle->exec(sql_);
    resultCode_ &= 0xff;
    fetchEngineDetail(handle);
}

// ---- Open

SqlOpenOperation::SqlOpenOperation(SQLConnectionObject* connection, ResponderObject* responder,
                                   std::string path, bool exists, std::vector<uint8_t> key, bool autoCompact,
                                   int openFlags, int32_t pageSize, const char* operationName)
    : SqlOperation(connection, responder, operationName, true), path_(std::move(path)), exists_(exists),
      key_(std::move(key)), autoCompact_(autoCompact), openFlags_(openFlags), pageSize_(pageSize) {}

SqlOpenOperation::~SqlOpenOperation() {
    wipe(key_);
}

void SqlOpenOperation::execute(SqlHandleSlot& slot) {
    auto handle = std::make_unique<SqlEngineConnection>();
    auto closed = [&](int result) {
        resultCode_ = result;
        handle->close();
        wipe(key_);
    };
    if (!key_.empty() && exists_ && !codecCanEncrypt(path_)) {
        fail(kCantOpen, int(SqlApiDetail::KeyOnPlainDatabase),
             apiDetailText(SqlApiDetail::KeyOnPlainDatabase).c_str());
        closed(kCantOpen);
        return;
    }
    const int opened = handle->open(path_, openFlags_, key_.empty() ? nullptr : key_.data(), key_.size());
    if (opened != SQLITE_OK) {
        if (key_.empty() || opened == kCantOpen) {
            fail(kCantOpen, int(SqlApiDetail::ConnectionClosed),
                 apiDetailText(SqlApiDetail::ConnectionClosed).c_str());
            closed(kCantOpen);
        } else {
            // The keyed open read the file: a wrong key or no database.
            resultCode_ = opened;
            fetchEngineDetail(handle.get());
            closed(opened);
        }
        return;
    }
    handle->setCompatibilityVersion(0);
    if (handle->exec("PRAGMA encoding = 'UTF-16'") != SQLITE_OK) {
        resultCode_ = SQLITE_ERROR;
        fetchEngineDetail(handle.get());
        closed(kCantOpen);
        return;
    }
    if (autoCompact_ && SQLConnectionObject::writePragma(handle.get(), "auto_vacuum", 1) != SQLITE_OK) {
        fail(kCantOpen, int(SqlApiDetail::AutoCompactFailed),
             apiDetailText(SqlApiDetail::AutoCompactFailed).c_str());
        closed(kCantOpen);
        return;
    }
    // A new database always gets its page size: the engine's own default is
    // not 1024. An existing one is left alone unless asked for another size
    // (a later compaction would rewrite its pages in that size).
    if ((!exists_ || pageSize_ != 1024) &&
        SQLConnectionObject::writePragma(handle.get(), "page_size", pageSize_) != SQLITE_OK) {
        fail(kCantOpen, int(SqlApiDetail::PageSizeFailed),
             apiDetailText(SqlApiDetail::PageSizeFailed).c_str());
        closed(kCantOpen);
        return;
    }
    sqlite3_stmt* check = nullptr;
    int rc = handle->prepareUnrestricted("select * from sqlite_master;", &check);
    sqlite3_finalize(check);
    if (rc != SQLITE_OK) {
        resultCode_ = rc & 0xff;
        fetchEngineDetail(handle.get());
        closed(resultCode_);
        return;
    }
    int32_t version = SqlEngineConnection::kNewDatabaseVersion;
    if (exists_) SQLConnectionObject::readPragma(handle.get(), "user_version", version);
    handle->setCompatibilityVersion(version);
    if (!exists_)
        SQLConnectionObject::writePragma(handle.get(), quotedSqlIdentifier("main") + ".user_version",
                                         SqlEngineConnection::kNewDatabaseVersion);
    wipe(key_);
    resultCode_ = SQLITE_OK;
    if (!connection()) {
        handle->close();
        return;
    }
    SqlEngineConnection* opened_handle = handle.release();
    slot.store(opened_handle);
    if (worker()) worker()->setDatabaseHandle(opened_handle);
}

void SqlOpenOperation::deliver() {
    if (succeeded()) {
        dispatchSqlEvent(connection(), operationName(), responder(), 0, synchronous());
        return;
    }
    if (detailId_ == 2201) {
        std::string shown = path_;
        if (!connection()->core()->debuggerAttached) {
            const size_t cut = shown.find_last_of("/:");
            if (cut != std::string::npos) shown = shown.substr(cut + 1);
            // The engine's own message names the whole path too.
            const size_t named = message_.find(": " + path_);
            if (named != std::string::npos) message_.erase(named);
        }
        message_ = message_ + ": '" + shown + "'";
        hasMessage_ = true;
        detailArguments_.assign(1, shown);
    }
    deliverError();
}

// ---- Attach

SqlAttachOperation::SqlAttachOperation(SQLConnectionObject* connection, ResponderObject* responder,
                                       std::string name, std::string path, bool exists,
                                       std::vector<uint8_t> key)
    : SqlOpenOperation(connection, responder, std::move(path), exists, std::move(key), false, 0, 0, "ATTACH"),
      name_(std::move(name)) {}

void SqlAttachOperation::execute(SqlHandleSlot& slot) {
    SqlEngineConnection* handle = slot.load();
    if (!handle) {
        fail(SQLITE_ERROR, int(SqlApiDetail::DatabaseNotOpen),
             apiDetailText(SqlApiDetail::DatabaseNotOpen).c_str());
        return;
    }
    resultCode_ = handle->attach(path_, name_, key_.empty() ? nullptr : key_.data(), key_.size()) & 0xff;
    wipe(key_);
    fetchEngineDetail(handle);
    if (resultCode_ == SQLITE_OK && !exists_)
        SQLConnectionObject::writePragma(handle, quotedSqlIdentifier(name_) + ".user_version",
                                         SqlEngineConnection::kNewDatabaseVersion);
}

void SqlAttachOperation::deliver() {
    if (resultCode_ == SQLITE_ERROR) resultCode_ = kCantOpen;
    SqlOpenOperation::deliver();
}

// ---- Close

SqlCloseOperation::SqlCloseOperation(SQLConnectionObject* connection, ResponderObject* responder,
                                     SqlEngineConnection* handle)
    : SqlOperation(connection, responder, "CLOSE", true), handle_(handle) {}

SqlCloseOperation::~SqlCloseOperation() {
    // Not run (the player closed first): the database still closes.
    if (handle_) {
        handle_->close();
        delete handle_;
    }
}

void SqlCloseOperation::addStatement(SQLStatementObject* statement) {
    pin(statement);
    statements_.push_back(statement);
}

void SqlCloseOperation::execute(SqlHandleSlot&) {
    resultCode_ = SQLITE_OK;
    for (SQLStatementObject* statement : statements_) statement->reset();
    if (!handle_) return;
    if (worker()) worker()->forgetDatabaseHandle(handle_);
    if (sqlite3* db = handle_->handle()) sqlite3_update_hook(db, nullptr, nullptr);
    if (handle_->anyDatabaseInTransaction())
        handle_->exec(contentVersion_ >= player::contentversion::kRollbackOnClose ? "rollback;" : "commit;");
    handle_->close();
    delete handle_;
    handle_ = nullptr;
}

void SqlCloseOperation::deliver() {
    connection()->closeDelivered();
    SqlOperation::deliver();
}

// ---- Rekey

SqlRekeyOperation::SqlRekeyOperation(SQLConnectionObject* connection, ResponderObject* responder,
                                     std::vector<uint8_t> key)
    : SqlOperation(connection, responder, "REENCRYPT", false), key_(std::move(key)) {}

SqlRekeyOperation::~SqlRekeyOperation() {
    wipe(key_);
}

void SqlRekeyOperation::execute(SqlHandleSlot& slot) {
    SqlEngineConnection* handle = slot.load();
    resultCode_ = handle ? handle->rekey(key_.data(), key_.size()) & 0xff : SQLITE_MISUSE;
    wipe(key_);
}

void SqlRekeyOperation::deliver() {
    if (succeeded()) {
        dispatchSqlEvent(connection(), operationName(), responder(), 0, synchronous());
        return;
    }
    detailId_ = -1;
    hasMessage_ = false;
    detailArguments_.clear();
    deliverError();
}

} // namespace qvmplus
