#include "player/render/soft/codecs/JpegLibrary.h"

static void silent_message(j_common_ptr cinfo, int level) {
    (void)cinfo;
    (void)level;
}
static void silent_output(j_common_ptr cinfo) {
    (void)cinfo;
}
static void silent_format(j_common_ptr cinfo, char* buffer) {
    (void)cinfo;
    buffer[0] = 0;
}
static void silent_reset(j_common_ptr cinfo) {
    (void)cinfo;
}
static void jump_back(j_common_ptr cinfo) {
    struct nimbra_jpeg_error* error = (struct nimbra_jpeg_error*)cinfo->err;
    longjmp(error->jump, 1);
}

static int failure(j_common_ptr cinfo) {
    int code = cinfo->err->msg_code;
    return code > 0 ? -code : -1;
}

void nimbra_jpeg_error_init(struct nimbra_jpeg_error* error) {
    jpeg_std_error(&error->pub);
    error->pub.error_exit = jump_back;
    error->pub.emit_message = silent_message;
    error->pub.output_message = silent_output;
    error->pub.format_message = silent_format;
    error->pub.reset_error_mgr = silent_reset;
}

#define GUARDED(cinfo, call)                                                                                 \
    do {                                                                                                     \
        struct nimbra_jpeg_error* error_ = (struct nimbra_jpeg_error*)(cinfo)->err;                          \
        if (setjmp(error_->jump)) return failure((j_common_ptr)(cinfo));                                     \
        call;                                                                                                \
    } while (0)

int nimbra_jpeg_create(j_decompress_ptr cinfo, struct nimbra_jpeg_error* error) {
    cinfo->err = &error->pub;
    if (setjmp(error->jump)) return failure((j_common_ptr)cinfo);
    /* The header's own interface version and record size. */
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = NIMBRA_JPEG_MEMORY_LIMIT;
    return 0;
}

int nimbra_jpeg_save_app14(j_decompress_ptr cinfo) {
    GUARDED(cinfo, jpeg_save_markers(cinfo, JPEG_APP0 + 14, 0xFFFF));
    return 0;
}

int nimbra_jpeg_read_header(j_decompress_ptr cinfo, int require_image) {
    int result = 0;
    GUARDED(cinfo, result = jpeg_read_header(cinfo, require_image ? TRUE : FALSE));
    return result;
}

int nimbra_jpeg_calc_output(j_decompress_ptr cinfo) {
    GUARDED(cinfo, jpeg_calc_output_dimensions(cinfo));
    return 0;
}

int nimbra_jpeg_start(j_decompress_ptr cinfo) {
    int result = 0;
    GUARDED(cinfo, result = jpeg_start_decompress(cinfo));
    return result;
}

int nimbra_jpeg_read_scanline(j_decompress_ptr cinfo, unsigned char* row) {
    int result = 0;
    JSAMPROW rows[1];
    rows[0] = row;
    GUARDED(cinfo, result = (int)jpeg_read_scanlines(cinfo, rows, 1));
    return result;
}

int nimbra_jpeg_finish(j_decompress_ptr cinfo) {
    int result = 0;
    GUARDED(cinfo, result = jpeg_finish_decompress(cinfo));
    return result;
}

void nimbra_jpeg_destroy(j_decompress_ptr cinfo) {
    jpeg_destroy_decompress(cinfo);
}
