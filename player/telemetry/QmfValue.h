// A tagged value of the telemetry codec: a marker of the stream's encoding
// (255: empty) and its payload. Strings are owned copies; containers
// (markers 7 to 17) are counted references.
#pragma once

#include <cstdint>

#include "player/telemetry/QmfObject.h"

namespace player {

class QmfValue {
public:
    static constexpr uint8_t kEmpty = 255;
    enum Marker : uint8_t {
        kUndefined = 0,
        kNull = 1,
        kFalse = 2,
        kTrue = 3,
        kInteger = 4,
        kDouble = 5,
        kString = 6,
        kXmlDocument = 7,
        kDate = 8,
        kArray = 9,
        kObject = 10,
        kXml = 11,
        kByteArray = 12,
        kIntVector = 13,
        kUIntVector = 14,
        kDoubleVector = 15,
        kObjectVector = 16,
        kDictionary = 17,
    };
    static constexpr uint8_t kLastMarker = kDictionary;

    QmfValue() = default;
    QmfValue(const QmfValue& other) { copyFrom(other); }
    QmfValue& operator=(const QmfValue& other);
    ~QmfValue() { destroy(); }

    uint8_t marker() const { return marker_; }
    bool isEmpty() const { return marker_ == kEmpty; }
    bool boolean() const { return marker_ == kTrue; }
    int32_t integer() const { return payload_.integer; }
    double number() const { return payload_.number; }
    // The owned text of a string value.
    const char* text() const { return marker_ == kString ? payload_.text : nullptr; }
    // The container of markers 7 to 17.
    QmfCounted* container() const {
        return marker_ >= kXmlDocument && marker_ <= kLastMarker ? payload_.container : nullptr;
    }

    void setUndefined() { setMarker(kUndefined); }
    void setNull() { setMarker(kNull); }
    void setBoolean(bool value) { setMarker(value ? kTrue : kFalse); }
    void setInteger(int32_t value);
    void setDouble(double value);
    // A copy of the text; null makes a null value.
    void setString(const char* text);
    void setString(const char* bytes, uint32_t length);
    // A container of the given marker: retained when `retain`, else the
    // caller's reference is taken over.
    void setContainer(uint8_t marker, QmfCounted* container, bool retain);
    // Back to empty, the string freed or the container released.
    void destroy();

    // Hash and equality of dictionary keys: undefined and null are one key;
    // booleans and doubles by value, strings by bytes, containers by
    // identity; kinds never equal across markers (1 and 1.0 are two keys).
    uint32_t hash() const;
    bool equals(const QmfValue& other) const;

private:
    void setMarker(uint8_t marker) {
        destroy();
        marker_ = marker;
    }
    void copyFrom(const QmfValue& other);

    union {
        int32_t integer;
        double number;
        char* text;
        QmfCounted* container;
        uint64_t bits;
    } payload_{.bits = 0};
    uint8_t marker_ = kEmpty;
};

} // namespace player
