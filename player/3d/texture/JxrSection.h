/* The JPEG XR images inside texture containers, read through the JPEG XR
   library: only images of the pixel format asked for and within the size
   given are decoded, and only from bytes inside the section. */
#ifndef NIMBRA_JXR_SECTION_H
#define NIMBRA_JXR_SECTION_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The pixel formats a container's images take. */
enum {
    NIMBRA_JXR_BGR24 = 1,
    NIMBRA_JXR_BGRA32 = 2,
    NIMBRA_JXR_BGR565 = 3,
    NIMBRA_JXR_BGR555 = 4,
    NIMBRA_JXR_GRAY8 = 5,
    /* Further formats of JPEG XR files shown as bitmaps. */
    NIMBRA_JXR_RGB24 = 6,
    NIMBRA_JXR_BGR32 = 7,
    NIMBRA_JXR_PBGRA32 = 8
};

/* The pixel format (one of the above, 0 for another) and size of the image
   of a JPEG XR file, and whether it has a separate alpha plane. 0 on
   success. */
int nimbra_jxr_probe(const unsigned char* data, size_t size, int* format, int* width, int* height,
                     int* alpha_plane);

/* Decodes the image of size bytes at data when its pixel format is format
   and it is at most max_width x max_height pixels: its rows go to out,
   stride bytes apart (bytes per pixel 3, 4, 2, 2 or 1), its size to width
   and height. 0 on success, else nonzero (nothing is promised of out). */
int nimbra_jxr_decode_section(const unsigned char* data, size_t size, int format, int max_width,
                              int max_height, unsigned char* out, ptrdiff_t stride, int* width, int* height);

#ifdef __cplusplus
}
#endif

#endif
