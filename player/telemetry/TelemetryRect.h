// ".rect" {xmin, xmax, ymin, ymax}: a rectangle recorded as the value of a
// ".value" record (the view size, stage rectangles).
#pragma once

#include <cstdint>

#include "player/telemetry/QmfObject.h"

namespace player {

class TelemetryRect : public QmfObject {
public:
    TelemetryRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
        : QmfObject(false), xmin_(xmin), xmax_(xmax), ymin_(ymin), ymax_(ymax) {}
    static const QmfTraits* traits();
    const QmfTraits* getTraits() const override { return traits(); }
    void writeMembers(TelemetryQmfWriter& writer) const override;
    bool transient() const override { return true; }

private:
    int32_t xmin_, xmax_, ymin_, ymax_;
};

} // namespace player
