// The multi-precision integers of key agreement, over the platform's big
// numbers (whose Montgomery, window and division code does the work).
// Functions answer 0 for success or one of the error codes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "host/security/HostSecCrypto.h"

namespace rtmfp {

enum BigIntError : int {
    kBigIntOk = 0,
    kBigIntNoMemory = 1,
    kBigIntBadModulus = 4,  // negative or even modulus of an exponentiation
    kBigIntBufferShort = 6, // the needed size is reported
    kBigIntNegative = 8,    // |a| − |b| would be negative
    kBigIntDivideByZero = 10,
};

// Empty until a value is stored; freeing wipes the value.
struct BigInt {
    hostsec::BigNumber* number = nullptr;
};

void bigIntInit(std::initializer_list<BigInt*> numbers);
void bigIntFree(std::initializer_list<BigInt*> numbers);
int bigIntSetInt(BigInt* x, int64_t value);
// Big-endian; the value is non-negative.
int bigIntReadBytes(BigInt* x, const uint8_t* bytes, size_t count);
// The magnitude right-aligned in buffer (leading zeros pad it); a *length
// below the size needed stores that size and answers 6.
int bigIntWriteBytes(const BigInt* x, uint8_t* buffer, size_t* length);
int bigIntBitLength(const BigInt* x);
int bigIntCompare(const BigInt* a, const BigInt* b);
int bigIntCompareAbs(const BigInt* a, const BigInt* b);
// x = |a| − |b|; 8 (x unchanged) when |a| < |b|.
int bigIntSubAbs(BigInt* x, const BigInt* a, const BigInt* b);
// 0 ≤ r < |b|; 10 for b = 0.
int bigIntMod(BigInt* r, const BigInt* a, const BigInt* b);
// x = a^e mod n in time independent of e's bits; 4 for a negative or even n.
int bigIntExpMod(BigInt* x, const BigInt* a, const BigInt* e, const BigInt* n);

} // namespace rtmfp
