// The Diffie–Hellman groups of key agreement: the MODP groups 2, 5 and 14
// with generator 2, and the private-key length drawn for each. A row with
// generator -1 ends the table.
#pragma once

#include <cstdint>

namespace rtmfp {

struct DhGroup {
    int32_t group;
    int32_t generator;
    const uint8_t* prime;
    uint32_t primeLength;
    uint32_t privateKeyLength;
};

const DhGroup* dhGroupTable();
// The row of a group number, or null.
const DhGroup* findDhGroup(int64_t group);

} // namespace rtmfp
