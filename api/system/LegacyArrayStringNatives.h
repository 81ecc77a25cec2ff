// The legacy Array (class id 252) and String (class id 251) natives: the
// methods legacy content reaches through the legacy native table and the
// global "Array" and "String" classes. Arrays are legacy objects of kind 7
// whose elements are variables named by their index; String objects are of
// kind 6 with their text as native value.
//
// Sorting (sort and sortOn) orders an index table by a quicksort that
// recurses on the smaller side and loops on the larger, with both cursors
// bounded by the range, so sorted input and compare functions that answer
// inconsistently still end within a small stack.
#pragma once

#include <cstdint>

namespace player {

class LegacyPlayer;
struct LegacyNativeCall;

constexpr uint32_t kLegacyArrayClassId = 252;
constexpr uint32_t kLegacyStringClassId = 251;

// The sort option bits of sort and sortOn.
enum LegacySortOptions : uint32_t {
    kSortCaseInsensitive = 1,
    kSortDescending = 2,
    kSortUnique = 4,
    kSortReturnIndexedArray = 8,
    kSortNumeric = 16,
};

void legacyArrayNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyStringNatives(LegacyPlayer& player, LegacyNativeCall& call);

// True once the two rows of the native table hold these handlers (they are
// filled when the program starts).
bool legacyArrayStringNativesRegistered();

} // namespace player
