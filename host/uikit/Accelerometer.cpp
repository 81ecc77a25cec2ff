#include "host/uikit/Accelerometer.h"

namespace hostuikit {

Accelerometer& Accelerometer::shared() {
    static Accelerometer* accelerometer = new Accelerometer;
    return *accelerometer;
}

void Accelerometer::deliver(const Acceleration& acceleration) {
    if (delegate_) delegate_->didAccelerate(this, acceleration);
}

void Accelerometer::reset() {
    delegate_ = nullptr;
    updateInterval_ = 0.1;
}

} // namespace hostuikit
