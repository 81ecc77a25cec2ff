/* Lossless JPEG XR images of raw pixels, for the tests' containers: the
   library's own encoder, fed 16-bit, gray or colour pixels as they are. */
#ifndef NIMBRA_JXR_ENCODE_FOR_TESTS_H
#define NIMBRA_JXR_ENCODE_FOR_TESTS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* format: one of the NIMBRA_JXR_ kinds; pixels: width x height, rows
   packed; tiles_across > 1 splits the image into that many tile columns.
   The file goes to out (capacity bytes); its length, or 0 on failure. */
size_t nimbra_jxr_encode_for_tests(int format, int width, int height, const unsigned char* pixels,
                                   int tiles_across, unsigned char* out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
