// The profiling tool's side of a session for tests: it writes requests with
// tables of its own, and reads the player's stream back, each top-level
// value as a line of text (class{member=value,...}).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "player/telemetry/QmfArray.h"
#include "player/telemetry/QmfByteArray.h"
#include "player/telemetry/QmfClassRegistry.h"
#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfObject.h"
#include "player/telemetry/QmfReadTables.h"
#include "player/telemetry/QmfReferenceTables.h"
#include "player/telemetry/QmfTypedObject.h"
#include "player/telemetry/QmfValue.h"
#include "player/telemetry/QmfVector.h"
#include "player/telemetry/TelemetryQmfWriter.h"

namespace player::telemetry_test {

// The value a request carries as its params: an array of one string, one
// integer or one double, a bare string, or nothing.
struct Param {
    enum Kind { kNone, kString, kInt, kDouble, kBareString } kind = kNone;
    std::string text;
    double number = 0;

    static Param none() { return {}; }
    static Param string(const char* t) { return {kString, t, 0}; }
    static Param integer(int32_t v) { return {kInt, "", double(v)}; }
    static Param real(double v) { return {kDouble, "", v}; }
    static Param bare(const char* t) { return {kBareString, t, 0}; }
};

class ToolSide : public TelemetryByteSink {
public:
    ToolSide() : writer_(&context_, this) {}

    void sendBytes(const uint8_t* bytes, size_t count) override {
        out_.insert(out_.end(), bytes, bytes + count);
    }

    // The bytes of one request (the tool's tables carry over from the last).
    std::vector<uint8_t> request(const char* method, const Param& param, std::optional<int32_t> id) {
        const RequestOut object(method, param, id);
        writer_.writeObject(&object);
        writer_.sendBuffered();
        std::vector<uint8_t> bytes;
        bytes.swap(out_);
        return bytes;
    }

    // Every complete top-level value of the player's bytes so far.
    std::vector<std::string> read(const std::vector<uint8_t>& stream) {
        if (stream.size() > fed_) {
            incoming_.append(stream.data() + fed_, stream.size() - fed_);
            fed_ = stream.size();
        }
        std::vector<std::string> lines;
        QmfReader& reader = incoming_.reader();
        while (reader.available()) {
            QmfValue value;
            if (!reader.readValue(&value)) break;
            reads_.clearObjects();
            lines.push_back(describe(value));
        }
        return lines;
    }

    static std::string describe(const QmfValue& value) {
        char cell[64];
        switch (value.marker()) {
        case QmfValue::kUndefined:
            return "undefined";
        case QmfValue::kNull:
            return "null";
        case QmfValue::kFalse:
            return "false";
        case QmfValue::kTrue:
            return "true";
        case QmfValue::kInteger:
            return std::to_string(value.integer());
        case QmfValue::kDouble:
            std::snprintf(cell, sizeof cell, "%.17g", value.number());
            return std::string(cell) + "d";
        case QmfValue::kString:
            return std::string("\"") + value.text() + "\"";
        case QmfValue::kObject: {
            auto* object = dynamic_cast<QmfTypedObject*>(value.container());
            if (!object) return "object";
            const QmfTraits* traits = object->getTraits();
            std::string out = std::string(traits->className()) + "{";
            for (uint32_t i = 0; i < traits->memberCount(); ++i) {
                if (i) out += ",";
                out += traits->memberName(i);
                out += "=";
                const QmfValue* member = object->member(traits->memberName(i));
                out += member ? describe(*member) : "?";
            }
            return out + "}";
        }
        case QmfValue::kIntVector:
        case QmfValue::kUIntVector:
        case QmfValue::kDoubleVector: {
            // <e,e,...>, "fixed" before a fixed vector.
            auto* vector = dynamic_cast<QmfVector*>(value.container());
            if (!vector) return "vector";
            std::string out = vector->fixed() ? "fixed<" : "<";
            for (uint32_t i = 0; i < vector->length(); ++i) {
                if (i) out += ",";
                std::snprintf(cell, sizeof cell, "%.17g", vector->number(i));
                out += cell;
            }
            return out + ">";
        }
        case QmfValue::kByteArray: {
            // The bytes as text, a NUL shown as '|'.
            auto* bytes = dynamic_cast<QmfByteArray*>(value.container());
            if (!bytes) return "bytes";
            std::string out = "bytes(";
            for (uint32_t i = 0; i < bytes->length(); ++i)
                out += bytes->data()[i] ? char(bytes->data()[i]) : '|';
            return out + ")";
        }
        default:
            return "kind" + std::to_string(value.marker());
        }
    }

private:
    class RequestOut : public QmfObject {
    public:
        RequestOut(const char* method, const Param& param, std::optional<int32_t> id)
            : QmfObject(false), method_(method), param_(param), id_(id) {}
        bool transient() const override { return true; }
        const QmfTraits* getTraits() const override {
            static const char* const kMembers[] = {"method", "params", "id"};
            static const QmfStaticTraits traits(".request", kMembers, 3);
            return &traits;
        }
        void writeMembers(TelemetryQmfWriter& writer) const override {
            if (method_)
                writer.writeStringValue(method_);
            else
                writer.writeNull();
            QmfValue item;
            switch (param_.kind) {
            case Param::kNone:
                writer.writeNull();
                break;
            case Param::kBareString:
                writer.writeStringValue(param_.text.c_str());
                break;
            default: {
                if (param_.kind == Param::kString) item.setString(param_.text.c_str());
                if (param_.kind == Param::kInt) item.setInteger(int32_t(param_.number));
                if (param_.kind == Param::kDouble) item.setDouble(param_.number);
                QmfArray* list = new QmfArray();
                list->appendValue(item);
                QmfValue listValue;
                listValue.setContainer(QmfValue::kArray, list, false);
                writer.writeQmfValue(&listValue);
            }
            }
            if (id_)
                writer.writeInt(*id_);
            else
                writer.writeNull();
        }

    private:
        const char* method_;
        Param param_;
        std::optional<int32_t> id_;
    };

    QmfReferenceTables references_;
    QmfReadTables reads_;
    QmfClassRegistry registry_;
    QmfCodecContext context_{&references_, &reads_, &registry_};
    TelemetryQmfWriter writer_;
    std::vector<uint8_t> out_;
    QmfByteArray incoming_{&context_};
    size_t fed_ = 0;
};

} // namespace player::telemetry_test
