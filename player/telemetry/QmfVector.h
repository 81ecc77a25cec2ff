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
    void reserve(uint32_t count) {
        if (kind_ == QmfValue::kObjectVector)
            values_.reserve(count);
        else
            numbers_.reserve(count), bits_.reserve(count);
    }
    int32_t referencesInto(const QmfCycleGroup* group) const override;
    void releaseContents() override { values_.clear(); }

private:
    uint8_t kind_;
    bool fixed_;
    std::string typeName_;
    std::vector<double> numbers_;
    std::vector<uint32_t> bits_;
    std::vector<QmfValue> values_;
};

} // namespace player
