#include "vm/runtime/DomainMemory.h"

#include <bit>
#include <cstring>

#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The first of size bytes at address, or RangeError 1506.
uint8_t* bytesAt(MethodEnv* env, uint32_t address, uint32_t size) {
    DomainEnv* domain = env->abcEnv()->domainEnv();
    const uint32_t range = domain ? domain->domainMemorySize() : 0;
    if (!domain || !domain->domainMemoryBase() || range < size || address > range - size)
        env->toplevel()->raiseRangeError(kInvalidRangeError);
    return domain->domainMemoryBase() + address;
}

template <class T>
T load(MethodEnv* env, uint32_t address) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, bytesAt(env, address, sizeof(T)), sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < sizeof(T) / 2; i++) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <class T>
void store(MethodEnv* env, uint32_t address, T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < sizeof(T) / 2; i++) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    std::memcpy(bytesAt(env, address, sizeof(T)), bytes, sizeof(T));
}

} // namespace

int32_t domainLoadInt8(MethodEnv* env, uint32_t address) {
    return load<int8_t>(env, address);
}
int32_t domainLoadUint8(MethodEnv* env, uint32_t address) {
    return load<uint8_t>(env, address);
}
int32_t domainLoadInt16(MethodEnv* env, uint32_t address) {
    return load<int16_t>(env, address);
}
int32_t domainLoadUint16(MethodEnv* env, uint32_t address) {
    return load<uint16_t>(env, address);
}
int32_t domainLoadInt32(MethodEnv* env, uint32_t address) {
    return load<int32_t>(env, address);
}
double domainLoadFloat32(MethodEnv* env, uint32_t address) {
    return load<float>(env, address);
}
double domainLoadFloat64(MethodEnv* env, uint32_t address) {
    return load<double>(env, address);
}

void domainStoreInt8(MethodEnv* env, uint32_t address, int32_t value) {
    store<uint8_t>(env, address, uint8_t(value));
}
void domainStoreInt16(MethodEnv* env, uint32_t address, int32_t value) {
    store<uint16_t>(env, address, uint16_t(value));
}
void domainStoreInt32(MethodEnv* env, uint32_t address, int32_t value) {
    store<int32_t>(env, address, value);
}
void domainStoreFloat32(MethodEnv* env, uint32_t address, double value) {
    store<float>(env, address, float(value));
}
void domainStoreFloat64(MethodEnv* env, uint32_t address, double value) {
    store<double>(env, address, value);
}

} // namespace qvmplus
