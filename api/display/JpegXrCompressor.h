/* The JPEG XR compression behind BitmapData.encode, through the JPEG XR
   library's encoder into a memory stream whose bytes go to a sink once the
   image is done. Kept in C so that no C++ code sees the library's headers. */
#ifndef NIMBRA_JPEGXR_COMPRESSOR_H
#define NIMBRA_JPEGXR_COMPRESSOR_H

#include <stddef.h>

#include "api/display/JpegCompressor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* width × height 32-bit pixels (blue, green, red, alpha in memory) from
   first, stride bytes apart; with alpha an alpha plane is written too.
   colourCode 1 4:2:0, 2 4:2:2, 3 4:4:4; quantization 0 (lossless) to 100.
   1 when done; 0 when the library failed or the sink stopped. */
int nimbra_jpegxr_compress_rows(const unsigned char* first, ptrdiff_t stride, int width, int height,
                                int alpha, int colourCode, int trimFlexBits, int quantization,
                                nimbra_jpeg_sink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif
