#include "api/display3d/Span3D.h"

#include <cstring>

#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

namespace {

struct SpanRow {
    const char* metric;
    player::QmfStaticTraits traits;
};

// Each span's members follow an empty first name, so that a span without
// members has a list too.
#define SPAN3D(id, metric, type, ...)                                                                        \
    constexpr const char* k##id##Members[] = {"" __VA_OPT__(, ) __VA_ARGS__};
#include "api/display3d/Spans3D.def"
#undef SPAN3D

const SpanRow kRows[] = {
#define SPAN3D(id, metric, type, ...)                                                                        \
    {metric, player::QmfStaticTraits(type, k##id##Members + 1,                                               \
                                     uint32_t(sizeof(k##id##Members) / sizeof(k##id##Members[0]) - 1))},
#include "api/display3d/Spans3D.def"
#undef SPAN3D
};

} // namespace

player::Telemetry* Span3D::telemetryOf(ScriptObject* object) {
    auto* core = object ? static_cast<player::PlayerQvmCore*>(object->core()) : nullptr;
    player::CorePlayer* owner = core ? core->player() : nullptr;
    return player::telemetryOf(owner);
}

Span3D::Span3D(player::Telemetry* telemetry, Span3DId id) : QmfObject(false), id_(id) {
    if (!telemetry || !telemetry->isActive()) return;
    telemetry_ = telemetry;
    start_ = telemetry->currentTime();
    telemetry->enterSpan();
}

Span3D::~Span3D() {
    if (telemetry_) telemetry_->leaveSpan();
}

Span3D& Span3D::bytes(const void* data, size_t length) {
    if (!telemetry_) return *this;
    Value v{Value::kBytes, 0, 0, {}};
    if (data && length)
        v.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    return add(std::move(v));
}

void Span3D::done() {
    if (!telemetry_) return;
    if (telemetry_->isActive()) telemetry_->writeSpanObject(metric(id_), start_, this, false, false);
    telemetry_->leaveSpan();
    telemetry_ = nullptr;
}

void Span3D::record() {
    if (!telemetry_) return;
    if (telemetry_->isActive()) telemetry_->writeValue(metric(id_), this, false);
    telemetry_->leaveSpan();
    telemetry_ = nullptr;
}

const player::QmfTraits* Span3D::getTraits() const {
    return &traits(id_);
}

void Span3D::writeMembers(player::TelemetryQmfWriter& writer) const {
    for (const Value& v : values_) {
        switch (v.kind) {
        case Value::kInt:
            writer.writeInt(int32_t(v.integer));
            break;
        case Value::kUInt:
            writer.writeUInt(uint32_t(v.integer));
            break;
        case Value::kDouble:
            writer.writeDouble(v.number);
            break;
        case Value::kBool:
            writer.writeBoolean(v.integer != 0);
            break;
        case Value::kId:
            writer.writeUInt64(uint64_t(v.integer));
            break;
        case Value::kBytes:
            writer.writeBytesValue(v.data.data(), uint32_t(v.data.size()));
            break;
        }
    }
}

const char* Span3D::metric(Span3DId id) {
    return kRows[uint32_t(id)].metric;
}

const player::QmfTraits& Span3D::traits(Span3DId id) {
    return kRows[uint32_t(id)].traits;
}

} // namespace qvmplus
