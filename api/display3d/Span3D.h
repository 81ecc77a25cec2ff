// The span a 3D script call writes on its player's telemetry session: timed
// from its construction, written (with its payload object of typed members)
// only by done(), so that a call that raises before its work writes none.
// Without an active session it costs a check and nothing more.
#pragma once

#include <cstdint>
#include <vector>

#include "player/telemetry/QmfObject.h"
#include "player/telemetry/Telemetry.h"

namespace qvmplus {

enum class Span3DId : uint32_t {
#define SPAN3D(id, ...) id,
#include "api/display3d/Spans3D.def"
#undef SPAN3D
};

class ScriptObject;

class Span3D : public player::QmfObject {
public:
    // The telemetry of object's player; null when there is none.
    static player::Telemetry* telemetryOf(ScriptObject* object);

    Span3D(player::Telemetry* telemetry, Span3DId id);
    ~Span3D() override;
    Span3D(const Span3D&) = delete;
    Span3D& operator=(const Span3D&) = delete;

    // Whether anything is recorded: the members need not be made otherwise.
    bool active() const { return telemetry_ != nullptr; }
    Span3D& i(int32_t v) { return add(Value{Value::kInt, int64_t(v), 0, {}}); }
    Span3D& u(uint32_t v) { return add(Value{Value::kUInt, int64_t(v), 0, {}}); }
    Span3D& d(double v) { return add(Value{Value::kDouble, 0, v, {}}); }
    Span3D& b(bool v) { return add(Value{Value::kBool, v ? 1 : 0, 0, {}}); }
    // A script object's identity.
    Span3D& id(const void* object) { return add(Value{Value::kId, int64_t(uintptr_t(object)), 0, {}}); }
    Span3D& bytes(const void* data, size_t length);
    // Writes the span with its payload.
    void done();
    // Writes the payload as a value record of the metric instead.
    void record();

    // ---- QmfObject
    const player::QmfTraits* getTraits() const override;
    void writeMembers(player::TelemetryQmfWriter& writer) const override;
    bool transient() const override { return true; }

    // The metric and payload type of a span (tests).
    static const char* metric(Span3DId id);
    static const player::QmfTraits& traits(Span3DId id);

private:
    struct Value {
        enum Kind : uint8_t { kInt, kUInt, kDouble, kBool, kId, kBytes } kind;
        int64_t integer;
        double number;
        std::vector<uint8_t> data;
    };
    Span3D& add(Value v) {
        if (telemetry_) values_.push_back(std::move(v));
        return *this;
    }

    player::Telemetry* telemetry_ = nullptr;
    Span3DId id_;
    uint64_t start_ = 0;
    std::vector<Value> values_;
};

} // namespace qvmplus
