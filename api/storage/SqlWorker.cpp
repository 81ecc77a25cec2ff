#include "api/storage/SqlWorker.h"

#include <sqlite3.h>

#include "api/net/ResponderObject.h"
#include "api/storage/SQLConnectionObject.h"
#include "api/storage/SqlDelivery.h"
#include "api/storage/SqlOperation.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/core/PlayerAsync.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/storage/sql/SqlEngineConnection.h"

namespace qvmplus {

// The cancel request of a connection, delivered on the main thread once
// the worker has carried it out.
class SqlCancelMessage : public HXgc::GCRoot, public player::NetworkASyncMessageImpl {
public:
    SqlCancelMessage(SQLConnectionObject* connection, ResponderObject* responder)
        : GCRoot(HXgc::GC::collectorOf(connection), true), connection_(connection), responder_(responder) {
        HXgc::RCObject::incrementRef(connection_);
        if (responder_) HXgc::RCObject::incrementRef(responder_);
    }
    ~SqlCancelMessage() override {
        HXgc::RCObject::decrementRef(connection_);
        if (responder_) HXgc::RCObject::decrementRef(responder_);
    }
    bool gcTrace(HXgc::GC* gc, size_t) override {
        gc->tracePointer(connection_);
        if (responder_) gc->tracePointer(responder_);
        return false;
    }
    void deliver(player::NetworkASync* target) override {
        static_cast<SqlWorker*>(target)->cancelDelivered();
        dispatchSqlEvent(connection_, "CANCEL", responder_, 0, false);
    }
    SQLConnectionObject* connection() const { return connection_; }

private:
    SQLConnectionObject* connection_;
    ResponderObject* responder_;
};

SqlWorker::SqlWorker(player::ASyncPlayer* player) : BackgroundWorkManager(player) {}

SqlWorker::~SqlWorker() {
    delete pendingCancel_;
}

void SqlWorker::onPlayerClosing() {
    shutdown();
    {
        std::lock_guard<std::mutex> hold(sqlLock_);
        // The connection object keeps owning the handle; closed here, it
        // closes nothing more when the object goes.
        if (databaseHandle_) {
            databaseHandle_->close();
            databaseHandle_ = nullptr;
        }
    }
    stopAndJoin();
}

void SqlWorker::cancelAndShutdown() {
    player::sql::SqlEngineConnection* kept;
    {
        std::lock_guard<std::mutex> hold(sqlLock_);
        kept = databaseHandle_;
        databaseHandle_ = nullptr;
    }
    cancel();
    onPlayerClosing();
    std::lock_guard<std::mutex> hold(sqlLock_);
    databaseHandle_ = kept;
}

void SqlWorker::beforeWait() {
    std::lock_guard<std::mutex> hold(sqlLock_);
    if (!pendingCancel_) return;
    if (databaseHandle_ && databaseHandle_->anyDatabaseInTransaction()) databaseHandle_->exec("rollback;");
    SqlCancelMessage* message = pendingCancel_;
    pendingCancel_ = nullptr;
    postCompletion(message);
}

void SqlWorker::requestCancel(SQLConnectionObject* connection, ResponderObject* responder) {
    {
        std::lock_guard<std::mutex> hold(sqlLock_);
        if (!cancelling_ && !pendingCancel_) pendingCancel_ = new SqlCancelMessage(connection, responder);
        cancelling_ = true;
    }
    if (isQueueEmpty()) wake();
}

bool SqlWorker::cancelling() {
    std::lock_guard<std::mutex> hold(sqlLock_);
    return cancelling_;
}

void SqlWorker::cancelDelivered() {
    std::lock_guard<std::mutex> hold(sqlLock_);
    cancelling_ = false;
}

void SqlWorker::setDatabaseHandle(player::sql::SqlEngineConnection* handle) {
    std::lock_guard<std::mutex> hold(sqlLock_);
    databaseHandle_ = handle;
}

void SqlWorker::forgetDatabaseHandle(player::sql::SqlEngineConnection* handle) {
    std::lock_guard<std::mutex> hold(sqlLock_);
    if (databaseHandle_ == handle) databaseHandle_ = nullptr;
}

SqlWorker* getSqlWorker(SQLConnectionObject* connection, bool create) {
    if (connection->synchronous()) return nullptr;
    auto* core = dynamic_cast<player::PlayerQvmCore*>(connection->core());
    if (!core || core->destroying()) return nullptr;
    player::CorePlayer* player = core->player();
    if (!player) return nullptr;
    if (connection->workerId() >= 0)
        if (auto* found =
                dynamic_cast<SqlWorker*>(asyncOf(*player).asyncManager().findById(connection->workerId())))
            return found;
    if (!create) return nullptr;
    auto* worker = new SqlWorker(&asyncOf(*player));
    if (!worker->start()) {
        // The reaper deletes the worker that never ran; the request runs
        // inline instead.
        worker->cancel();
        return nullptr;
    }
    // The handle of a database that stays open across workers.
    worker->setDatabaseHandle(connection->handle());
    connection->setWorkerId(worker->id());
    return worker;
}

void cancelConnection(SQLConnectionObject* connection, ResponderObject* responder) {
    // The worker's flag first: a step the interrupt ends must find the
    // cancel asked for, or it reports the interrupt as the request's error.
    SqlWorker* worker = getSqlWorker(connection, false);
    if (worker) worker->requestCancel(connection, responder);
    if (player::sql::SqlEngineConnection* handle = connection->handle())
        if (sqlite3* db = handle->handle()) sqlite3_interrupt(db);
    if (worker) return;
    player::sql::SqlEngineConnection* handle = connection->handle();
    if (handle && handle->anyDatabaseInTransaction())
        submitSqlOperation(connection,
                           new SqlExecOperation(connection, responder, "ROLLBACK", "rollback;", true, 0));
}

} // namespace qvmplus
