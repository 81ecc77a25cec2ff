// The platform's secure random generator: bytes fit for keys and tokens,
// from OpenSSL's generator, which the kernel's getrandom(2) seeds. There is
// no weaker fallback: a generator that cannot deliver reports failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsec {

// Fills count bytes; 0 on success, -1 when the generator failed (bytes is
// then left unspecified and must not be used).
int copyRandomBytes(size_t count, uint8_t* bytes);

// Replaces the generator for tests (null restores the platform's).
using RandomBytesSource = int (*)(size_t count, uint8_t* bytes);
void setRandomBytesSource(RandomBytesSource source);

} // namespace hostsec
