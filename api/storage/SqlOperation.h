// One database request of the SQL API as one object: its connection and
// responder (kept alive while the request exists), its outcome (the engine
// result, the message, the detail number and arguments) and its work. A
// synchronous connection runs it inline; an asynchronous one queues it as a
// job on the connection's worker, which runs the jobs in submission order and
// hands each back to the main thread, where its outcome is delivered.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "player/foundation/WorkerJob.h"
#include "vm/core/Atom.h"

namespace player::sql {
class SqlEngineConnection;
}

namespace qvmplus {

class ResponderObject;
class ScriptObject;
class SQLConnectionObject;
class SQLStatementObject;
class SqlWorker;

using SqlHandleSlot = std::atomic<player::sql::SqlEngineConnection*>;

class SqlOperation : public HXgc::GCRoot, public player::WorkerJob {
public:
    SqlOperation(SQLConnectionObject* connection, ResponderObject* responder, const char* operationName,
                 bool fetchEngineDetail);
    ~SqlOperation() override;

    // ---- The job face, as the worker calls it
    void run(player::WorkerRunContext& context) override;
    void complete(player::ASyncPlayer* player) override;
    // Dropped without delivery (player closing, worker stopped).
    void abort() override;
    void destroy() override { delete this; }

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Runs the work on the calling thread, then delivers the outcome.
    void runInline();
    void completeAndRelease();
    // Drops the connection and the responder (the connection then has no
    // current operation); complete does nothing afterwards.
    void release();
    void releaseLocked();

    // True once the connection's worker is cancelling (cached once true).
    virtual bool isCancelled();
    // True once the worker has finished running the job, read under the
    // worker's lock and cached once true; false without a worker (a
    // synchronous request). Main thread.
    bool isJobFinished();
    // Keeps another script object alive (and traced) while the operation
    // exists; main thread.
    void pin(ScriptObject* object);

    void setWorker(SqlWorker* worker) { worker_ = worker; }
    void setSynchronous() { synchronous_ = true; }
    bool synchronous() const { return synchronous_; }
    const char* operationName() const { return operationName_; }
    SQLConnectionObject* connection() const { return connection_; }
    ResponderObject* responder() const { return responder_; }
    std::recursive_mutex& lock() { return lock_; }
    SqlWorker* worker() const { return worker_; }

protected:
    // The work; on the worker thread of an asynchronous connection.
    virtual void execute(SqlHandleSlot& handle) = 0;
    // The outcome, on the main thread; by default the success event or the
    // failure of the operation's name.
    virtual void deliver();

    // Takes the message, detail and arguments of the handle's last failure
    // when the engine detail is wanted and the result is a failure.
    void fetchEngineDetail(player::sql::SqlEngineConnection* handle);
    void fail(int resultCode, int detailId, const char* message);
    void deliverError();
    bool succeeded() const { return resultCode_ == 0 || resultCode_ == 100 || resultCode_ == 101; }

    int resultCode_ = 0;
    int32_t contentVersion_ = 0;
    bool hasMessage_ = false;
    std::string message_;
    int detailId_ = -1;
    bool fetchEngineDetail_;
    std::vector<std::string> detailArguments_;

    virtual void attachToConnection();
    virtual void detachFromConnection();
    // Before release drops what the operation holds; an operation that
    // needs it calls release from its own destructor.
    virtual void releaseHeld() {}

private:
    SqlWorker* worker_ = nullptr;
    bool synchronous_ = false;
    std::atomic<bool> cancelSeen_{false};
    bool jobFinished_ = false;
    SQLConnectionObject* connection_;
    ResponderObject* responder_;
    std::vector<ScriptObject*> pinned_;
    const char* operationName_;
    std::recursive_mutex lock_;
};

// Runs one SQL text: without a handle it fails with detail 1002. A control
// action (the authorizer's transaction or savepoint action) runs the text
// as exactly one statement that does only that.
class SqlExecOperation : public SqlOperation {
public:
    SqlExecOperation(SQLConnectionObject* connection, ResponderObject* responder, const char* operationName,
                     std::string sql, bool fetchEngineDetail, int controlAction);

protected:
    void execute(SqlHandleSlot& handle) override;

private:
    std::string sql_;
    int controlAction_;
};

// Opens the database into the connection's handle; attach adds one to it.
class SqlOpenOperation : public SqlOperation {
public:
    SqlOpenOperation(SQLConnectionObject* connection, ResponderObject* responder, std::string path,
                     bool exists, std::vector<uint8_t> key, bool autoCompact, int openFlags, int32_t pageSize,
                     const char* operationName = "OPEN");
    ~SqlOpenOperation() override;

protected:
    void execute(SqlHandleSlot& handle) override;
    void deliver() override;

    std::string path_;
    bool exists_;
    std::vector<uint8_t> key_;

private:
    bool autoCompact_;
    int openFlags_;
    int32_t pageSize_;
};

class SqlAttachOperation : public SqlOpenOperation {
public:
    SqlAttachOperation(SQLConnectionObject* connection, ResponderObject* responder, std::string name,
                       std::string path, bool exists, std::vector<uint8_t> key);

protected:
    void execute(SqlHandleSlot& handle) override;
    void deliver() override;

private:
    std::string name_;
};

// Takes the connection's handle, ends an open transaction (rolled back for
// content above version 9, committed for older content) and closes it.
class SqlCloseOperation : public SqlOperation {
public:
    SqlCloseOperation(SQLConnectionObject* connection, ResponderObject* responder,
                      player::sql::SqlEngineConnection* handle);
    ~SqlCloseOperation() override;
    // A statement whose prepared statement the close finalizes.
    void addStatement(SQLStatementObject* statement);

protected:
    void execute(SqlHandleSlot& handle) override;
    void deliver() override;

private:
    player::sql::SqlEngineConnection* handle_;
    std::vector<SQLStatementObject*> statements_;
};

class SqlRekeyOperation : public SqlOperation {
public:
    SqlRekeyOperation(SQLConnectionObject* connection, ResponderObject* responder, std::vector<uint8_t> key);
    ~SqlRekeyOperation() override;

protected:
    void execute(SqlHandleSlot& handle) override;
    void deliver() override;

private:
    std::vector<uint8_t> key_;
};

// Runs the operation: queued on the connection's worker (made on first use)
// for an asynchronous connection, else inline with its outcome delivered
// before this returns; a script error raised while it is delivered (the
// failure's SQLError, a listener's throw) goes on to the caller.
void submitSqlOperation(SQLConnectionObject* connection, SqlOperation* operation);

// The schema request of a connection: the objects of one database by type
// and name (either may be null), with their columns when asked.
SqlOperation* newSqlSchemaOperation(SQLConnectionObject* connection, ResponderObject* responder,
                                    const char* type, const char* name, const std::string& database,
                                    bool includeColumns);

} // namespace qvmplus
