// The native half of vantel.profiler:Telemetry, a class of static members
// only: the session clock of the calling content's player, whether a
// profiling tool is connected, and the content's own metrics, spans and
// command handlers. Metrics, spans and handlers of content go through the
// player's telemetry of content values (PlayerTelemetry): metrics count only
// once the content started detailed metrics, and without telemetry nothing
// is recorded, nothing raises, registering answers false and unregistering
// true. Content names may not begin with "." (ArgumentError 2004). The
// class object installs the conversion of script values the player core
// uses.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace player {
class PlayerTelemetry;
class Telemetry;
} // namespace player

namespace qvmplus {

class String;

class TelemetryClass : public ClassClosure {
public:
    explicit TelemetryClass(VTable* cvtable);

    // Microseconds on the session clock while a session is open, else 0.
    double get_spanMarker();
    // False without a session; the session has no transport to a tool yet,
    // so false with one too.
    bool get_connected();
    void sendMetric(String* metric, Atom value);
    void sendSpanMetric(String* metric, double startSpanMarker, Atom value);
    bool registerCommandHandler(String* commandName, ScriptObject* handler);
    bool unregisterCommandHandler(String* commandName);

private:
    player::Telemetry* session();
    player::PlayerTelemetry* playerTelemetry();
    // The player's telemetry when detailed metrics run (after the name's
    // check), else null.
    player::PlayerTelemetry* metricsTarget(String* metric);
};

} // namespace qvmplus
