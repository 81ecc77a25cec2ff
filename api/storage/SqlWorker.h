// The worker of one asynchronous SQL connection: the player's job worker
// with the connection's cancel request and database handle. A cancel is
// carried out when the queue runs empty (statements reset, an open
// transaction rolled back, then the "cancel" event); the player's closing
// drops every queued request and closes the database; ten idle seconds stop
// the thread but keep the database open for the next worker.
#pragma once

#include <mutex>

#include "player/foundation/BackgroundWorkManager.h"

namespace player::sql {
class SqlEngineConnection;
}

namespace qvmplus {

class ResponderObject;
class SQLConnectionObject;
class SqlCancelMessage;

class SqlWorker : public player::BackgroundWorkManager {
public:
    explicit SqlWorker(player::ASyncPlayer* player);
    ~SqlWorker() override;

    void onPlayerClosing() override;
    // Idle for the limit: stop the thread, keep the database.
    void cancelAndShutdown() override;
    // Before each wait of the loop, on the worker thread.
    void beforeWait() override;

    // Records the cancel request (none while one is under way) and wakes
    // the thread when nothing is queued; main thread.
    void requestCancel(SQLConnectionObject* connection, ResponderObject* responder);
    bool cancelling();
    void cancelDelivered();

    void setDatabaseHandle(player::sql::SqlEngineConnection* handle);
    // Forgets the handle when it is this one (a close takes it over).
    void forgetDatabaseHandle(player::sql::SqlEngineConnection* handle);

private:
    std::mutex sqlLock_;
    SqlCancelMessage* pendingCancel_ = nullptr;
    bool cancelling_ = false;
    player::sql::SqlEngineConnection* databaseHandle_ = nullptr;
};

// The connection's worker, or null for a synchronous connection or a core
// being torn down; with create a new one is started when none is running.
SqlWorker* getSqlWorker(SQLConnectionObject* connection, bool create);

// The native cancel of a connection.
void cancelConnection(SQLConnectionObject* connection, ResponderObject* responder);

} // namespace qvmplus
