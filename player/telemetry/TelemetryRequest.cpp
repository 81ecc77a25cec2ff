#include "player/telemetry/TelemetryRequest.h"

#include <cstring>

#include "player/telemetry/QmfArray.h"
#include "player/telemetry/QmfValue.h"

namespace player {

namespace {

constexpr const char* kRequestMembers[] = {"method", "params", "id"};

class RequestTraits : public QmfStaticTraits {
public:
    RequestTraits() : QmfStaticTraits(".request", kRequestMembers, 3) {}
    QmfObject* newInstance(QmfCodecContext* context) const override {
        (void)context;
        return new TelemetryRequest();
    }
};

const RequestTraits kRequestTraits;

} // namespace

const QmfTraits* TelemetryRequest::traits() {
    return &kRequestTraits;
}

TelemetryRequest::~TelemetryRequest() {
    releaseContents();
}

int32_t TelemetryRequest::referencesInto(const QmfCycleGroup* group) const {
    return params_ && params_->cycleGroup() == group ? 1 : 0;
}

void TelemetryRequest::releaseContents() {
    if (params_) params_->release();
    params_ = nullptr;
}

bool TelemetryRequest::readMember(QmfReader& reader, const char* name) {
    if (std::strcmp(name, "method") == 0) {
        method_ = reader.readStringValue();
        return true;
    }
    if (std::strcmp(name, "params") == 0) {
        if (params_) params_->release();
        params_ = reader.readArray();
        return true;
    }
    if (std::strcmp(name, "id") == 0) {
        const uint8_t marker = reader.peekMarker();
        if (reader.error()) return true;
        if (marker == QmfValue::kNull || marker == QmfValue::kUndefined) {
            reader.skipValue();
            id_ = -1;
            hasId_ = false;
        } else {
            id_ = reader.readInt();
            hasId_ = !reader.error();
        }
        return true;
    }
    return false;
}

} // namespace player
