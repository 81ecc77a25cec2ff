// The native half of vantel.data:SQLConnection: the engine connection of one
// database (an in-memory one, or a file named by a File), the requests that
// go through it as SQL operations (run at once for a connection opened with
// open, on the connection's own worker for one opened with openAsync), the
// pragma natives that use the handle directly, and the column-name style.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player::sql {
class SqlEngineConnection;
}

namespace qvmplus {

class ArrayObject;
class ByteArrayObject;
class ResponderObject;
class SQLStatementObject;
class SqlOperation;
class String;

class SQLConnectionObject : public EventDispatcherObject {
public:
    static constexpr int32_t kNotAFileError = 3113;
    static constexpr int32_t kInvalidModeError = 3114;
    static constexpr int32_t kInvalidPageSizeError = 3139;
    static constexpr int32_t kSharedByteArrayError = 3735;

    SQLConnectionObject(VTable* ivtable, ScriptObject* prototype);
    ~SQLConnectionObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    void internalOpen(Atom reference, String* mode, bool autoCompact, int32_t pageSize, ByteArrayObject* key);
    void internalOpenAsync(Atom reference, String* mode, ResponderObject* responder, bool autoCompact,
                           int32_t pageSize, ByteArrayObject* key);
    void internalClose(ResponderObject* responder);
    void internalBegin(String* sql, ResponderObject* responder);
    void internalCommit(ResponderObject* responder);
    void internalRollback(ResponderObject* responder);
    void internalSetSavepoint(String* sql, ResponderObject* responder);
    void internalReleaseSavepoint(String* sql, ResponderObject* responder);
    void internalRollbackSavepoint(String* sql, ResponderObject* responder);
    void internalAttach(String* name, Atom reference, ResponderObject* responder, ByteArrayObject* key);
    void internalDetach(String* name, ResponderObject* responder);
    void internalAnalyze(String* resourceName, ResponderObject* responder);
    void internalDeanalyze(ResponderObject* responder);
    void internalClean(ResponderObject* responder);
    void internalCancel(ResponderObject* responder);
    void internalLoadSchema(String* type, String* name, String* database, bool includeColumns,
                            ResponderObject* responder);
    void internalRekey(ByteArrayObject* key, ResponderObject* responder);
    ScriptObject* getSchemaResult();
    void internalSetCacheSize(uint32_t value);
    String* internalGetColumnNameStyle();
    void internalSetColumnNameStyle(String* style);
    double internalGetLastInsertRowID();
    bool get_autoCompact();
    uint32_t get_cacheSize();
    uint32_t get_pageSize();
    double get_totalChanges();
    bool get_inTransaction();
    bool get_connected();
    void registerUpdateNotification() { updateNotificationCount_++; }
    void unregisterUpdateNotification() {
        if (updateNotificationCount_ > 0) updateNotificationCount_--;
    }

    // ---- For the operations and the worker
    // The handle member: written by the open operation (on the worker of
    // an asynchronous connection), read here by the pragma natives.
    std::atomic<player::sql::SqlEngineConnection*>& handleSlot() { return databaseHandle_; }
    player::sql::SqlEngineConnection* handle() const { return databaseHandle_.load(); }
    bool synchronous() const { return synchronous_; }
    int32_t workerId() const { return workerId_; }
    void setWorkerId(int32_t id) { workerId_ = id; }
    void setCurrentOperation(SqlOperation* operation) { currentOperation_.store(operation); }
    SqlOperation* currentOperation() const { return currentOperation_.load(); }
    void closeDelivered() { closing_ = false; }
    int32_t updateNotificationCount() const { return updateNotificationCount_; }
    int32_t columnNameStyle() const { return columnNameStyle_; }
    // A delivered schema result, for getSchemaResult.
    void pushSchemaResult(Atom result);
    // The schema result the batches of the running schema request fill:
    // made and pushed by its first batch, null once the request is done.
    ScriptObject* currentSchemaResult() const { return currentSchemaResult_; }
    void setCurrentSchemaResult(ScriptObject* result) { currentSchemaResult_ = result; }
    // Drops the current schema result (a failed request) from the results
    // getSchemaResult hands out, then forgets it.
    void dropCurrentSchemaResult();
    // Schema batches delivered for the last schema request of an
    // asynchronous connection.
    int32_t deliveredSchemaBatches() const { return deliveredSchemaBatches_; }
    void countSchemaBatch(bool first) { deliveredSchemaBatches_ = first ? 1 : deliveredSchemaBatches_ + 1; }

    // The statements whose connection this is; a statement that leaves has
    // its entry cleared.
    void addStatement(SQLStatementObject* statement);
    void removeStatement(SQLStatementObject* statement);
    const std::vector<SQLStatementObject*>& statements() const { return statements_; }

    // The value of "PRAGMA name" (its last row's first column), or the
    // engine's failure.
    static int readPragma(player::sql::SqlEngineConnection* handle, const char* name, int32_t& value);
    static int writePragma(player::sql::SqlEngineConnection* handle, const std::string& name, int32_t value);

private:
    void openConnection(Atom reference, String* mode, ResponderObject* responder, bool autoCompact,
                        int32_t pageSize, ByteArrayObject* key);
    // The path a reference names (":memory:" for null) and whether the file
    // exists; ArgumentError 3113 for anything but a File.
    std::string resolveDatabasePath(Atom reference, bool& exists);
    void submitExec(const char* operationName, std::string sql, ResponderObject* responder,
                    bool fetchEngineDetail = true, int controlAction = 0);
    void checkKeyNotShared(ByteArrayObject* key);

    HXgc::GCRCMember<ArrayObject> schemaResults_;
    HXgc::GCRCMember<ScriptObject> currentSchemaResult_;
    // The core's alive token: null once the core is gone (the collector
    // may finalize the connection after the core's teardown).
    HXgc::GCWeakMember<void> coreAlive_;
    int32_t deliveredSchemaBatches_ = 0;
    std::vector<SQLStatementObject*> statements_;
    int32_t updateNotificationCount_ = 0;
    int32_t columnNameStyle_ = 0;
    int32_t workerId_ = -1;
    bool synchronous_ = true;
    bool closing_ = false;
    std::atomic<SqlOperation*> currentOperation_{nullptr};
    std::atomic<player::sql::SqlEngineConnection*> databaseHandle_{nullptr};
};

class SQLConnectionClass : public ClassClosure {
public:
    explicit SQLConnectionClass(VTable* cvtable) : ClassClosure(cvtable, SQLConnectionObject::createFor) {}
};

} // namespace qvmplus
