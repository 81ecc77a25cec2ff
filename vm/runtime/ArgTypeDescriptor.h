// The types of a variable list of values that compiled code passes to a
// runtime function, one 4-bit code per value. Word form: up to eight codes
// in a 32-bit word, the first value's in the top nibble, a 0 code ending a
// shorter list. Byte-string form (more values): two codes a byte, the high
// nibble first, ended by a 0 code. The values themselves travel in an array
// of 8-byte slots, one per value, each in the native form of its code.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace qvmplus {

class ArgTypeDescriptor {
public:
    enum Code : uint8_t {
        kEnd = 0,
        kObject = 1,     // atom
        kClass = 2,      // object pointer
        kFunction = 3,   // object pointer
        kArray = 4,      // object pointer
        kString = 5,     // String pointer
        kNumber = 6,     // double
        kInt = 7,        // signed 32-bit
        kUint = 8,       // unsigned 32-bit
        kBoolean = 9,    // 0 or 1
        kAny = 10,       // atom (untyped)
        kNamespace = 11, // Namespace pointer
        kVectorInt = 12,
        kVectorUint = 13,
        kVectorDouble = 14,
        kVectorObject = 15,
    };

    // The number of values: the leading non-zero codes (at most 8).
    static int32_t count(uint32_t word) {
        int32_t n = 0;
        while (n < 8 && ((word >> (28 - 4 * n)) & 0xF) != 0) n++;
        return n;
    }
    static int32_t countString(const uint8_t* bytes) {
        int32_t n = 0;
        for (Reader r(bytes); r.next() != kEnd;) n++;
        return n;
    }
    // The word of up to eight codes.
    static constexpr uint32_t make(std::initializer_list<Code> codes) {
        uint32_t word = 0;
        int shift = 28;
        for (Code c : codes) {
            word |= uint32_t(c) << shift;
            shift -= 4;
        }
        return word;
    }

    // Reads the codes of either form one by one; kEnd once the list is done.
    class Reader {
    public:
        explicit Reader(uint32_t word) : word_(word) {}
        explicit Reader(const uint8_t* bytes) : bytes_(bytes) {}
        Code next() {
            if (done_) return kEnd;
            uint32_t c;
            if (bytes_) {
                if (!pendingLow_) {
                    current_ = *bytes_++;
                    c = current_ >> 4;
                    pendingLow_ = true;
                } else {
                    c = current_ & 0xF;
                    pendingLow_ = false;
                }
            } else {
                if (taken_ == 8) {
                    done_ = true;
                    return kEnd;
                }
                c = word_ >> 28;
                word_ <<= 4;
                taken_++;
            }
            if (c == kEnd) done_ = true;
            return Code(c);
        }

    private:
        uint32_t word_ = 0;
        const uint8_t* bytes_ = nullptr;
        uint8_t current_ = 0;
        int taken_ = 0;
        bool pendingLow_ = false;
        bool done_ = false;
    };
};

} // namespace qvmplus
