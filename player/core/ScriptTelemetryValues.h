// How the player core reaches the conversion of script values for
// telemetry: the system API, which knows the script classes, installs the
// one implementation when its library starts.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {
class Toplevel;
}

namespace player {

class QmfArray;
class Telemetry;
class TelemetryRequestContext;

class ScriptTelemetryValues {
public:
    // A ".value" record of the script value under the name (a dynamic name),
    // right after the time record timeName when there is one: the value is
    // converted first, so that nothing the conversion causes (a collection's
    // span) comes between the two.
    virtual void writeValue(Telemetry* session, const char* name, qvmplus::Toplevel* globals,
                            qvmplus::Atom value, const char* timeName) = 0;
    // A ".spanValue" record from the start time on the session clock.
    virtual void writeSpanValue(Telemetry* session, const char* name, uint64_t start,
                                qvmplus::Toplevel* globals, qvmplus::Atom value) = 0;
    // The request's parameters as a script Array made in the globals, null
    // when they do not make one.
    virtual qvmplus::Atom toArguments(const QmfArray* params, qvmplus::Toplevel* globals) = 0;
    // The answer to the request carrying the script value as its result.
    virtual void respond(TelemetryRequestContext* context, qvmplus::Toplevel* globals,
                         qvmplus::Atom result) = 0;

    static void install(ScriptTelemetryValues* values);
    // Null until installed.
    static ScriptTelemetryValues* installed();

protected:
    ~ScriptTelemetryValues() = default;
};

} // namespace player
