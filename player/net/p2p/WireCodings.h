// The wire codings of the protocol: variable-length unsigned integers (7 bits
// a byte, most significant group first, 0x80 on every byte but the last, the
// shortest form, at most 10 bytes), options (VLU length of type and value,
// VLU type, value; a lone zero byte is a marker) and the 16-bit checksum put
// in front of a packet's plaintext when no HMAC is negotiated.
//
// Readers take the end of the input as `limit`; without one they trust the
// bytes up to the terminating group, which only callers that framed the
// input themselves may do.
#pragma once

#include <cstdint>

namespace rtmfp {

class Blob;

constexpr uint32_t kMaxVluLength = 10;

// The encoding's length (1 … 10); with out, writes it there.
uint32_t encodeVlu(uint64_t value, uint8_t* out);
// Bytes consumed, 0 on failure (null bytes, bytes not before limit, no
// terminating byte before limit). A value wider than 64 bits reads as all
// ones.
uint32_t decodeVlu(const uint8_t* bytes, uint64_t* out, const uint8_t* limit);
// As decodeVlu; a value wider than 32 bits reads as 0xFFFFFFFF.
uint32_t decodeVlu32(const uint8_t* bytes, uint32_t* out, const uint8_t* limit);
// A length that the bytes before limit must hold in full after it: answers
// the length's own size, 0 without a limit, for a limit before bytes, a bad
// VLU or too few bytes. out is written only on success.
uint32_t decodeVluLength(const uint8_t* bytes, uint32_t* out, const uint8_t* limit);
// 0 for a null blob.
int appendVlu(uint64_t value, Blob* blob);
// VLU(type length + value length), VLU type, value (zeros for a null value);
// on failure the blob keeps its old length.
int appendOption(uint64_t type, const void* value, uint32_t valueLength, Blob* blob);
// Ones' complement of the ones'-complement sum of big-endian 16-bit words; an
// odd last byte counts as a low-order byte.
uint16_t internetChecksum(const void* bytes, uint32_t count);

} // namespace rtmfp
