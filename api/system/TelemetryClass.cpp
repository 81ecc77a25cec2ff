#include "api/system/TelemetryClass.h"

#include <cmath>

#include "api/system/ScriptValueConversion.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/ScriptTelemetryValues.h"
#include "player/core/TelemetrySampler.h"
#include "player/security/SecurityContext.h"
#include "player/telemetry/QmfArray.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryRecords.h"
#include "player/telemetry/TelemetryRequest.h"
#include "vm/classes/FunctionObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

uint32_t contentVersionOf(Toplevel* globals) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(globals->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    return player ? uint32_t(player->rootContentVersion()) : 0;
}

// The conversion the player core reaches for script values.
class TelemetryScriptValues : public player::ScriptTelemetryValues {
public:
    void writeValue(player::Telemetry* session, const char* name, Toplevel* globals, Atom value,
                    const char* timeName) override {
        ScriptValueMap map(globals, contentVersionOf(globals));
        player::QmfValue* converted = toTelemetryValue(map, value);
        if (timeName) session->writeTime(timeName);
        session->writeQmfValue(name, converted, true);
        delete converted;
    }
    void writeSpanValue(player::Telemetry* session, const char* name, uint64_t start, Toplevel* globals,
                        Atom value) override {
        ScriptValueMap map(globals, contentVersionOf(globals));
        player::QmfValue* converted = toTelemetryValue(map, value);
        session->writeSpanQmfValue(name, start, converted, false, true);
        delete converted;
    }
    Atom toArguments(const player::QmfArray* params, Toplevel* globals) override {
        if (!params) return nullObjectAtom;
        player::QmfValue value;
        value.setContainer(player::QmfValue::kArray, const_cast<player::QmfArray*>(params), true);
        const Atom made = toScriptValue(value, globals);
        ScriptObject* o = globals->core()->atomToScriptObject(made);
        return o && o->asArrayObject() ? made : nullObjectAtom;
    }
    void respond(player::TelemetryRequestContext* context, Toplevel* globals, Atom result) override {
        ScriptValueMap map(globals, contentVersionOf(globals));
        player::QmfValue* converted = toTelemetryValue(map, result);
        context->respond(player::TelemetryResponseRecord::ofValue(context->request()->id(), converted));
        delete converted;
    }
};

bool reservedName(String* name) {
    return !name || (name->length() > 0 && name->codeUnitAt(0) == '.');
}

} // namespace

TelemetryClass::TelemetryClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
    static TelemetryScriptValues values;
    player::ScriptTelemetryValues::install(&values);
}

player::Telemetry* TelemetryClass::session() {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    return player ? player->tracing().telemetry() : nullptr;
}

player::PlayerTelemetry* TelemetryClass::playerTelemetry() {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    return player ? player->tracing().playerTelemetry() : nullptr;
}

player::PlayerTelemetry* TelemetryClass::metricsTarget(String* metric) {
    player::PlayerTelemetry* telemetry = playerTelemetry();
    if (!telemetry || !telemetry->session()->isActive() || !telemetry->detailedMetricsStarted())
        return nullptr;
    if (reservedName(metric)) toplevel()->raiseArgumentError(kInvalidParameterError);
    return telemetry;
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
    player::PlayerTelemetry* telemetry = metricsTarget(metric);
    if (!telemetry) return;
    UTF8StringCopy name(metric);
    telemetry->sendScriptMetric(name.c_str(), toplevel(), value);
}

void TelemetryClass::sendSpanMetric(String* metric, double startSpanMarker, Atom value) {
    player::PlayerTelemetry* telemetry = metricsTarget(metric);
    if (!telemetry) return;
    UTF8StringCopy name(metric);
    const uint64_t start = std::isfinite(startSpanMarker) && startSpanMarker > 0
                               ? (startSpanMarker >= 1.8e19 ? UINT64_MAX : uint64_t(startSpanMarker))
                               : 0;
    if (value > undefinedAtom)
        telemetry->sendScriptSpanMetric(name.c_str(), start, toplevel(), value);
    else
        telemetry->session()->writeSpan(name.c_str(), start, false, true);
    if (player::TelemetrySampler* sampler = telemetry->sampler(); sampler && telemetry->session()->isActive())
        telemetry->session()->writeUInt(".sampler.calldepth", sampler->callDepth());
}

bool TelemetryClass::registerCommandHandler(String* commandName, ScriptObject* handler) {
    player::PlayerTelemetry* telemetry = playerTelemetry();
    if (!telemetry || !handler || !dynamic_cast<FunctionObject*>(handler)) return false;
    if (reservedName(commandName)) toplevel()->raiseArgumentError(kInvalidParameterError);
    UTF8StringCopy name(commandName);
    if (telemetry->hasScriptCommandHandler(name.c_str())) return false;
    return telemetry->addScriptCommandHandler(name.c_str(), handler,
                                              player::currentSecurityContext(toplevel()));
}

bool TelemetryClass::unregisterCommandHandler(String* commandName) {
    player::PlayerTelemetry* telemetry = playerTelemetry();
    if (!telemetry || !commandName) return true;
    UTF8StringCopy name(commandName);
    if (!telemetry->hasScriptCommandHandler(name.c_str())) return true;
    const player::SecurityContext* owner = telemetry->scriptCommandOwner(name.c_str());
    const player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    if (owner && caller && owner->domain() != caller->domain()) return false;
    telemetry->removeScriptCommandHandler(name.c_str());
    return true;
}

} // namespace qvmplus
