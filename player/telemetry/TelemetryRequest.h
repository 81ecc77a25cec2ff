// A request from the profiling tool: an object of class ".request" with
// the method's name, its parameters (a bare value counts as a one-element
// list) and an id (-1 and no id when null or absent). The reader makes it
// through the ".request" traits registered in the session's registry;
// members are matched by name, so the tool's member order is free.
#pragma once

#include <cstdint>

#include "player/telemetry/QmfObject.h"
#include "player/telemetry/QmfReader.h"

namespace player {

class QmfArray;

class TelemetryRequest : public QmfObject {
public:
    TelemetryRequest() = default;
    ~TelemetryRequest() override;

    // The ".request" traits, to register.
    static const QmfTraits* traits();
    const QmfTraits* getTraits() const override { return traits(); }
    void writeMembers(TelemetryQmfWriter& writer) const override { (void)writer; }
    bool readMember(QmfReader& reader, const char* name) override;
    // The parameters, when they are in the request's cycle group.
    int32_t referencesInto(const QmfCycleGroup* group) const override;
    void releaseContents() override;

    const char* method() const { return method_.get(); }
    const QmfArray* params() const { return params_; }
    int32_t id() const { return id_; }
    bool hasId() const { return hasId_; }

private:
    QmfText method_;
    QmfArray* params_ = nullptr;
    int32_t id_ = -1;
    bool hasId_ = false;
};

} // namespace player
