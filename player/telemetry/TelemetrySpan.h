// The stack objects with which the player times a piece of work on its
// telemetry session (null when telemetry is not configured): the span reads
// the session clock when it begins and records a ".span" when it goes out of
// scope, subject to the metric filter and, unless forced, the span
// threshold. The value spans record a ".spanValue" with their value instead.
//
// A span that begins while a session is open raises the session's depth for
// its life; every ending lowers it once. Over a null sink or a closed
// session a span costs a few stores and one relaxed load at each end, and
// takes no lock.
#pragma once

#include <cstdint>

#include "player/telemetry/Telemetry.h"

namespace player {

class TelemetrySpan {
public:
    // `name` must outlive the span (a string constant, in practice).
    TelemetrySpan(Telemetry* sink, const char* name, bool force = false) { begin(sink, name, force); }
    virtual ~TelemetrySpan() { end(); }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

protected:
    // Measures from now when the session is open, from 0 otherwise.
    void begin(Telemetry* sink, const char* name, bool force) {
        sink_ = sink;
        name_ = name;
        force_ = force;
        start_ = 0;
        counted_ = false;
        if (sink_ && sink_->isActive()) {
            start_ = sink_->currentTime();
            sink_->enterSpan();
            counted_ = true;
        }
    }
    void end() {
        if (!sink_) return;
        if (sink_->isActive()) sink_->writeSpan(name_, start_, force_, false);
        release();
    }
    // Lowers the depth the beginning raised and forgets the session, so that
    // the base ending does nothing more.
    void release() {
        if (counted_) sink_->leaveSpan();
        counted_ = false;
        sink_ = nullptr;
    }

    Telemetry* sink_;
    const char* name_;
    uint64_t start_;
    bool force_;
    bool counted_;
};

class TelemetryIntSpan : public TelemetrySpan {
public:
    TelemetryIntSpan(Telemetry* sink, const char* name, int32_t value, bool force = false)
        : TelemetrySpan(sink, name, force), value_(value) {}
    ~TelemetryIntSpan() override {
        if (!sink_) return;
        if (sink_->isActive()) sink_->writeSpanInt(name_, start_, value_, force_, false);
        release();
    }

private:
    int32_t value_;
};

class TelemetryUIntSpan : public TelemetrySpan {
public:
    TelemetryUIntSpan(Telemetry* sink, const char* name, uint32_t value, bool force = false)
        : TelemetrySpan(sink, name, force), value_(value) {}
    ~TelemetryUIntSpan() override {
        if (!sink_) return;
        if (sink_->isActive()) sink_->writeSpanUInt(name_, start_, value_, force_, false);
        release();
    }

private:
    uint32_t value_;
};

// The text must outlive the span, like its name.
class TelemetryTextSpan : public TelemetrySpan {
public:
    TelemetryTextSpan(Telemetry* sink, const char* name, const char* text, bool force = false)
        : TelemetrySpan(sink, name, force), text_(text) {}
    ~TelemetryTextSpan() override {
        if (!sink_) return;
        if (sink_->isActive()) sink_->writeSpanString(name_, start_, text_, force_, false);
        release();
    }

private:
    const char* text_;
};

} // namespace player
