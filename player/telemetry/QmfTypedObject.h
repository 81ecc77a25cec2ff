// An object of a class the reader does not know (kind 10): its traits, one
// value per sealed member in traits order, and its dynamic members.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/telemetry/QmfObject.h"
#include "player/telemetry/QmfValue.h"

namespace player {

class QmfTypedObject : public QmfObject {
public:
    explicit QmfTypedObject(const QmfTraits* traits);
    ~QmfTypedObject() override;

    const QmfTraits* getTraits() const override { return traits_; }
    void writeMembers(TelemetryQmfWriter& writer) const override;
    bool readMember(QmfReader& reader, const char* name) override;
    const char* nextDynamicName() const override;
    void writeDynamicValue(TelemetryQmfWriter& writer) const override;
    bool readDynamicMember(QmfReader& reader, const char* name) override;
    int32_t referencesInto(const QmfCycleGroup* group) const override;
    void releaseContents() override;

    // The sealed member of that name, or null.
    const QmfValue* member(const char* name) const;
    // The dynamic members read, in their order.
    uint32_t dynamicCount() const { return uint32_t(dynamicValues_.size()); }
    const char* dynamicName(uint32_t index) const { return dynamicNames_[index].get(); }
    const QmfValue* dynamicValue(uint32_t index) const { return &dynamicValues_[index]; }

private:
    const QmfTraits* traits_;
    std::vector<QmfValue> sealed_;
    std::vector<std::unique_ptr<char[]>> dynamicNames_;
    std::vector<QmfValue> dynamicValues_;
    mutable int32_t iteration_ = -1;
};

} // namespace player
