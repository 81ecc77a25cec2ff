#include "api/system/TelemetryClass.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/telemetry/Telemetry.h"

namespace qvmplus {

TelemetryClass::TelemetryClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

player::Telemetry* TelemetryClass::session() {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    return player ? player->telemetry() : nullptr;
}

double TelemetryClass::get_spanMarker() {
    player::Telemetry* telemetry = session();
    return telemetry && telemetry->isActive() ? static_cast<double>(telemetry->currentTime()) : 0.0;
}

bool TelemetryClass::get_connected() {
    player::Telemetry* telemetry = session();
    return telemetry && telemetry->isConnected();
}

void TelemetryClass::sendMetric(String* metric, Atom value) {
    (void)metric;
    (void)value;
}

void TelemetryClass::sendSpanMetric(String* metric, double startSpanMarker, Atom value) {
    (void)metric;
    (void)startSpanMarker;
    (void)value;
}

bool TelemetryClass::registerCommandHandler(String* commandName, ScriptObject* handler) {
    (void)commandName;
    (void)handler;
    return false;
}

bool TelemetryClass::unregisterCommandHandler(String* commandName) {
    (void)commandName;
    return true;
}

} // namespace qvmplus
