// The type markers of the version-3 object encoding, shared by its reader
// and writer.
#pragma once

#include <cstdint>

namespace qvmplus::objectmarkers {

inline constexpr uint8_t kUndefined = 0, kNull = 1, kFalse = 2, kTrue = 3, kInteger = 4, kDouble = 5,
                         kString = 6, kXMLDocument = 7, kDate = 8, kArray = 9, kObject = 10, kXML = 11,
                         kByteArray = 12, kVectorInt = 13, kVectorUInt = 14, kVectorDouble = 15,
                         kVectorObject = 16, kDictionary = 17;

} // namespace qvmplus::objectmarkers
