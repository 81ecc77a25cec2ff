// The standard key functions of the sorted collections: each takes two keys
// and answers 1 or 0. The hash orders group keys with equal hashes together
// and the equal function tells them apart, so collections keyed that way stay
// correct when hashes collide.
#pragma once

#include <cstdint>

namespace rtmfp {

using KeyFunction = int (*)(const void* a, const void* b);

// a = b as integers.
int equalInts(const void* a, const void* b);
int samePointer(const void* a, const void* b);
// Addresses compared unsigned.
int pointerBefore(const void* a, const void* b);
// Blob keys: by hash (unsigned), then by contents.
int blobHashBefore(const void* a, const void* b);
int blobEqual(const void* a, const void* b);
// NetAddress keys: by hash (unsigned), then by equality.
int addressHashBefore(const void* a, const void* b);
int addressEqual(const void* a, const void* b);
// 64-bit keys given as a pointer to {low word, high word}.
int uint64KeyBefore(const void* a, const void* b);
int uint64KeyEqual(const void* a, const void* b);

} // namespace rtmfp
