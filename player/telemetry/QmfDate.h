// A date value (kind 8): milliseconds since 1970-01-01.
#pragma once

#include "player/telemetry/QmfObject.h"

namespace player {

class QmfDate : public QmfCounted {
public:
    explicit QmfDate(double millis) : millis_(millis) {}
    uint8_t kind() const override { return 8; }
    double millis() const { return millis_; }

private:
    double millis_;
};

} // namespace player
