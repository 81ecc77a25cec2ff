#include "player/telemetry/QmfValue.h"

#include <cstdio>
#include <cstring>

#include "player/telemetry/QmfReferenceTables.h"

namespace player {

QmfValue& QmfValue::operator=(const QmfValue& other) {
    if (this != &other) {
        destroy();
        copyFrom(other);
    }
    return *this;
}

void QmfValue::copyFrom(const QmfValue& other) {
    marker_ = other.marker_;
    payload_ = other.payload_;
    if (marker_ == kString) {
        const size_t length = std::strlen(other.payload_.text);
        payload_.text = new char[length + 1];
        std::memcpy(payload_.text, other.payload_.text, length + 1);
    } else if (QmfCounted* held = container()) {
        held->retain();
    }
}

void QmfValue::destroy() {
    if (marker_ == kString) {
        delete[] payload_.text;
    } else if (QmfCounted* held = container()) {
        held->release();
    }
    marker_ = kEmpty;
    payload_.bits = 0;
}

void QmfValue::setInteger(int32_t value) {
    setMarker(kInteger);
    payload_.integer = value;
}

void QmfValue::setDouble(double value) {
    setMarker(kDouble);
    payload_.number = value;
}

void QmfValue::setString(const char* text) {
    if (!text) {
        setNull();
        return;
    }
    setString(text, uint32_t(std::strlen(text)));
}

void QmfValue::setString(const char* bytes, uint32_t length) {
    char* copy = new char[size_t(length) + 1];
    if (length) std::memcpy(copy, bytes, length);
    copy[length] = 0;
    setMarker(kString);
    payload_.text = copy;
}

void QmfValue::setContainer(uint8_t marker, QmfCounted* held, bool retain) {
    if (retain && held) held->retain();
    destroy();
    if (!held || marker < kXmlDocument || marker > kLastMarker) {
        if (held && !retain) held->release();
        marker_ = kNull;
        return;
    }
    marker_ = marker;
    payload_.container = held;
}

uint32_t QmfValue::hash() const {
    char text[400];
    switch (marker_) {
    case kTrue:
        return QmfReferenceTables::hashBytes("1", 1);
    case kInteger:
        std::snprintf(text, sizeof(text), "%d", payload_.integer);
        break;
    case kDouble:
        std::snprintf(text, sizeof(text), "%f", payload_.number);
        break;
    case kString:
        return QmfReferenceTables::hashBytes(payload_.text, std::strlen(payload_.text));
    default:
        if (const QmfCounted* held = container()) return QmfReferenceTables::hashAddress(held);
        return QmfReferenceTables::hashBytes("0", 1);
    }
    return QmfReferenceTables::hashBytes(text, std::strlen(text));
}

bool QmfValue::equals(const QmfValue& other) const {
    const bool nullish = marker_ == kUndefined || marker_ == kNull;
    const bool otherNullish = other.marker_ == kUndefined || other.marker_ == kNull;
    if (nullish || otherNullish) return nullish && otherNullish;
    if (marker_ != other.marker_) return false;
    switch (marker_) {
    case kFalse:
    case kTrue:
        return true;
    case kInteger:
        return payload_.integer == other.payload_.integer;
    case kDouble:
        return payload_.number == other.payload_.number;
    case kString:
        return std::strcmp(payload_.text, other.payload_.text) == 0;
    case kEmpty:
        return true;
    default:
        return payload_.container == other.payload_.container;
    }
}

} // namespace player
