// The player's trace output and telemetry (PlayerTracing.cpp): a script's
// trace lines, the platform's debugger interface that hears them, and the
// telemetry session the player records into with the spans of its content
// files, its metrics and texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/DebuggerHost.h"
#include "player/core/PlayerPart.h"

namespace player {

class PlayerTelemetry;
class SocketTransport;
class Telemetry;
class TelemetryStreamSink;

class PlayerTracing final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // A script's trace output: the platform log when ErrorReportingEnable
    // or TraceOutputFileEnable is set, a ".trace" record while telemetry is
    // active, and the debugger interface's trace line.
    void trace(const char* message);
    // The platform's debugger interface (DebuggerHost::none() until the
    // platform player gives its own; not owned): the trace lines and what
    // the security model reports.
    DebuggerHost& debugger() const { return *debugger_; }
    void setDebugger(DebuggerHost* host) { debugger_ = host ? host : &DebuggerHost::none(); }
    // Codes of the URL events told to the debugger.
    static constexpr int32_t kUrlEventDotDot = 0;
    static constexpr int32_t kUrlEventRemoteReadsLocal = 51;
    // A URL event for the debugger: a refused URL and the URL of the
    // content that asked for it, on the debugger's trace line.
    void debuggerUrlEvent(int32_t code, const std::string& url, const std::string& requesterUrl);

    // The telemetry session the player records into: the one its start-up
    // made when the telemetry configuration names a tool's address (owned,
    // with its stream and transport), or one a test sets (not owned).
    void setTelemetry(Telemetry* telemetry) { telemetry_ = telemetry; }
    Telemetry* telemetry() const { return telemetry_; }
    // A session is set and active.
    bool telemetryActive() const;
    // Spans of the content files: a span from begin to end, with its value,
    // while telemetry is active.
    void beginSpan(const char* name, int64_t value);
    void endSpan(const char* name);
    void recordMetric(const char* name, int64_t value);
    void recordText(const char* name, const std::string& value);
    // The content's side of the session; null when telemetry is off.
    PlayerTelemetry* playerTelemetry() const { return playerTelemetry_; }

    // Reads the telemetry configuration and, when it names a host, makes
    // the transport and the session and starts it; the teardown deletes the
    // session (its last flush) before the transport.
    void startTelemetry();
    void stopTelemetry();
    // Once a tick: the transport's socket, then the session (the tool's
    // requests, its stream) and the periodic metrics.
    void serviceTelemetry();

private:
    struct OpenSpan {
        uint64_t start;
        int64_t value;
        bool timed;
    };
    DebuggerHost* debugger_ = &DebuggerHost::none();
    Telemetry* telemetry_ = nullptr;
    // What the telemetry start-up made; null when telemetry is off.
    SocketTransport* telemetryTransport_ = nullptr;
    TelemetryStreamSink* telemetryStream_ = nullptr;
    Telemetry* ownedTelemetry_ = nullptr;
    PlayerTelemetry* playerTelemetry_ = nullptr;
    std::vector<OpenSpan> spans_;
};

// The trace output and telemetry of player, for code that needs nothing
// else of it.
PlayerTracing& tracingOf(CorePlayer& player);

} // namespace player
