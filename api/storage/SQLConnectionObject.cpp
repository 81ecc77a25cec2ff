#include "api/storage/SQLConnectionObject.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

#include "api/net/ResponderObject.h"
#include "api/storage/SQLStatementObject.h"
#include "api/storage/SqlOperation.h"
#include "api/storage/SqlWorker.h"
#include "api/system/shared/ApiRoutines.h"
#include "host/foundation/FileManager.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/storage/sql/SqlEngineConnection.h"
#include "player/storage/sql/SqlStatementText.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

using player::sql::quotedSqlIdentifier;
using player::sql::SqlEngineConnection;

namespace {

std::string utf8Of(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

bool isText(String* s, const char* text) {
    return s && s->length() == int32_t(std::strlen(text)) &&
           s->matchesLatin1(text, int32_t(std::strlen(text)));
}

std::vector<uint8_t> keyBytes(ByteArrayObject* key) {
    if (!key) return {};
    const ByteArray& bytes = key->byteArray();
    return std::vector<uint8_t>(bytes.bytes(), bytes.bytes() + bytes.getLength());
}

ArrayObject* newArrayOf(Toplevel* toplevel) {
    return static_cast<ArrayClass*>(toplevel->arrayClass())->newArray();
}

} // namespace

SQLConnectionObject::SQLConnectionObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {
    schemaResults_ = newArrayOf(toplevel());
    if (auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core())) coreAlive_ = core->aliveToken();
}

SQLConnectionObject::~SQLConnectionObject() {
    if (SqlOperation* operation = currentOperation_.load()) {
        std::lock_guard<std::recursive_mutex> hold(operation->lock());
        operation->release();
    }
    for (SQLStatementObject* statement : statements_)
        if (statement) {
            statement->cancelRequest();
            statement->connectionGone();
        }
    SqlEngineConnection* handle = databaseHandle_.exchange(nullptr);
    if (!handle) return;
    // No operation holds the connection any more, so nothing of its worker
    // uses the handle: the worker forgets it and the database closes here.
    // Without the core the player has closed, and its closing has taken the
    // handle from the worker already.
    if (!synchronous_ && coreAlive_.get())
        if (SqlWorker* worker = getSqlWorker(this, false)) worker->forgetDatabaseHandle(handle);
    if (sqlite3* db = handle->handle()) sqlite3_update_hook(db, nullptr, nullptr);
    if (handle->anyDatabaseInTransaction()) handle->exec("commit;");
    handle->close();
    delete handle;
}

void SQLConnectionObject::addStatement(SQLStatementObject* statement) {
    for (SQLStatementObject* known : statements_)
        if (known == statement) return;
    for (SQLStatementObject*& entry : statements_)
        if (!entry) {
            entry = statement;
            return;
        }
    statements_.push_back(statement);
}

void SQLConnectionObject::removeStatement(SQLStatementObject* statement) {
    for (SQLStatementObject*& entry : statements_)
        if (entry == statement) entry = nullptr;
}

ScriptObject* SQLConnectionObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(SQLConnectionObject)))
        SQLConnectionObject(cls->ivtable(), cls->prototype());
}

bool SQLConnectionObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        schemaResults_.trace(gc);
        currentSchemaResult_.trace(gc);
        coreAlive_.trace(gc);
    }
    return more;
}

// ---- Pragmas

int SQLConnectionObject::readPragma(SqlEngineConnection* handle, const char* name, int32_t& value) {
    if (!handle || !handle->handle()) return SQLITE_MISUSE;
    const std::string sql = std::string("PRAGMA ") + name;
    return sqlite3_exec(
        handle->handle(), sql.c_str(),
        [](void* out, int columns, char** values, char**) {
            if (columns > 0 && values[0])
                *static_cast<int32_t*>(out) = int32_t(std::strtol(values[0], nullptr, 10));
            return 0;
        },
        &value, nullptr);
}

int SQLConnectionObject::writePragma(SqlEngineConnection* handle, const std::string& name, int32_t value) {
    if (!handle || !handle->handle()) return SQLITE_MISUSE;
    return handle->exec("PRAGMA " + name + " = " + std::to_string(value));
}

// ---- Opening

std::string SQLConnectionObject::resolveDatabasePath(Atom reference, bool& exists) {
    exists = false;
    if (atomIsNull(reference) || reference == undefinedAtom) return ":memory:";
    ScriptObject* object = QvmCore::atomToScriptObject(reference);
    if (!object || !isPlayerClassInstance(object, "vantel.filesystem:File"))
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kNotAFileError);
    // The File's own getter checks what it names.
    const Atom path = toplevel()->getPublicProperty(reference, core()->internStaticLatin1("nativePath"));
    if (!atomIsString(path))
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
    std::string text = utf8Of(static_cast<String*>(atomPtr(path)));
    exists = hostfoundation::FileManager::fileExists(text);
    return text;
}

void SQLConnectionObject::checkKeyNotShared(ByteArrayObject* key) {
    if (key && key->byteArray().sharedWithOthers())
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kSharedByteArrayError);
}

void SQLConnectionObject::openConnection(Atom reference, String* mode, ResponderObject* responder,
                                         bool autoCompact, int32_t pageSize, ByteArrayObject* key) {
    int flags = 0;
    if (isText(mode, "read"))
        flags = SQLITE_OPEN_READONLY;
    else if (isText(mode, "update"))
        flags = SQLITE_OPEN_READWRITE;
    else if (isText(mode, "create"))
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    else
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidModeError);
    if (pageSize < 512 || pageSize > 32768 || pageSize % 8 != 0 ||
        (flags == SQLITE_OPEN_READONLY && pageSize != 1024))
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidPageSizeError);
    checkKeyNotShared(key);
    bool exists = false;
    std::string path = resolveDatabasePath(reference, exists);
    submitSqlOperation(this, new SqlOpenOperation(this, responder, std::move(path), exists, keyBytes(key),
                                                  autoCompact, flags, pageSize));
}

void SQLConnectionObject::internalOpen(Atom reference, String* mode, bool autoCompact, int32_t pageSize,
                                       ByteArrayObject* key) {
    synchronous_ = true;
    openConnection(reference, mode, nullptr, autoCompact, pageSize, key);
}

void SQLConnectionObject::internalOpenAsync(Atom reference, String* mode, ResponderObject* responder,
                                            bool autoCompact, int32_t pageSize, ByteArrayObject* key) {
    synchronous_ = false;
    openConnection(reference, mode, responder, autoCompact, pageSize, key);
}

// ---- Requests

void SQLConnectionObject::submitExec(const char* operationName, std::string sql, ResponderObject* responder,
                                     bool fetchEngineDetail, int controlAction) {
    submitSqlOperation(this, new SqlExecOperation(this, responder, operationName, std::move(sql),
                                                  fetchEngineDetail, controlAction));
}

void SQLConnectionObject::internalClose(ResponderObject* responder) {
    schemaResults_ = newArrayOf(toplevel());
    currentSchemaResult_ = nullptr;
    SqlEngineConnection* handle = databaseHandle_.exchange(nullptr);
    // The close takes the handle over, also from the worker.
    if (handle && !synchronous_)
        if (SqlWorker* worker = getSqlWorker(this, false)) worker->forgetDatabaseHandle(handle);
    closing_ = true;
    auto* operation = new SqlCloseOperation(this, responder, handle);
    for (SQLStatementObject* statement : statements_)
        if (statement) operation->addStatement(statement);
    submitSqlOperation(this, operation);
}

void SQLConnectionObject::internalBegin(String* sql, ResponderObject* responder) {
    submitExec("BEGIN", utf8Of(sql), responder, true, SQLITE_TRANSACTION);
}

void SQLConnectionObject::internalCommit(ResponderObject* responder) {
    submitExec("COMMIT", "commit;", responder);
}

void SQLConnectionObject::internalRollback(ResponderObject* responder) {
    submitExec("ROLLBACK", "rollback;", responder);
}

void SQLConnectionObject::internalSetSavepoint(String* sql, ResponderObject* responder) {
    submitExec("SET_SAVEPOINT", utf8Of(sql), responder, true, SQLITE_SAVEPOINT);
}

void SQLConnectionObject::internalReleaseSavepoint(String* sql, ResponderObject* responder) {
    submitExec("RELEASE_SAVEPOINT", utf8Of(sql), responder, true, SQLITE_SAVEPOINT);
}

void SQLConnectionObject::internalRollbackSavepoint(String* sql, ResponderObject* responder) {
    submitExec("ROLLBACK_TO_SAVEPOINT", utf8Of(sql), responder, true, SQLITE_SAVEPOINT);
}

void SQLConnectionObject::internalClean(ResponderObject* responder) {
    submitExec("COMPACT", "vacuum;", responder, false);
}

void SQLConnectionObject::internalAnalyze(String* resourceName, ResponderObject* responder) {
    submitExec("ANALYZE",
               resourceName ? "analyze " + quotedSqlIdentifier(utf8Of(resourceName)) + ";" : "analyze;",
               responder);
}

void SQLConnectionObject::internalDeanalyze(ResponderObject* responder) {
    submitExec("DEANALYZE", "delete from sqlite_stat1;", responder);
}

void SQLConnectionObject::internalDetach(String* name, ResponderObject* responder) {
    // The name is an identifier of the statement, never SQL of its own.
    submitExec("DETACH", "detach database " + quotedSqlIdentifier(utf8Of(name)) + ";", responder);
}

void SQLConnectionObject::internalAttach(String* name, Atom reference, ResponderObject* responder,
                                         ByteArrayObject* key) {
    checkKeyNotShared(key);
    bool exists = false;
    std::string path = resolveDatabasePath(reference, exists);
    submitSqlOperation(
        this, new SqlAttachOperation(this, responder, utf8Of(name), std::move(path), exists, keyBytes(key)));
}

void SQLConnectionObject::internalRekey(ByteArrayObject* key, ResponderObject* responder) {
    checkKeyNotShared(key);
    submitSqlOperation(this, new SqlRekeyOperation(this, responder, keyBytes(key)));
}

void SQLConnectionObject::internalCancel(ResponderObject* responder) {
    cancelConnection(this, responder);
}

void SQLConnectionObject::internalLoadSchema(String* type, String* name, String* database,
                                             bool includeColumns, ResponderObject* responder) {
    const std::string typeText = utf8Of(type);
    const std::string nameText = utf8Of(name);
    submitSqlOperation(this, newSqlSchemaOperation(this, responder, type ? typeText.c_str() : nullptr,
                                                   name ? nameText.c_str() : nullptr,
                                                   database ? utf8Of(database) : std::string("main"),
                                                   includeColumns));
}

ScriptObject* SQLConnectionObject::getSchemaResult() {
    ArrayObject* results = schemaResults_;
    if (!results || results->getLength() == 0) return nullptr;
    return QvmCore::atomToScriptObject(results->pop());
}

void SQLConnectionObject::pushSchemaResult(Atom result) {
    schemaResults_->push(&result, 1);
}

void SQLConnectionObject::dropCurrentSchemaResult() {
    ScriptObject* current = currentSchemaResult_;
    currentSchemaResult_ = nullptr;
    ArrayObject* results = schemaResults_;
    if (!current || !results) return;
    const uint32_t length = results->getLength();
    if (length > 0 && results->getPropertyByIndex(length - 1) == current->atom()) results->pop();
}

// ---- Settings and state

void SQLConnectionObject::internalSetCacheSize(uint32_t value) {
    writePragma(handle(), "cache_size", int32_t(value));
}

String* SQLConnectionObject::internalGetColumnNameStyle() {
    static const char* const kStyles[] = {"default", "short", "long"};
    return core()->internStaticLatin1(kStyles[columnNameStyle_]);
}

void SQLConnectionObject::internalSetColumnNameStyle(String* style) {
    player::checkNullArgumentForObject(this, style, "columnNameStyle");
    columnNameStyle_ = 0;
    const char* shortNames = "PRAGMA short_column_names = 0";
    const char* fullNames = "PRAGMA full_column_names = 0";
    if (isText(style, "short")) {
        columnNameStyle_ = 1;
        shortNames = "PRAGMA short_column_names = 1";
    } else if (isText(style, "long")) {
        columnNameStyle_ = 2;
        fullNames = "PRAGMA full_column_names = 1";
    }
    SqlEngineConnection* h = handle();
    if (!h || h->exec(shortNames) != SQLITE_OK || h->exec(fullNames) != SQLITE_OK)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
    // The next execution of every statement prepares it again, with the
    // new names.
    for (SQLStatementObject* statement : statements_)
        if (statement) statement->markForPreparation();
}

double SQLConnectionObject::internalGetLastInsertRowID() {
    SqlEngineConnection* h = handle();
    return h && h->handle() ? double(sqlite3_last_insert_rowid(h->handle())) : 0;
}

bool SQLConnectionObject::get_autoCompact() {
    int32_t value = 0;
    return readPragma(handle(), "auto_vacuum", value) == SQLITE_OK && value == 1;
}

uint32_t SQLConnectionObject::get_cacheSize() {
    int32_t value = 0;
    readPragma(handle(), "cache_size", value);
    return uint32_t(value);
}

uint32_t SQLConnectionObject::get_pageSize() {
    int32_t value = 0;
    readPragma(handle(), "page_size", value);
    return uint32_t(value);
}

double SQLConnectionObject::get_totalChanges() {
    SqlEngineConnection* h = handle();
    return h && h->handle() ? double(sqlite3_total_changes64(h->handle())) : 0;
}

bool SQLConnectionObject::get_inTransaction() {
    SqlEngineConnection* h = handle();
    return h && h->anyDatabaseInTransaction();
}

bool SQLConnectionObject::get_connected() {
    return handle() != nullptr || closing_;
}

} // namespace qvmplus
