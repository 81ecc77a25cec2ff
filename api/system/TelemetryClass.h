// The native half of vantel.profiler:Telemetry, a class of static members
// only: the session clock of the calling content's player, whether a
// profiling tool is connected, and the content's own metrics, spans and
// command handlers. Metrics, spans and handlers of content go through the
// player's telemetry of content values (detailed metrics, the script-value
// writer, the handler table); this player has none yet, so they are taken
// and dropped exactly as when telemetry is not configured: nothing is
// recorded, nothing raises, registering answers false and unregistering
// true.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace player {
class Telemetry;
}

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
};

} // namespace qvmplus
