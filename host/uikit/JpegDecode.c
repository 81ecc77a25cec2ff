#include "host/uikit/JpegDecode.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

struct guarded_error {
    struct jpeg_error_mgr pub;
    jmp_buf jump;
};

static void jump_back(j_common_ptr cinfo) {
    longjmp(((struct guarded_error*)cinfo->err)->jump, 1);
}

static void stay_silent(j_common_ptr cinfo, int level) {
    (void)cinfo;
    (void)level;
}

int hostuikit_decode_jpeg(const uint8_t* data, size_t size, uint8_t** rgb, int* width, int* height) {
    struct jpeg_decompress_struct c;
    struct guarded_error error;
    uint8_t* volatile pixels = NULL;
    *rgb = NULL;
    if (!data || size == 0 || size > (size_t)0xFFFFFFFFu) return -1;
    c.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jump_back;
    error.pub.emit_message = stay_silent;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&c);
        free(pixels);
        return -1;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, data, (unsigned long)size);
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    if (c.output_components != 3 || c.output_width == 0 || c.output_height == 0 ||
        (size_t)c.output_width * c.output_height > ((size_t)1 << 28)) {
        jpeg_destroy_decompress(&c);
        return -1;
    }
    const size_t row = (size_t)c.output_width * 3;
    pixels = malloc(row * c.output_height);
    if (!pixels) {
        jpeg_destroy_decompress(&c);
        return -1;
    }
    while (c.output_scanline < c.output_height) {
        JSAMPROW line = pixels + row * c.output_scanline;
        jpeg_read_scanlines(&c, &line, 1);
    }
    jpeg_finish_decompress(&c);
    *width = (int)c.output_width;
    *height = (int)c.output_height;
    jpeg_destroy_decompress(&c);
    *rgb = pixels;
    return 0;
}
