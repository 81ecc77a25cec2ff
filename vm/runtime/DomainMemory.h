// The loads and stores behind the domain-memory instructions of compiled
// code: little-endian values at byte offsets into the memory range of the
// calling method's domain. An access that does not lie wholly inside the
// range raises RangeError 1506 "The specified range is invalid." through
// the method's Toplevel.
#pragma once

#include <cstdint>

namespace qvmplus {

class MethodEnv;

int32_t domainLoadInt8(MethodEnv* env, uint32_t address);
int32_t domainLoadUint8(MethodEnv* env, uint32_t address);
int32_t domainLoadInt16(MethodEnv* env, uint32_t address);
int32_t domainLoadUint16(MethodEnv* env, uint32_t address);
int32_t domainLoadInt32(MethodEnv* env, uint32_t address);
// Widened to a double.
double domainLoadFloat32(MethodEnv* env, uint32_t address);
double domainLoadFloat64(MethodEnv* env, uint32_t address);

// The low 8, 16 or 32 bits of value.
void domainStoreInt8(MethodEnv* env, uint32_t address, int32_t value);
void domainStoreInt16(MethodEnv* env, uint32_t address, int32_t value);
void domainStoreInt32(MethodEnv* env, uint32_t address, int32_t value);
// Narrowed to a float.
void domainStoreFloat32(MethodEnv* env, uint32_t address, double value);
void domainStoreFloat64(MethodEnv* env, uint32_t address, double value);

} // namespace qvmplus
