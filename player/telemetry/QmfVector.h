// A vector value: of int (kind 13), uint (14), double (15) or values (16,
// with the element type's name). Elements beyond the length read as 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/telemetry/QmfObject.h"
#include "player/telemetry/QmfValue.h"

namespace player {

class QmfVector : public QmfCounted {
public:
    QmfVector(uint8_t kind, bool fixed, const char* typeName = nullptr)
        : kind_(kind), fixed_(fixed), typeName_(typeName ? typeName : "") {}
    uint8_t kind() const override { return kind_; }
    bool fixed() const { return fixed_; }
    const std::string& typeName() const { return typeName_; }

    uint32_t length() const {
        return uint32_t(kind_ == QmfValue::kObjectVector ? values_.size() : numbers_.size());
    }
    // Kinds 13 and 14 keep the 32-bit pattern, 15 the double.
    double number(uint32_t index) const { return index < numbers_.size() ? numbers_[index] : 0; }
    uint32_t bits(uint32_t index) const { return index < bits_.size() ? bits_[index] : 0; }
    const QmfValue* value(uint32_t index) const { return index < values_.size() ? &values_[index] : nullptr; }

    void appendBits(uint32_t bits) {
        bits_.push_back(bits);
        numbers_.push_back(kind_ == QmfValue::kIntVector ? double(int32_t(bits)) : double(bits));
    }
    void appendNumber(double number) {
        numbers_.push_back(number);
        bits_.push_back(0);
    }
    void appendValue(const QmfValue& value) { values_.push_back(value); }
    // Stores into an element a constructor made (nothing past the length).
    void setValue(uint32_t index, const QmfValue& value) {
        if (index < values_.size()) values_[index] = value;
    }
    void reserve(uint32_t count) {
        if (kind_ == QmfValue::kObjectVector)
            values_.reserve(count);
        else
            numbers_.reserve(count), bits_.reserve(count);
    }
    int32_t referencesInto(const QmfCycleGroup* group) const override;
    void releaseContents() override { values_.clear(); }

protected:
    // Storage for count elements of `width` bytes: a count whose byte size
    // would pass 32 bits is the collector's too-large allocation.
    static void checkCount(uint32_t count, uint32_t width);

private:
    uint8_t kind_;
    bool fixed_;
    std::string typeName_;
    std::vector<double> numbers_;
    std::vector<uint32_t> bits_;
    std::vector<QmfValue> values_;
};

// The vectors made from script vectors (and, for uint, from a method-id
// stack): a copy of the elements.
class QmfIntVector : public QmfVector {
public:
    QmfIntVector(const int32_t* elements, uint32_t count, bool fixed);
};

class QmfUIntVector : public QmfVector {
public:
    QmfUIntVector(const uint32_t* elements, uint32_t count, bool fixed);
};

class QmfDoubleVector : public QmfVector {
public:
    QmfDoubleVector(const double* elements, uint32_t count, bool fixed);
    // count zeros.
    QmfDoubleVector(uint32_t count, bool fixed);
};

// count empty elements (written as null until stored) of the named element
// type ("" for none).
class QmfObjectVector : public QmfVector {
public:
    QmfObjectVector(const char* typeName, uint32_t count, bool fixed);
};

} // namespace player
