// Times one named span on a telemetry sink (null: nothing happens).
#pragma once

#include "gc/Telemetry.h"

namespace HXgc {

class TelemetrySpan {
public:
    TelemetrySpan(Telemetry* sink, const char* name) : sink_(sink), name_(name) {
        if (!sink_) return;
        if (sink_->isEnabled()) start_ = sink_->clock();
        sink_->enterSpan();
    }
    ~TelemetrySpan() {
        if (!sink_) return;
        if (sink_->isEnabled()) sink_->recordSpan(name_, start_, false, false);
        sink_->leaveSpan();
    }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

private:
    Telemetry* sink_;
    const char* name_;
    uint64_t start_ = 0;
};

} // namespace HXgc
