// An array value (kind 9): dense values and associative members kept as
// encoded bytes in two in-memory streams. The array has its own codec
// context, a clone of the one it is made with, whose tables are private:
// every string and composite value written into its streams is stored in
// the private read tables and written as an index, so the streams hold
// only scalars and references. Writing the array to a stream reads each
// stored value back and encodes it with that stream's own tables.
#pragma once

#include <cstdint>

#include "player/telemetry/QmfByteArray.h"
#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfReadTables.h"
#include "player/telemetry/QmfReferenceTables.h"
#include "player/telemetry/QmfValue.h"

namespace player {

class QmfValue;

class QmfArray : public QmfCounted {
public:
    // `isArray` false: the array wraps a single value read where an array
    // was expected.
    explicit QmfArray(QmfCodecContext* context = nullptr, bool isArray = true);
    ~QmfArray() override;

    uint8_t kind() const override { return 9; }
    bool isArray() const { return isArray_; }
    uint32_t denseCount() const { return dense_.writer().topLevelCount(); }

    // Appends one dense value; or writes it with the dense writer directly.
    void appendValue(const QmfValue& value);
    TelemetryQmfWriter& denseWriter() { return dense_.writer(); }
    // An associative member: its name, then one value written with the
    // writer this returns (or the value given).
    TelemetryQmfWriter& beginMember(const char* name);
    void setMember(const char* name, const QmfValue& value);

    // The dense value at the index; false when there is none.
    bool denseValue(uint32_t index, QmfValue* out) const;
    // Each dense value in order, read once (false: a value could not be
    // read, and the rest are left).
    template <class Fn>
    bool forEachDense(Fn&& fn) const {
        dense_.rewind();
        QmfReader& reader = dense_.reader();
        for (uint32_t i = 0; i < denseCount(); ++i) {
            QmfValue value;
            if (!reader.readValue(&value)) return false;
            fn(static_cast<const QmfValue&>(value));
        }
        return true;
    }
    // Enumeration of the associative members: each name (owned by the
    // array until the next call) and its value, then null (and the
    // enumeration starts again).
    const char* nextAssociativeName() const;
    bool associativeValue(QmfValue* out) const;

    // Re-encodes the stored values with the writer's tables.
    void writeAssociative(TelemetryQmfWriter& writer) const;
    void writeDense(TelemetryQmfWriter& writer) const;

    int32_t referencesInto(const QmfCycleGroup* group) const override;
    void releaseContents() override;
    QmfReadTables& readTables() { return reads_; }

private:
    // Lookups that add what they do not find, additions mirrored into the
    // private read tables.
    class PrivateTables : public QmfReferenceTables {
    public:
        explicit PrivateTables(QmfReadTables* reads) : reads_(reads) {}
        int32_t addString(const char* bytes, size_t length) override;
        int32_t addObject(const void* object) override;
        int32_t findString(const char* bytes, size_t length) override;
        int32_t findObject(const void* object) override;

    private:
        QmfReadTables* reads_;
    };

    QmfReadTables reads_;
    PrivateTables references_{&reads_};
    QmfCodecContext* context_;
    mutable QmfByteArray dense_;
    mutable QmfByteArray associative_;
    uint32_t associativeCount_ = 0;
    bool isArray_;
    mutable QmfText lastName_;
};

} // namespace player
