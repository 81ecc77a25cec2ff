// The native half of vantel.data:SQLStatement: its connection and item
// class, the engine's prepared statement kept between executions, the
// results waiting for getResult and the rows gathered for the next one, and
// the requests that run it (execute, next, cancel) as statement operations.
#pragma once

#include <atomic>
#include <cstdint>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

struct sqlite3_stmt;

namespace qvmplus {

class ArrayObject;
class ResponderObject;
class SQLConnectionObject;
class SqlOperation;
class String;

class SQLStatementObject : public EventDispatcherObject {
public:
    SQLStatementObject(VTable* ivtable, ScriptObject* prototype);
    ~SQLStatementObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    SQLConnectionObject* get_sqlConnection() { return connection_; }
    void set_sqlConnection(SQLConnectionObject* connection);
    ClassClosure* get_itemClass();
    void set_itemClass(ClassClosure* cls) { itemClass_ = cls; }
    ScriptObject* getResult();
    bool get_prepared() const { return prepared_ != nullptr; }
    bool isExecuting() const { return executing_ || !complete_; }
    bool isSQLComplete(String* text);
    void internalCancel();
    void internalExecute(String* text, Atom parameters, bool finalize, int32_t prefetch,
                         ResponderObject* responder);
    void internalNext(int32_t prefetch, ResponderObject* responder);

    // ---- For the operations and the connection
    // Finalizes the prepared statement: not prepared, complete, kind
    // unknown, no cancel request.
    void reset();
    // A cancel of the statement: reset at once unless its job may still
    // run on a worker (queued or running), and the cancel request recorded
    // while it executes, which that job then sees.
    void cancelRequest();
    void connectionGone() { connection_ = nullptr; }
    // The next execution prepares the text again (the column names changed).
    void markForPreparation() { reprepare_ = true; }

    sqlite3_stmt*& preparedSlot() { return prepared_; }
    bool complete() const { return complete_; }
    void setComplete(bool complete) { complete_ = complete; }
    void setExecuting(bool executing) { executing_ = executing; }
    bool cancelRequested() const { return cancelRequested_.load(); }
    void clearCancelRequest() { cancelRequested_.store(false); }
    int32_t kind() const { return kind_; }
    void setKind(int32_t kind) { kind_ = kind; }
    void setRunningOperation(SqlOperation* operation) { running_.store(operation); }
    SqlOperation* runningOperation() const { return running_.load(); }
    // The request of the statement from its submission until it is
    // delivered or dropped (it keeps the statement alive meanwhile); main
    // thread.
    SqlOperation* pendingJob() const { return pendingJob_; }
    void setPendingJob(SqlOperation* job) { pendingJob_ = job; }
    // Row batches of an asynchronous connection delivered for the last
    // execute or next request.
    int32_t deliveredBatches() const { return deliveredBatches_; }
    void countDeliveredBatch() { deliveredBatches_++; }
    // The rows gathered for the next result (made on first use), and the
    // result queue.
    ArrayObject* rows();
    void takeRows() { rows_ = nullptr; }
    ArrayObject* rowsOrNull() { return rows_; }
    void pushResult(Atom result);

private:
    void submit(String* text, Atom parameters, bool finalize, int32_t prefetch, ResponderObject* responder);

    HXgc::GCRCMember<SQLConnectionObject> connection_;
    HXgc::GCRCMember<ClassClosure> itemClass_;
    HXgc::GCRCMember<ArrayObject> results_;
    HXgc::GCRCMember<ArrayObject> rows_;
    sqlite3_stmt* prepared_ = nullptr;
    std::atomic<SqlOperation*> running_{nullptr};
    SqlOperation* pendingJob_ = nullptr;
    int32_t deliveredBatches_ = 0;
    bool complete_ = true;
    bool executing_ = false;
    std::atomic<bool> cancelRequested_{false};
    int32_t kind_ = -1;
    bool reprepare_ = false;
};

class SQLStatementClass : public ClassClosure {
public:
    explicit SQLStatementClass(VTable* cvtable) : ClassClosure(cvtable, SQLStatementObject::createFor) {}
};

} // namespace qvmplus
