// Times one named span on a telemetry sink (null: nothing happens).
#pragma once

#include "gc/Telemetry.h"

namespace HXgc {

class TelemetrySpan {
public:
    TelemetrySpan(Telemetry* sink, const char* name) : sink_(sink), name_(name) {
        if (!sink_) return;
        if (sink_->enabled) start_ = sink_->clock();
        sink_->spanDepth += 1;
    }
    ~TelemetrySpan() {
        if (!sink_) return;
        if (sink_->enabled) sink_->recordSpan(name_, start_, 0, 0);
        if (sink_->spanDepth >= 1) sink_->spanDepth -= 1;
    }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

private:
    Telemetry* sink_;
    const char* name_;
    uint64_t start_ = 0;
};

} // namespace HXgc
