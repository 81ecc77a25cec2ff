/* Whole-image JPEG decoding for the stand-in's pictures, in C so that the
   library's error exit can jump back out of its own frames only. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes data into 8-bit RGB rows (malloc'd into *rgb, width * 3 bytes a
   row); 0 on success, -1 for data that is no whole, valid JPEG. */
int hostuikit_decode_jpeg(const uint8_t* data, size_t size, uint8_t** rgb, int* width, int* height);

#ifdef __cplusplus
}
#endif
