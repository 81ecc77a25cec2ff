#include "api/display/JpegCompressor.h"

#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>

/* Output blocks go to the sink this many bytes at a time. */
#define NIMBRA_JPEG_BLOCK 4096

struct compress_error {
    struct jpeg_error_mgr pub;
    jmp_buf jump;
};

struct compress_destination {
    struct jpeg_destination_mgr pub;
    JOCTET* block;
    nimbra_jpeg_sink sink;
    void* context;
    jmp_buf* jump;
};

static void compress_quiet_message(j_common_ptr cinfo, int level) {
    (void)cinfo;
    (void)level;
}
static void compress_quiet_output(j_common_ptr cinfo) {
    (void)cinfo;
}
static void compress_quiet_format(j_common_ptr cinfo, char* buffer) {
    (void)cinfo;
    buffer[0] = 0;
}
static void compress_quiet_reset(j_common_ptr cinfo) {
    (void)cinfo;
}
/* The library requires this never to return. */
static void compress_error_exit(j_common_ptr cinfo) {
    struct compress_error* error = (struct compress_error*)cinfo->err;
    longjmp(error->jump, 1);
}

static void compress_init_destination(j_compress_ptr cinfo) {
    struct compress_destination* d = (struct compress_destination*)cinfo->dest;
    d->block = (JOCTET*)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_IMAGE, NIMBRA_JPEG_BLOCK);
    d->pub.next_output_byte = d->block;
    d->pub.free_in_buffer = NIMBRA_JPEG_BLOCK;
}

static boolean compress_empty_buffer(j_compress_ptr cinfo) {
    struct compress_destination* d = (struct compress_destination*)cinfo->dest;
    /* A full block is written whole, whatever free_in_buffer says. */
    if (!d->sink(d->context, d->block, NIMBRA_JPEG_BLOCK)) longjmp(*d->jump, 2);
    d->pub.next_output_byte = d->block;
    d->pub.free_in_buffer = NIMBRA_JPEG_BLOCK;
    return TRUE;
}

static void compress_term_destination(j_compress_ptr cinfo) {
    struct compress_destination* d = (struct compress_destination*)cinfo->dest;
    const size_t used = NIMBRA_JPEG_BLOCK - d->pub.free_in_buffer;
    if (used > 0 && !d->sink(d->context, d->block, used)) longjmp(*d->jump, 2);
}

int nimbra_jpeg_compress_rows(const unsigned char* first, ptrdiff_t stride, int width, int height,
                              int quality, nimbra_jpeg_sink sink, void* context) {
    struct jpeg_compress_struct cinfo;
    struct compress_error error;
    struct compress_destination destination;
    /* Read again after a jump: kept out of registers. */
    volatile int created = 0;
    int row;

    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = compress_error_exit;
    error.pub.emit_message = compress_quiet_message;
    error.pub.output_message = compress_quiet_output;
    error.pub.format_message = compress_quiet_format;
    error.pub.reset_error_mgr = compress_quiet_reset;
    if (setjmp(error.jump)) {
        if (created) jpeg_destroy_compress(&cinfo);
        return 0;
    }
    jpeg_create_compress(&cinfo);
    created = 1;

    destination.pub.init_destination = compress_init_destination;
    destination.pub.empty_output_buffer = compress_empty_buffer;
    destination.pub.term_destination = compress_term_destination;
    destination.block = NULL;
    destination.sink = sink;
    destination.context = context;
    destination.jump = &error.jump;
    cinfo.dest = &destination.pub;

    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    for (row = 0; row < height; ++row) {
        JSAMPROW rows[1];
        rows[0] = (JSAMPROW)(first + stride * row);
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 1;
}
