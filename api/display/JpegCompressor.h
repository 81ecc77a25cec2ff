/* The JPEG compression behind BitmapData.encode: rows of 4-byte pixels
   (blue, green, red, then an ignored byte) handed to the JPEG library, its
   output passed on in blocks. The library's error exit jumps back into
   this C code only, which destroys the compressor and answers failure. */
#ifndef NIMBRA_JPEG_COMPRESSOR_H
#define NIMBRA_JPEG_COMPRESSOR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Takes count bytes of output; answers 0 to stop the compression. It must
   not let any C++ exception out. */
typedef int (*nimbra_jpeg_sink)(void* context, const unsigned char* bytes, size_t count);

/* Compresses width × height pixels starting at first, stride bytes apart,
   at quality 0 to 100. 1 when done; 0 when the library failed or the sink
   stopped. */
int nimbra_jpeg_compress_rows(const unsigned char* first, ptrdiff_t stride, int width, int height,
                              int quality, nimbra_jpeg_sink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif
