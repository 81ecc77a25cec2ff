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
    NIMBRA_JXR_PBGRA32 = 8,
    /* 16 bits a sample, and floating point. */
    NIMBRA_JXR_GRAY16 = 9,
    NIMBRA_JXR_RGB48 = 10,
    NIMBRA_JXR_RGBA64 = 11,
    NIMBRA_JXR_GRAYFLOAT32 = 12,
    NIMBRA_JXR_RGBHALF48 = 13,
    NIMBRA_JXR_GRAYFIXED16 = 14,
    NIMBRA_JXR_GRAYFIXED32 = 15,
    NIMBRA_JXR_RGBFIXED48 = 16,
    NIMBRA_JXR_RGBAFIXED64 = 17,
    NIMBRA_JXR_RGBFIXED96 = 18,
    NIMBRA_JXR_RGBAFIXED128 = 19,
    NIMBRA_JXR_GRAYHALF16 = 20,
    NIMBRA_JXR_RGBAHALF64 = 21,
    NIMBRA_JXR_RGBFLOAT128 = 22,
    NIMBRA_JXR_RGBAFLOAT128 = 23,
    /* One bit a pixel, eight to a byte, the first in the high bit. */
    NIMBRA_JXR_BLACKWHITE = 24,
    /* Shared-exponent colour, 10-10-10 colour, CMYK. */
    NIMBRA_JXR_RGBE32 = 25,
    NIMBRA_JXR_RGB101010 = 26,
    NIMBRA_JXR_CMYK32 = 27,
    NIMBRA_JXR_CMYK64 = 28,
    /* Premultiplied 16-bit RGBA. */
    NIMBRA_JXR_PRGBA64 = 29,
    /* CMYK of 8 and 16 bits an ink with alpha. */
    NIMBRA_JXR_CMYKA40 = 30,
    NIMBRA_JXR_CMYKA80 = 31,
    NIMBRA_JXR_LAST = NIMBRA_JXR_CMYKA80
};

/* The pixel format (one of the above, 0 for another) and size of the image
   of a JPEG XR file, and whether it has a separate alpha plane. 0 on
   success. */
int nimbra_jxr_probe(const unsigned char* data, size_t size, int* format, int* width, int* height,
                     int* alpha_plane);

/* Whether the format's pixels carry alpha. */
int nimbra_jxr_has_alpha(int format);

/* The bytes of one decoded pixel of the format (0 for one bit a pixel). */
size_t nimbra_jxr_bytes_per_pixel(int format);

/* Decodes the image of size bytes at data when its pixel format is format
   and it is at most max_width x max_height pixels: its rows go to out,
   stride bytes apart (bytes per pixel as the format has them), its size to width
   and height. 0 on success, else nonzero (nothing is promised of out). */
int nimbra_jxr_decode_section(const unsigned char* data, size_t size, int format, int max_width,
                              int max_height, unsigned char* out, ptrdiff_t stride, int* width, int* height);

/* At most this many tile columns are decoded one by one. */
#define NIMBRA_JXR_MAX_COLUMNS 64

/* The tile columns and tile rows of the image (of format, at most
   max_width x max_height, as for decoding), from its header alone, and the
   pixel column each tile column starts at: starts (columns + 1 entries,
   room for NIMBRA_JXR_MAX_COLUMNS + 1) ends with the image's width. 0 on
   success; an image of more columns is refused. */
int nimbra_jxr_tiles(const unsigned char* data, size_t size, int format, int max_width, int max_height,
                     int* columns, int* rows, int* starts);

/* As nimbra_jxr_decode_section, only the pixel columns from left (a
   multiple of 16) for columns_width pixels (0: all of them); out is where
   the image's first pixel goes, the region's pixels land at their own
   columns and the others are not touched. With opaque, a NIMBRA_JXR_BGR24
   image is written as 4-byte pixels, alpha 255. */
int nimbra_jxr_decode_columns(const unsigned char* data, size_t size, int format, int max_width,
                              int max_height, int left, int columns_width, int opaque, unsigned char* out,
                              ptrdiff_t stride, int* width, int* height);

#ifdef __cplusplus
}
#endif

#endif
