#include "api/storage/SQLStatementObject.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/net/ResponderObject.h"
#include "api/storage/SQLConnectionObject.h"
#include "api/storage/SqlDelivery.h"
#include "api/storage/SqlOperation.h"
#include "api/storage/SqlWorker.h"
#include "player/core/EventObject.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/storage/sql/SqlDates.h"
#include "player/storage/sql/SqlEngineConnection.h"
#include "player/storage/sql/SqlTypeCode.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DateObject.h"
#include "vm/classes/XMLListObject.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

using player::sql::SqlEngineConnection;
using player::sql::SqlTypeCode;

namespace {

constexpr int kStatementBatchBytes = 51200;
constexpr int kAborted = SQLITE_ABORT;
// The statement kinds the authorizer reports first.
constexpr int kKindDelete = SQLITE_DELETE;
constexpr int kKindInsert = SQLITE_INSERT;
constexpr int kKindSelect = SQLITE_SELECT;
constexpr int kKindUpdate = SQLITE_UPDATE;

std::u16string utf16Of(String* s) {
    if (!s) return {};
    std::u16string text(size_t(s->length()), u'\0');
    for (int32_t i = 0; i < s->length(); i++) text[size_t(i)] = s->codeUnitAt(i);
    return text;
}

String* stringOfUtf16(QvmCore* core, const std::u16string& text) {
    return core->stringFromUTF16(text.data(), int32_t(text.size()));
}

// One value of the parameters object, as it is bound.
struct StatementParameter {
    enum Type { kInt, kDouble, kText, kObject, kNull, kBoolean, kDate, kXml, kXmlList };
    bool named = false;
    std::u16string name;
    int index = 0;
    Type type = kNull;
    int32_t intValue = 0;
    double doubleValue = 0;
    std::u16string text;
    std::vector<uint8_t> bytes;
    player::sql::SqlDateComponents date;
};

// One column value of a fetched row, copied off the engine.
struct StatementCell {
    int type = SQLITE_NULL;
    int64_t integer = 0;
    double real = 0;
    std::u16string text;
    std::vector<uint8_t> bytes;
};

struct StatementColumn {
    std::u16string name;
    SqlTypeCode code = player::sql::kTypeNone;
};

using StatementRow = std::vector<StatementCell>;
using StatementColumns = std::shared_ptr<const std::vector<StatementColumn>>;

ClassClosure* builtinClass(Toplevel* toplevel, int32_t index) {
    return toplevel->builtinClasses()->classAt(index);
}

Atom newDateFromComponents(Toplevel* toplevel, const player::sql::SqlDateComponents& d) {
    QvmCore* core = toplevel->core();
    ClassClosure* cls = builtinClass(toplevel, Toplevel::kClassDate);
    Atom argv[8] = {cls->atom(),
                    core->intToAtom(d.year),
                    core->intToAtom(d.month - 1),
                    core->intToAtom(d.day),
                    core->intToAtom(d.hour),
                    core->intToAtom(d.minute),
                    core->intToAtom(d.second),
                    core->intToAtom(d.millisecond)};
    return cls->construct(7, argv);
}

Atom constructWithText(Toplevel* toplevel, int32_t classIndex, String* text) {
    ClassClosure* cls = builtinClass(toplevel, classIndex);
    Atom argv[2] = {cls->atom(), text->atom()};
    return cls->construct(1, argv);
}

// A whole number within the int atoms' 29 bits is an int atom, any other a
// Number (read as a double, which is exact below 2^53).
Atom integerAtom(QvmCore* core, int64_t value) {
    if (value >= -(int64_t(1) << 28) && value < (int64_t(1) << 28)) return core->intToAtom(int32_t(value));
    return core->doubleToAtom(double(value));
}

// The script value of one column, by its stored type and declared type.
Atom cellValue(Toplevel* toplevel, const StatementCell& cell, SqlTypeCode code) {
    QvmCore* core = toplevel->core();
    switch (cell.type) {
    case SQLITE_NULL:
        return nullObjectAtom;
    case SQLITE_BLOB: {
        ClassClosure* cls = builtinClass(toplevel, Toplevel::kClassByteArray);
        Atom argv[1] = {cls->atom()};
        auto* bytes = static_cast<ByteArrayObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
        for (uint8_t b : cell.bytes) bytes->writeByte(b);
        bytes->set_position(0);
        return bytes->readObject();
    }
    case SQLITE_TEXT: {
        String* text = stringOfUtf16(core, cell.text);
        switch (code) {
        case player::sql::kTypeXml:
        case player::sql::kTypeXmlList: {
            TryFrame frame(core);
            try {
                return constructWithText(
                    toplevel, code == player::sql::kTypeXml ? Toplevel::kClassXML : Toplevel::kClassXMLList,
                    text);
            } catch (const ScriptThrow&) {
                frame.resumeAfterThrow();
                return text->atom();
            }
        }
        case player::sql::kTypeNumeric: {
            const double value = core->atomToNumber(text->atom());
            return std::isnan(value) ? text->atom() : core->doubleToAtom(value);
        }
        case player::sql::kTypeDate:
            return constructWithText(toplevel, Toplevel::kClassDate, text);
        case player::sql::kTypeBoolean:
            return text->length() > 0 ? trueAtom : falseAtom;
        default:
            return text->atom();
        }
    }
    default: {
        // Integers keep their 64 bits: a text column gives the exact decimal
        // text, a number column the value itself.
        const bool integer = cell.type == SQLITE_INTEGER;
        const double real = integer ? double(cell.integer) : cell.real;
        switch (code) {
        case player::sql::kTypeText:
            if (integer) {
                const std::string digits = std::to_string(cell.integer);
                return core->stringFromUTF8(digits.data(), int32_t(digits.size()))->atom();
            }
            return core->atomToString(core->doubleToAtom(real))->atom();
        case player::sql::kTypeDate:
            return newDateFromComponents(toplevel, player::sql::julianDayToComponents(real));
        case player::sql::kTypeBoolean:
            return real != 0 ? trueAtom : falseAtom;
        default:
            if (integer) return integerAtom(core, cell.integer);
            if (real == std::floor(real) && std::fabs(real) < double(int64_t(1) << 28))
                return core->intToAtom(int32_t(real));
            return core->doubleToAtom(real);
        }
    }
    }
}

// A row object of the statement's item class, one property per column; a
// column whose value cannot be made is reported as uncaught and left out.
Atom rowObject(SQLStatementObject* statement, const std::vector<StatementColumn>& columns,
               const StatementRow& row) {
    Toplevel* toplevel = statement->toplevel();
    auto* core = dynamic_cast<player::PlayerQvmCore*>(statement->core());
    ClassClosure* cls = statement->get_itemClass();
    Atom argv[1] = {cls->atom()};
    const Atom object = cls->construct(0, argv);
    for (size_t i = 0; i < columns.size() && i < row.size(); i++) {
        TryFrame frame(statement->core());
        try {
            const Atom value = cellValue(toplevel, row[i], columns[i].code);
            toplevel->setPublicProperty(object, stringOfUtf16(statement->core(), columns[i].name), value);
        } catch (const ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            if (core) core->reportUncaughtErrorFor(thrown.exception, statement);
        }
    }
    return object;
}

// Rows fetched on the worker, on their way to the main thread.
class SqlRowBatchMessage : public player::NetworkASyncMessageImpl {
public:
    SqlRowBatchMessage(SQLStatementObject* statement, StatementColumns columns,
                       std::vector<StatementRow> rows)
        : statement_(statement), columns_(std::move(columns)), rows_(std::move(rows)) {}
    void deliver(player::NetworkASync*) override {
        statement_->countDeliveredBatch();
        ArrayObject* rows = statement_->rows();
        for (const StatementRow& row : rows_) {
            Atom value = rowObject(statement_, *columns_, row);
            rows->push(&value, 1);
        }
    }

private:
    // The operation that posted the batch keeps the statement alive until
    // it is delivered itself, after every batch.
    SQLStatementObject* statement_;
    StatementColumns columns_;
    std::vector<StatementRow> rows_;
};

void deliverSqlUpdate(SQLConnectionObject* connection, int action, const std::string& table, double rowId) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(connection->core());
    if (!core) return;
    Toplevel* toplevel = connection->toplevel();
    TryFrame frame(core);
    try {
        ClassClosure* cls = core->playerClass(toplevel, "vantel.events:SQLUpdateEvent");
        if (!cls) return;
        const char* constant = action == SQLITE_DELETE   ? "DELETE"
                               : action == SQLITE_INSERT ? "INSERT"
                               : action == SQLITE_UPDATE ? "UPDATE"
                                                         : nullptr;
        const Atom type = constant
                              ? toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1(constant))
                              : core->internStaticLatin1("unknown")->atom();
        Atom argv[6] = {cls->atom(),
                        type,
                        falseAtom,
                        falseAtom,
                        core->stringFromUTF8(table.data(), int32_t(table.size()))->atom(),
                        core->doubleToAtom(rowId)};
        auto* event = dynamic_cast<EventObject*>(QvmCore::atomToScriptObject(cls->construct(5, argv)));
        if (event) connection->dispatchEventFunction(event);
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        core->reportUncaughtErrorFor(thrown.exception, connection);
    }
}

class SqlUpdateMessage : public player::NetworkASyncMessageImpl {
public:
    SqlUpdateMessage(SQLConnectionObject* connection, int action, std::string table, double rowId)
        : connection_(connection), action_(action), table_(std::move(table)), rowId_(rowId) {}
    void deliver(player::NetworkASync*) override { deliverSqlUpdate(connection_, action_, table_, rowId_); }

private:
    // Alive until the statement operation that posted it is delivered.
    SQLConnectionObject* connection_;
    int action_;
    std::string table_;
    double rowId_;
};

// Runs a statement: prepares it (once, kept between executions), matches
// and binds the parameters, steps the rows a page at a time and delivers
// the result.
class SqlStatementOperation : public SqlOperation {
public:
    SqlStatementOperation(SQLConnectionObject* connection, SQLStatementObject* statement,
                          ResponderObject* responder, bool hasText, std::u16string text,
                          std::vector<StatementParameter> parameters, bool finalizeFirst, int32_t prefetch)
        : SqlOperation(connection, responder, "EXECUTE", true), statement_(statement), hasText_(hasText),
          text_(std::move(text)), parameters_(std::move(parameters)), finalizeFirst_(finalizeFirst),
          prefetch_(prefetch), updateHook_(connection->updateNotificationCount() > 0) {
        pin(statement);
        statement->setPendingJob(this);
    }
    ~SqlStatementOperation() override { release(); }

    bool isCancelled() override {
        return !connection() || statement_->cancelRequested() || SqlOperation::isCancelled();
    }

protected:
    void attachToConnection() override {
        SqlOperation::attachToConnection();
        statement_->setRunningOperation(this);
    }
    void detachFromConnection() override {
        SqlOperation::detachFromConnection();
        if (statement_->runningOperation() == this) statement_->setRunningOperation(nullptr);
    }
    void releaseHeld() override {
        // Once: the statement may be gone after the first release.
        if (!holdsStatement_) return;
        holdsStatement_ = false;
        if (statement_->pendingJob() == this) statement_->setPendingJob(nullptr);
    }

    void execute(SqlHandleSlot& slot) override {
        SqlEngineConnection* handle = slot.load();
        sqlite3* db = handle ? handle->handle() : nullptr;
        struct HookScope {
            sqlite3* db = nullptr;
            ~HookScope() {
                if (db) sqlite3_update_hook(db, nullptr, nullptr);
            }
        } hook;
        if (db && updateHook_) {
            hook.db = db;
            sqlite3_update_hook(db, &SqlStatementOperation::onUpdate, this);
        }
        if (isCancelled() || !db) {
            abortRun();
            return;
        }
        if (finalizeFirst_) statement_->reset();
        sqlite3_stmt*& prepared = statement_->preparedSlot();
        if (prepared) {
            if (statement_->complete()) statement_->setComplete(sqlite3_reset(prepared) != SQLITE_OK);
        } else {
            resultCode_ = handle->prepareStatement(text_, &prepared) & 0xff;
            if (resultCode_ != SQLITE_OK) {
                sqlite3_finalize(prepared);
                prepared = nullptr;
                fetchEngineDetail(handle);
                statement_->reset();
                return;
            }
            statement_->setKind(handle->lastPreparedAction());
        }
        statement_->setComplete(false);
        if (hasText_ && !bindParameters(handle, prepared)) return;
        resultCode_ = fetchRows(handle, prepared);
        if (isCancelled()) {
            abortRun();
            return;
        }
        fetchEngineDetail(handle);
        const int kind = statement_->kind();
        if (kind == kKindDelete || kind == kKindInsert || kind == kKindUpdate)
            rowsAffected_ = double(sqlite3_changes64(db));
        if (kind == kKindInsert) lastInsertRowID_ = double(sqlite3_last_insert_rowid(db));
        if (resultCode_ != SQLITE_ROW && resultCode_ != SQLITE_DONE) {
            statement_->reset();
        } else if (resultCode_ == SQLITE_DONE && kind != kKindDelete && kind != kKindInsert &&
                   kind != kKindSelect && kind != kKindUpdate) {
            // Schema changes and the like are prepared anew each time.
            statement_->reset();
            statement_->setComplete(true);
        }
    }

    void deliver() override {
        SQLStatementObject* statement = statement_;
        for (const PendingUpdate& update : pendingUpdates_)
            deliverSqlUpdate(connection(), update.action, update.table, update.rowId);
        pendingUpdates_.clear();
        if (isCancelled()) {
            resultCode_ = kAborted;
            detailId_ = -1;
            hasMessage_ = false;
            detailArguments_.clear();
        }
        statement->setExecuting(false);
        statement->clearCancelRequest();
        if (succeeded()) {
            const bool complete = resultCode_ == SQLITE_DONE || resultCode_ == SQLITE_OK;
            statement->setComplete(complete);
            auto* core = dynamic_cast<player::PlayerQvmCore*>(statement->core());
            if (!core) return;
            Toplevel* toplevel = statement->toplevel();
            TryFrame frame(core);
            try {
                ClassClosure* cls = core->playerClass(toplevel, "vantel.data:SQLResult");
                ArrayObject* rows = statement->rowsOrNull();
                Atom argv[5] = {cls->atom(), rows ? rows->atom() : nullObjectAtom,
                                core->doubleToAtom(rowsAffected_), complete ? trueAtom : falseAtom,
                                core->doubleToAtom(lastInsertRowID_)};
                statement->takeRows();
                const Atom result = cls->construct(4, argv);
                if (responder()) {
                    ResponderObject::call(responder(), responder()->resultFunction(), result);
                } else {
                    statement->pushResult(result);
                    dispatchSqlEvent(statement, "RESULT", nullptr, 0, synchronous());
                }
            } catch (const ScriptThrow& thrown) {
                frame.resumeAfterThrow();
                if (synchronous()) core->throwException(thrown.exception);
                core->reportUncaughtErrorFor(thrown.exception, statement);
            }
            return;
        }
        if (resultCode_ == SQLITE_INTERRUPT) {
            resultCode_ = kAborted;
            detailId_ = -1;
            hasMessage_ = false;
            detailArguments_.clear();
        }
        statement->setComplete(true);
        statement->takeRows();
        dispatchSqlError(statement, resultCode_, operationName(), hasMessage_ ? &message_ : nullptr,
                         detailId_, detailArguments_, synchronous(), responder());
    }

private:
    void abortRun() {
        resultCode_ = kAborted;
        fetchEngineDetail_ = false;
        statement_->reset();
        parameters_.clear();
    }

    bool bindParameters(SqlEngineConnection* handle, sqlite3_stmt* prepared) {
        const int expected = sqlite3_bind_parameter_count(prepared);
        const int given = int(parameters_.size());
        if (expected != 0 && given != expected) {
            char head[160];
            std::snprintf(
                head, sizeof head,
                "Mismatch in parameter count. Found %d in SQL specified and %d value(s) set in parameters "
                "property.\n",
                expected, given);
            std::string message = head;
            std::vector<std::string> names;
            for (int i = 1; i <= expected; i++)
                if (const char* name = sqlite3_bind_parameter_name(prepared, i)) names.emplace_back(name);
            if (sqlite3_bind_parameter_name(prepared, 1))
                message += "Expecting values for " + listOfNames(names);
            detailArguments_ = {std::to_string(expected), std::to_string(given)};
            for (const std::string& name : names) detailArguments_.push_back(name);
            fail(SQLITE_ERROR, int(player::sql::SqlApiDetail::MissingValues), message.c_str());
            statement_->reset();
            parameters_.clear();
            return false;
        }
        std::vector<std::string> unknown;
        for (StatementParameter& p : parameters_) {
            if (!p.named) {
                p.index = p.index + 1;
                continue;
            }
            const std::string name = UTF8Of(p.name);
            p.index = sqlite3_bind_parameter_index(prepared, name.c_str());
            if (p.index == 0) unknown.push_back(name);
        }
        if (!unknown.empty()) {
            detailArguments_ = unknown;
            fail(SQLITE_ERROR, int(player::sql::SqlApiDetail::MissingParameters),
                 (listOfNames(unknown) + " parameter name(s) found in parameters property but not in the SQL "
                                         "specified.")
                     .c_str());
            statement_->reset();
            parameters_.clear();
            return false;
        }
        int rc = SQLITE_OK;
        for (const StatementParameter& p : parameters_) {
            switch (p.type) {
            case StatementParameter::kInt:
            case StatementParameter::kBoolean:
                rc = sqlite3_bind_int(prepared, p.index, p.intValue);
                break;
            case StatementParameter::kDouble:
                rc = sqlite3_bind_double(prepared, p.index, p.doubleValue);
                break;
            case StatementParameter::kText:
            case StatementParameter::kXml:
            case StatementParameter::kXmlList:
                rc = sqlite3_bind_text16(prepared, p.index, p.text.data(), int(p.text.size() * 2),
                                         SQLITE_TRANSIENT);
                break;
            case StatementParameter::kObject:
                rc = sqlite3_bind_blob(prepared, p.index, p.bytes.data(), int(p.bytes.size()),
                                       SQLITE_TRANSIENT);
                break;
            case StatementParameter::kDate:
                rc = player::sql::bindDate(prepared, p.index, p.date);
                break;
            case StatementParameter::kNull:
                rc = sqlite3_bind_null(prepared, p.index);
                break;
            }
            if (rc != SQLITE_OK) break;
        }
        parameters_.clear();
        if (rc != SQLITE_OK) {
            resultCode_ = rc & 0xff;
            fetchEngineDetail(handle);
            statement_->reset();
            return false;
        }
        return true;
    }

    static std::string UTF8Of(const std::u16string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); i++) {
            uint32_t c = text[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            }
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    // 'a' alone, 'a' and 'b', 'a', 'b' and 'c'.
    static std::string listOfNames(const std::vector<std::string>& names) {
        std::string out;
        for (size_t i = 0; i < names.size(); i++) {
            if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
            out += "'" + names[i] + "'";
        }
        return out;
    }

    int fetchRows(SqlEngineConnection* handle, sqlite3_stmt* prepared) {
        if (prefetch_ == 0 || prefetch_ < -1) return SQLITE_OK;
        std::vector<StatementRow> batch;
        size_t batchBytes = 0;
        int taken = 0;
        int rc = SQLITE_OK;
        for (;;) {
            if (isCancelled()) return rc;
            if (prefetch_ > 0 && taken >= prefetch_) break;
            rc = handle->step(prepared);
            if (rc != SQLITE_ROW) break;
            taken++;
            if (!columns_) columns_ = columnsOf(prepared);
            size_t bytes = 0;
            StatementRow row = copyRow(prepared, bytes);
            if (synchronous()) {
                Atom value = rowObject(statement_, *columns_, row);
                statement_->rows()->push(&value, 1);
                continue;
            }
            batch.push_back(std::move(row));
            batchBytes += bytes;
            if (batchBytes >= size_t(kStatementBatchBytes)) {
                postBatch(batch);
                batchBytes = 0;
            }
        }
        if (!batch.empty() && !isCancelled()) postBatch(batch);
        return rc;
    }

    void postBatch(std::vector<StatementRow>& batch) {
        if (SqlWorker* w = worker())
            w->postCompletion(new SqlRowBatchMessage(statement_, columns_, std::move(batch)));
        batch.clear();
    }

    static StatementColumns columnsOf(sqlite3_stmt* prepared) {
        auto columns = std::make_shared<std::vector<StatementColumn>>();
        const int count = sqlite3_column_count(prepared);
        for (int i = 0; i < count; i++) {
            StatementColumn column;
            if (const void* name = sqlite3_column_name16(prepared, i))
                column.name = static_cast<const char16_t*>(name);
            for (char16_t& c : column.name)
                if (c == u'.') c = u'_';
            column.code = player::sql::columnTypeCode(prepared, i);
            columns->push_back(std::move(column));
        }
        return columns;
    }

    static StatementRow copyRow(sqlite3_stmt* prepared, size_t& bytes) {
        const int count = sqlite3_column_count(prepared);
        StatementRow row(static_cast<size_t>(count));
        bytes = size_t(count) * 8;
        for (int i = 0; i < count; i++) {
            StatementCell& cell = row[size_t(i)];
            cell.type = sqlite3_column_type(prepared, i);
            switch (cell.type) {
            case SQLITE_INTEGER:
                cell.integer = sqlite3_column_int64(prepared, i);
                bytes += 8;
                break;
            case SQLITE_FLOAT:
                cell.real = sqlite3_column_double(prepared, i);
                bytes += 8;
                break;
            case SQLITE_TEXT: {
                const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(prepared, i));
                const int length = sqlite3_column_bytes16(prepared, i) / 2;
                if (text) cell.text.assign(text, size_t(length));
                bytes += size_t(length + 1) * 2;
                break;
            }
            case SQLITE_BLOB: {
                const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(prepared, i));
                const int length = sqlite3_column_bytes(prepared, i);
                if (data) cell.bytes.assign(data, data + length);
                bytes += size_t(length);
                break;
            }
            default:
                break;
            }
        }
        return row;
    }

    static void onUpdate(void* self, int action, const char*, const char* table, sqlite3_int64 rowId) {
        auto* operation = static_cast<SqlStatementOperation*>(self);
        SQLConnectionObject* connection = operation->connection();
        if (!connection) return;
        const std::string name = table ? table : "";
        if (operation->synchronous()) {
            // Script must not run inside the engine's hook: the events go
            // out once the statement has stepped.
            operation->pendingUpdates_.push_back({action, name, double(rowId)});
            return;
        }
        if (SqlWorker* w = operation->worker())
            w->postCompletion(new SqlUpdateMessage(connection, action, name, double(rowId)));
    }

    SQLStatementObject* statement_;
    bool holdsStatement_ = true;
    bool hasText_;
    std::u16string text_;
    std::vector<StatementParameter> parameters_;
    bool finalizeFirst_;
    int32_t prefetch_;
    bool updateHook_;
    double lastInsertRowID_ = 0;
    double rowsAffected_ = 0;
    StatementColumns columns_;
    struct PendingUpdate {
        int action;
        std::string table;
        double rowId;
    };
    std::vector<PendingUpdate> pendingUpdates_;
};

// The parameter records of the parameters object, in its enumeration order.
std::vector<StatementParameter> parametersOf(Toplevel* toplevel, Atom parameters) {
    std::vector<StatementParameter> records;
    ScriptObject* object = atomIsObject(parameters) ? QvmCore::atomToScriptObject(parameters) : nullptr;
    if (!object) return records;
    QvmCore* core = toplevel->core();
    for (int32_t index = object->enumNextIndex(0); index > 0; index = object->enumNextIndex(index)) {
        const Atom key = object->enumName(index);
        const Atom value = object->enumValue(index);
        StatementParameter p;
        if (atomIsIntptr(key)) {
            p.index = atomGetInt(key);
        } else {
            p.named = true;
            p.name = utf16Of(core->atomToString(key));
        }
        ScriptObject* valueObject = atomIsObject(value) ? QvmCore::atomToScriptObject(value) : nullptr;
        if (atomIsNull(value) || atomIsUndefined(value)) {
            p.type = StatementParameter::kNull;
        } else if (atomIsBoolean(value)) {
            p.type = StatementParameter::kBoolean;
            p.intValue = atomGetBoolean(value) ? 1 : 0;
        } else if (atomIsNumber(value)) {
            const double number = core->atomToNumber(value);
            if (number == std::floor(number) && number >= -2147483648.0 && number <= 2147483647.0) {
                p.type = StatementParameter::kInt;
                p.intValue = int32_t(number);
            } else {
                p.type = StatementParameter::kDouble;
                p.doubleValue = number;
            }
        } else if (atomIsString(value)) {
            p.type = StatementParameter::kText;
            p.text = utf16Of(static_cast<String*>(atomPtr(value)));
        } else if (auto* date = dynamic_cast<DateObject*>(valueObject)) {
            p.type = StatementParameter::kDate;
            const double t = date->getTime();
            if (std::isfinite(t) && std::fabs(t) <= 8.64e15) {
                p.date.year = int(date->getFullYear());
                p.date.month = int(date->getMonth()) + 1;
                p.date.day = int(date->getDate());
                p.date.hour = int(date->getHours());
                p.date.minute = int(date->getMinutes());
                p.date.second = int(date->getSeconds());
                p.date.millisecond = int(date->getMilliseconds());
            } else {
                p.date = player::sql::SqlDateComponents{0, 1, 0, 0, 0, 0, 0};
            }
        } else if (auto* xml = dynamic_cast<XMLObject*>(valueObject)) {
            p.type = StatementParameter::kXml;
            p.text = utf16Of(xml->toXMLString());
        } else if (auto* list = dynamic_cast<XMLListObject*>(valueObject)) {
            p.type = StatementParameter::kXmlList;
            p.text = utf16Of(list->toXMLString());
        } else {
            p.type = StatementParameter::kObject;
            ClassClosure* cls = builtinClass(toplevel, Toplevel::kClassByteArray);
            Atom argv[1] = {cls->atom()};
            auto* bytes = static_cast<ByteArrayObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
            bytes->writeObject(value);
            const ByteArray& data = bytes->byteArray();
            p.bytes.assign(data.bytes(), data.bytes() + data.getLength());
        }
        records.push_back(std::move(p));
    }
    return records;
}

} // namespace

// ---- The statement object

SQLStatementObject::SQLStatementObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {
    results_ = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
}

SQLStatementObject::~SQLStatementObject() {
    // No job is pending here: a job holds its statement (counted and
    // traced) until it is delivered or dropped, so the worker never uses a
    // statement the collector has freed, and a result is not lost to the
    // timing of a collection.
    if (SQLConnectionObject* connection = connection_) connection->removeStatement(this);
    if (prepared_) sqlite3_finalize(prepared_);
    prepared_ = nullptr;
}

ScriptObject* SQLStatementObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(SQLStatementObject)))
        SQLStatementObject(cls->ivtable(), cls->prototype());
}

bool SQLStatementObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        connection_.trace(gc);
        itemClass_.trace(gc);
        results_.trace(gc);
        rows_.trace(gc);
    }
    return more;
}

void SQLStatementObject::set_sqlConnection(SQLConnectionObject* connection) {
    if (connection == connection_) return;
    if (SQLConnectionObject* old = connection_) old->removeStatement(this);
    connection_ = connection;
    if (connection) connection->addStatement(this);
}

ClassClosure* SQLStatementObject::get_itemClass() {
    if (ClassClosure* cls = itemClass_) return cls;
    return toplevel()->objectClass();
}

ScriptObject* SQLStatementObject::getResult() {
    ArrayObject* results = results_;
    if (!results || results->getLength() == 0) return nullptr;
    return QvmCore::atomToScriptObject(results->pop());
}

void SQLStatementObject::pushResult(Atom result) {
    results_->push(&result, 1);
}

ArrayObject* SQLStatementObject::rows() {
    if (!rows_) rows_ = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    return rows_;
}

bool SQLStatementObject::isSQLComplete(String* text) {
    const std::u16string units = utf16Of(text) + u'\0';
    return sqlite3_complete16(units.data()) != 0;
}

void SQLStatementObject::reset() {
    if (prepared_) sqlite3_finalize(prepared_);
    prepared_ = nullptr;
    complete_ = true;
    kind_ = -1;
    cancelRequested_.store(false);
}

void SQLStatementObject::cancelRequest() {
    SQLConnectionObject* connection = connection_;
    SqlOperation* job = pendingJob_;
    const bool mayRunOnWorker = job && !job->synchronous() && !job->isJobFinished();
    if (!connection || connection->synchronous() || !mayRunOnWorker) reset();
    if (executing_ || !complete_) cancelRequested_.store(true);
}

void SQLStatementObject::internalCancel() {
    cancelRequest();
}

void SQLStatementObject::submit(String* text, Atom parameters, bool finalize, int32_t prefetch,
                                ResponderObject* responder) {
    SQLConnectionObject* connection = connection_;
    if (!connection) return;
    const bool hasText = text != nullptr;
    std::vector<StatementParameter> records;
    if (hasText) records = parametersOf(toplevel(), parameters);
    executing_ = true;
    deliveredBatches_ = 0;
    const bool finalizeFirst = finalize || reprepare_;
    reprepare_ = false;
    submitSqlOperation(connection,
                       new SqlStatementOperation(connection, this, responder, hasText, utf16Of(text),
                                                 std::move(records), finalizeFirst, prefetch));
}

void SQLStatementObject::internalExecute(String* text, Atom parameters, bool finalize, int32_t prefetch,
                                         ResponderObject* responder) {
    submit(text ? text : core()->internStaticLatin1(""), parameters, finalize, prefetch, responder);
}

void SQLStatementObject::internalNext(int32_t prefetch, ResponderObject* responder) {
    submit(nullptr, nullObjectAtom, false, prefetch, responder);
}

} // namespace qvmplus
