#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/net/ResponderObject.h"
#include "api/storage/SQLConnectionObject.h"
#include "api/storage/SqlDelivery.h"
#include "api/storage/SqlOperation.h"
#include "api/storage/SqlWorker.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/storage/sql/SqlEngineConnection.h"
#include "player/storage/sql/SqlErrorDetail.h"
#include "player/storage/sql/SqlStatementText.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::sql::quotedSqlIdentifier;
using player::sql::SqlEngineConnection;

namespace {

struct SchemaColumn {
    std::string name;
    bool hasType = false;
    std::string dataType;
    bool noCase = false;
    bool primaryKey = false;
    bool allowNull = true;
    bool autoIncrement = false;
};

struct SchemaObjectRecord {
    std::string name;
    bool hasSql = false;
    std::string sql;
    std::string table;
    std::string type;
    std::vector<SchemaColumn> columns;
};

constexpr size_t kSchemaBatchBytes = 5200;

// UTF-16 units of a UTF-8 text: one per sequence, two for four-byte ones.
size_t utf16UnitsOf(const std::string& text) {
    size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) units++;
        if (c >= 0xF0) units++;
    }
    return units;
}

// A record's share of its batch, counted as the statement rows are: 8 bytes
// for each of the four columns and each text as UTF-16 with its terminator.
size_t schemaRecordBytes(const SchemaObjectRecord& record) {
    size_t bytes = 4 * 8;
    for (const std::string* text : {&record.name, &record.table, &record.type})
        bytes += (utf16UnitsOf(*text) + 1) * 2;
    if (record.hasSql) bytes += (utf16UnitsOf(record.sql) + 1) * 2;
    return bytes;
}

// Adds the schema objects of the records to the connection's current schema
// result, made and pushed on its results when there is none: tables and
// views (with their columns when asked), indices and triggers; other kinds
// are skipped.
void appendSchemaObjects(SQLConnectionObject* connection, const std::string& databaseName,
                         bool includeColumns, const std::vector<SchemaObjectRecord>& records) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(connection->core());
    if (!core) return;
    Toplevel* toplevel = connection->toplevel();
    auto text = [&](const std::string& s) {
        return core->stringFromUTF8(s.data(), int32_t(s.size()))->atom();
    };
    auto make = [&](const char* className, Atom* argv, int32_t argc) {
        ClassClosure* cls = core->playerClass(toplevel, className);
        argv[0] = cls->atom();
        return cls->construct(argc, argv);
    };
    ScriptObject* current = connection->currentSchemaResult();
    if (!current) {
        Atom none[5] = {0, nullObjectAtom, nullObjectAtom, nullObjectAtom, nullObjectAtom};
        const Atom made = make("vantel.data:SQLSchemaResult", none, 4);
        current = QvmCore::atomToScriptObject(made);
        connection->setCurrentSchemaResult(current);
        connection->pushSchemaResult(made);
    }
    auto list = [&](const char* name) {
        return QvmCore::atomToScriptObject(
            toplevel->getPublicProperty(current->atom(), core->internStaticLatin1(name)));
    };
    ScriptObject* tables = list("tables");
    ScriptObject* views = list("views");
    ScriptObject* indices = list("indices");
    ScriptObject* triggers = list("triggers");
    auto push = [](ScriptObject* array, Atom value) {
        if (ArrayObject* a = array ? array->asArrayObject() : nullptr) a->push(&value, 1);
    };
    const Atom database = text(databaseName);
    for (const SchemaObjectRecord& r : records) {
        const Atom sql = r.hasSql ? text(r.sql) : nullObjectAtom;
        const bool table = r.type.compare(0, 5, "table") == 0;
        const bool view = r.type.compare(0, 4, "view") == 0;
        if (table || view) {
            Atom columns = nullObjectAtom;
            if (includeColumns) {
                ArrayObject* array = static_cast<ArrayClass*>(toplevel->arrayClass())->newArray();
                for (const SchemaColumn& c : r.columns) {
                    Atom argv[7] = {0,
                                    text(c.name),
                                    c.primaryKey ? trueAtom : falseAtom,
                                    c.allowNull ? trueAtom : falseAtom,
                                    c.autoIncrement ? trueAtom : falseAtom,
                                    c.hasType ? text(c.dataType) : nullObjectAtom,
                                    core->internStaticLatin1(c.noCase ? "noCase" : "binary")->atom()};
                    Atom column = make("vantel.data:SQLColumnSchema", argv, 6);
                    array->push(&column, 1);
                }
                columns = array->atom();
            }
            Atom argv[5] = {0, database, text(r.name), sql, columns};
            push(table ? tables : views,
                 make(table ? "vantel.data:SQLTableSchema" : "vantel.data:SQLViewSchema", argv, 4));
        } else if (r.type.compare(0, 5, "index") == 0 || r.type.compare(0, 7, "trigger") == 0) {
            const bool index = r.type[0] == 'i';
            Atom argv[5] = {0, database, text(r.name), sql, text(r.table)};
            push(index ? indices : triggers,
                 make(index ? "vantel.data:SQLIndexSchema" : "vantel.data:SQLTriggerSchema", argv, 4));
        }
    }
}

// Schema records read on the worker, on their way to the main thread; the
// last one of a request is final.
class SqlSchemaBatchMessage : public player::NetworkASyncMessageImpl {
public:
    SqlSchemaBatchMessage(SQLConnectionObject* connection, std::string database, bool includeColumns,
                          bool final, std::vector<SchemaObjectRecord> records)
        : connection_(connection), database_(std::move(database)), includeColumns_(includeColumns),
          final_(final), records_(std::move(records)) {}
    void deliver(player::NetworkASync*) override {
        auto* core = dynamic_cast<player::PlayerQvmCore*>(connection_->core());
        if (!core) return;
        connection_->countSchemaBatch(connection_->currentSchemaResult() == nullptr);
        TryFrame frame(core);
        try {
            appendSchemaObjects(connection_, database_, includeColumns_, records_);
        } catch (const ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            core->reportUncaughtErrorFor(thrown.exception, connection_);
        }
        if (final_) connection_->setCurrentSchemaResult(nullptr);
    }

private:
    // The operation that posted the batch keeps the connection alive until
    // it is delivered itself, after every batch.
    SQLConnectionObject* connection_;
    std::string database_;
    bool includeColumns_;
    bool final_;
    std::vector<SchemaObjectRecord> records_;
};

std::string columnText(sqlite3_stmt* query, int column, bool* present = nullptr) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, column));
    if (present) *present = text != nullptr;
    return text ? std::string(text, size_t(sqlite3_column_bytes(query, column))) : std::string();
}

// The columns of a table or view as the engine describes them; for a view
// only their names.
std::vector<SchemaColumn> describeColumns(sqlite3* db, const std::string& database, const std::string& table,
                                          bool view) {
    std::vector<SchemaColumn> columns;
    int32_t fullNames = 0;
    sqlite3_exec(
        db, "PRAGMA full_column_names",
        [](void* out, int n, char** values, char**) {
            if (n > 0 && values[0]) *static_cast<int32_t*>(out) = std::atoi(values[0]);
            return 0;
        },
        &fullNames, nullptr);
    if (fullNames == 1)
        sqlite3_exec(db, "PRAGMA short_column_names = 1; PRAGMA full_column_names = 0", nullptr, nullptr,
                     nullptr);
    sqlite3_stmt* query = nullptr;
    const std::string sql =
        "select * from " + quotedSqlIdentifier(database) + "." + quotedSqlIdentifier(table) + ";";
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr);
    if (fullNames == 1)
        sqlite3_exec(db, "PRAGMA short_column_names = 0; PRAGMA full_column_names = 1", nullptr, nullptr,
                     nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(query);
        return columns;
    }
    for (int i = 0; i < sqlite3_column_count(query); i++) {
        SchemaColumn column;
        column.name = sqlite3_column_name(query, i);
        if (!view) {
            const char* type = nullptr;
            const char* collation = nullptr;
            int notNull = 0, primaryKey = 0, autoIncrement = 0;
            if (sqlite3_table_column_metadata(db, database.c_str(), table.c_str(), column.name.c_str(), &type,
                                              &collation, &notNull, &primaryKey, &autoIncrement) != SQLITE_OK)
                continue;
            column.hasType = type != nullptr;
            if (type) column.dataType = type;
            column.noCase = collation && std::strcmp(collation, "NOCASE") == 0;
            column.primaryKey = primaryKey == 1;
            column.autoIncrement = autoIncrement == 1;
            column.allowNull = notNull == 0;
        }
        columns.push_back(std::move(column));
    }
    sqlite3_finalize(query);
    return columns;
}

// The objects of one database's master table, found by name and type: both
// given as bound values, never as SQL text.
class SqlSchemaOperation : public SqlOperation {
public:
    SqlSchemaOperation(SQLConnectionObject* connection, ResponderObject* responder, bool hasType,
                       std::string type, bool hasName, std::string name, std::string database,
                       bool includeColumns)
        : SqlOperation(connection, responder, "SCHEMA", false), hasType_(hasType), type_(std::move(type)),
          hasName_(hasName), name_(std::move(name)), database_(std::move(database)),
          includeColumns_(includeColumns) {
        using player::sql::SqlApiDetail;
        auto format = [](SqlApiDetail detail, const std::vector<std::string>& arguments) {
            std::string pattern(player::sql::sqlApiDetailMessage(int(detail)));
            std::string out;
            size_t next = 0;
            for (size_t i = 0; i < pattern.size(); i++) {
                if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' &&
                    next < arguments.size()) {
                    out += arguments[next++];
                    i++;
                } else {
                    out += pattern[i];
                }
            }
            return out;
        };
        if (hasName_ && hasType_) {
            notFoundDetail_ = int(SqlApiDetail::SchemaObjectOfTypeNotFound);
            notFoundArguments_ = {name_, type_, database_};
        } else if (hasName_) {
            notFoundDetail_ = int(SqlApiDetail::SchemaObjectNotFound);
            notFoundArguments_ = {name_, database_};
        } else if (hasType_) {
            notFoundDetail_ = int(SqlApiDetail::NoSchemaObjectsOfType);
            notFoundArguments_ = {type_, database_};
        } else {
            notFoundDetail_ = int(SqlApiDetail::NoSchemaObjects);
            notFoundArguments_ = {database_};
        }
        notFoundMessage_ = format(SqlApiDetail(notFoundDetail_), notFoundArguments_);
    }

protected:
    void execute(SqlHandleSlot& slot) override {
        SqlEngineConnection* handle = slot.load();
        sqlite3* db = handle ? handle->handle() : nullptr;
        if (!db) {
            fail(
                SQLITE_ERROR, int(player::sql::SqlApiDetail::DatabaseNotOpen),
                std::string(player::sql::sqlApiDetailMessage(int(player::sql::SqlApiDetail::DatabaseNotOpen)))
                    .c_str());
            return;
        }
        static const char kInternal[] = "tbl_name not like '%sqlite_%' and name not like '%sqlite_%'";
        std::string sql = "select name, sql, tbl_name, type from ";
        sql += database_ == "temp" ? std::string("sqlite_temp_master")
                                   : quotedSqlIdentifier(database_) + ".sqlite_master";
        if (hasName_ && hasType_)
            sql += " where (name = ?1 or (tbl_name = ?1 and tbl_name not like '%sqlite_%')) and type = ?2";
        else if (hasName_)
            sql += std::string(" where (name = ?1 or tbl_name = ?1) and ") + kInternal;
        else if (hasType_)
            sql += std::string(" where type = ?2 and ") + kInternal;
        else
            sql += std::string(" where ") + kInternal;
        sql += ";";
        sqlite3_stmt* query = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(query);
            resultCode_ = rc & 0xff;
            fail(resultCode_, -1, sqlite3_errmsg(db));
            return;
        }
        if (hasName_) sqlite3_bind_text(query, 1, name_.data(), int(name_.size()), SQLITE_TRANSIENT);
        if (hasType_) sqlite3_bind_text(query, 2, type_.data(), int(type_.size()), SQLITE_TRANSIENT);
        // An asynchronous request hands its records over in batches of
        // about 5200 bytes, so that a large schema is turned into objects
        // while the worker goes on reading; a synchronous one keeps them all.
        size_t batchBytes = 0;
        bool found = false;
        while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
            SchemaObjectRecord record;
            record.name = columnText(query, 0);
            record.sql = columnText(query, 1, &record.hasSql);
            record.table = columnText(query, 2);
            record.type = columnText(query, 3);
            if (includeColumns_ && (record.type == "table" || record.type == "view"))
                record.columns = describeColumns(db, database_, record.table, record.type == "view");
            found = true;
            batchBytes += schemaRecordBytes(record);
            records_.push_back(std::move(record));
            if (isCancelled()) break;
            if (!synchronous() && batchBytes >= kSchemaBatchBytes) {
                postBatch(false);
                batchBytes = 0;
            }
        }
        sqlite3_finalize(query);
        if (isCancelled()) {
            resultCode_ = SQLITE_ABORT;
            records_.clear();
            return;
        }
        if (rc != SQLITE_DONE) {
            resultCode_ = rc & 0xff;
            fail(resultCode_, -1, sqlite3_errmsg(db));
            records_.clear();
            return;
        }
        if (!found) {
            fail(SQLITE_ERROR, notFoundDetail_, notFoundMessage_.c_str());
            detailArguments_ = notFoundArguments_;
            return;
        }
        if (!synchronous() && !records_.empty()) postBatch(true);
        resultCode_ = SQLITE_DONE;
    }

    void deliver() override {
        SQLConnectionObject* target = connection();
        if (!succeeded()) {
            // A request that failed after some of its batches leaves no
            // partial result for getSchemaResult.
            target->dropCurrentSchemaResult();
            deliverError();
            return;
        }
        auto* core = dynamic_cast<player::PlayerQvmCore*>(target->core());
        if (!core) return;
        if (synchronous()) {
            target->setCurrentSchemaResult(nullptr);
            TryFrame frame(core);
            try {
                appendSchemaObjects(target, database_, includeColumns_, records_);
            } catch (const ScriptThrow& thrown) {
                frame.resumeAfterThrow();
                target->dropCurrentSchemaResult();
                core->reportUncaughtErrorFor(thrown.exception, target);
                return;
            }
        }
        target->setCurrentSchemaResult(nullptr);
        if (responder()) {
            ScriptObject* result = target->getSchemaResult();
            ResponderObject::call(responder(), responder()->resultFunction(),
                                  result ? result->atom() : nullObjectAtom);
            return;
        }
        dispatchSqlEvent(target, "SCHEMA", nullptr, 0, synchronous());
    }

private:
    void postBatch(bool final) {
        if (SqlWorker* w = worker())
            w->postCompletion(new SqlSchemaBatchMessage(connection(), database_, includeColumns_, final,
                                                        std::move(records_)));
        records_.clear();
    }

    bool hasType_;
    std::string type_;
    bool hasName_;
    std::string name_;
    std::string database_;
    bool includeColumns_;
    int notFoundDetail_ = -1;
    std::string notFoundMessage_;
    std::vector<std::string> notFoundArguments_;
    std::vector<SchemaObjectRecord> records_;
};

} // namespace

SqlOperation* newSqlSchemaOperation(SQLConnectionObject* connection, ResponderObject* responder,
                                    const char* type, const char* name, const std::string& database,
                                    bool includeColumns) {
    return new SqlSchemaOperation(connection, responder, type != nullptr, type ? type : "", name != nullptr,
                                  name ? name : "", database, includeColumns);
}

} // namespace qvmplus
