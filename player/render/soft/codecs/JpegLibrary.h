/* Calls into the JPEG library that turn its error exit into a negative
   result: each wrapper sets a jump point, so the jump crosses only the
   library's own C frames and the wrapper. */
#ifndef NIMBRA_JPEG_LIBRARY_H
#define NIMBRA_JPEG_LIBRARY_H

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct nimbra_jpeg_error {
    struct jpeg_error_mgr pub;
    jmp_buf jump;
    int active;
};

/* The error manager: silent message handlers, an exit that jumps back. */
void nimbra_jpeg_error_init(struct nimbra_jpeg_error* error);
/* Each answers 0 or more on success, minus the library's message code (at
   least 1) on failure. */
/* The decompressor is created with a ceiling on the memory the library may
   take for one image (NIMBRA_JPEG_MEMORY_LIMIT bytes): its whole-image
   buffers (progressive and multi-scan images) fail with an error past it
   instead of growing with whatever size a header declares. */
#define NIMBRA_JPEG_MEMORY_LIMIT (1024L * 1024L * 1024L)
int nimbra_jpeg_create(j_decompress_ptr cinfo, struct nimbra_jpeg_error* error);
int nimbra_jpeg_save_app14(j_decompress_ptr cinfo);
int nimbra_jpeg_read_header(j_decompress_ptr cinfo, int require_image);
/* The output size for the scale set (output_width, output_height), worked
   out before anything is allocated for the image. */
int nimbra_jpeg_calc_output(j_decompress_ptr cinfo);
int nimbra_jpeg_start(j_decompress_ptr cinfo);
int nimbra_jpeg_read_scanline(j_decompress_ptr cinfo, unsigned char* row);
int nimbra_jpeg_finish(j_decompress_ptr cinfo);
void nimbra_jpeg_destroy(j_decompress_ptr cinfo);

#ifdef __cplusplus
}
#endif

#endif
