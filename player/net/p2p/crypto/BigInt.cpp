#include "player/net/p2p/crypto/BigInt.h"

namespace rtmfp {

namespace {

// The number's storage, made on first use.
hostsec::BigNumber* storage(BigInt* x) {
    if (!x->number) {
        x->number = new hostsec::BigNumber;
        if (!x->number->valid() || !x->number->setWord(0, false)) {
            delete x->number;
            x->number = nullptr;
        }
    }
    return x->number;
}

// A value to read: an empty number reads as 0.
const hostsec::BigNumber& value(const BigInt* x) {
    static const hostsec::BigNumber* zero = [] {
        auto* made = new hostsec::BigNumber;
        made->setWord(0, false);
        return made;
    }();
    return x->number ? *x->number : *zero;
}

} // namespace

void bigIntInit(std::initializer_list<BigInt*> numbers) {
    for (BigInt* x : numbers) x->number = nullptr;
}

void bigIntFree(std::initializer_list<BigInt*> numbers) {
    for (BigInt* x : numbers) {
        delete x->number;
        x->number = nullptr;
    }
}

int bigIntSetInt(BigInt* x, int64_t z) {
    hostsec::BigNumber* number = storage(x);
    if (!number) return kBigIntNoMemory;
    uint64_t magnitude = z < 0 ? uint64_t(0) - uint64_t(z) : uint64_t(z);
    return number->setWord(magnitude, z < 0) ? kBigIntOk : kBigIntNoMemory;
}

int bigIntReadBytes(BigInt* x, const uint8_t* bytes, size_t count) {
    hostsec::BigNumber* number = storage(x);
    if (!number) return kBigIntNoMemory;
    return number->setBytes(bytes, count) ? kBigIntOk : kBigIntNoMemory;
}

int bigIntWriteBytes(const BigInt* x, uint8_t* buffer, size_t* length) {
    size_t needed = value(x).bytesNeeded();
    if (*length < needed) {
        *length = needed;
        return kBigIntBufferShort;
    }
    value(x).writeBytes(buffer, *length);
    return kBigIntOk;
}

int bigIntBitLength(const BigInt* x) {
    return value(x).bitLength();
}

int bigIntCompare(const BigInt* a, const BigInt* b) {
    int order = hostsec::BigNumber::compare(value(a), value(b));
    return order < 0 ? -1 : order > 0;
}

int bigIntCompareAbs(const BigInt* a, const BigInt* b) {
    int order = hostsec::BigNumber::compareAbs(value(a), value(b));
    return order < 0 ? -1 : order > 0;
}

int bigIntSubAbs(BigInt* x, const BigInt* a, const BigInt* b) {
    if (bigIntCompareAbs(a, b) < 0) return kBigIntNegative;
    hostsec::BigNumber* number = storage(x);
    if (!number) return kBigIntNoMemory;
    return hostsec::BigNumber::subtractAbs(*number, value(a), value(b)) ? kBigIntOk : kBigIntNoMemory;
}

int bigIntMod(BigInt* r, const BigInt* a, const BigInt* b) {
    if (value(b).isZero()) return kBigIntDivideByZero;
    hostsec::BigNumber* number = storage(r);
    if (!number) return kBigIntNoMemory;
    return hostsec::BigNumber::mod(*number, value(a), value(b)) ? kBigIntOk : kBigIntNoMemory;
}

int bigIntExpMod(BigInt* x, const BigInt* a, const BigInt* e, const BigInt* n) {
    const hostsec::BigNumber& modulus = value(n);
    if (modulus.isNegative() || !modulus.isOdd()) return kBigIntBadModulus;
    hostsec::BigNumber* number = storage(x);
    if (!number) return kBigIntNoMemory;
    return hostsec::BigNumber::expModConstantTime(*number, value(a), value(e), modulus) ? kBigIntOk
                                                                                        : kBigIntNoMemory;
}

} // namespace rtmfp
