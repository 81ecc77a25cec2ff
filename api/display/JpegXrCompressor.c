#include "api/display/JpegXrCompressor.h"

#include <stdlib.h>
#include <string.h>

#include <JXRGlue.h>

/* A growable memory stream for the encoder: it seeks back to patch the
   container's directory, so its length is the furthest byte written. */
struct jpegxr_output {
    struct WMPStream pub;
    unsigned char* data;
    size_t length, capacity, position;
    int failed;
};

static ERR jpegxr_output_close(struct WMPStream** me) {
    /* The stream belongs to the caller, who frees its bytes. */
    *me = NULL;
    return WMP_errSuccess;
}
static Bool jpegxr_output_eos(struct WMPStream* me) {
    struct jpegxr_output* out = (struct jpegxr_output*)me;
    return out->position >= out->length;
}
static ERR jpegxr_output_read(struct WMPStream* me, void* pv, size_t cb) {
    struct jpegxr_output* out = (struct jpegxr_output*)me;
    if (cb > out->length - out->position || out->position > out->length) return WMP_errFileIO;
    memcpy(pv, out->data + out->position, cb);
    out->position += cb;
    return WMP_errSuccess;
}
static ERR jpegxr_output_write(struct WMPStream* me, const void* pv, size_t cb) {
    struct jpegxr_output* out = (struct jpegxr_output*)me;
    const size_t end = out->position + cb;
    if (end < out->position) return WMP_errOutOfMemory;
    if (end > out->capacity) {
        size_t grown = out->capacity ? out->capacity : 65536;
        unsigned char* bytes;
        while (grown < end) {
            if (grown > ((size_t)-1) / 2) return WMP_errOutOfMemory;
            grown *= 2;
        }
        bytes = (unsigned char*)realloc(out->data, grown);
        if (!bytes) {
            out->failed = 1;
            return WMP_errOutOfMemory;
        }
        out->data = bytes;
        out->capacity = grown;
    }
    if (out->position > out->length) memset(out->data + out->length, 0, out->position - out->length);
    memcpy(out->data + out->position, pv, cb);
    out->position = end;
    if (end > out->length) out->length = end;
    return WMP_errSuccess;
}
static ERR jpegxr_output_set_pos(struct WMPStream* me, size_t offPos) {
    ((struct jpegxr_output*)me)->position = offPos;
    return WMP_errSuccess;
}
static ERR jpegxr_output_get_pos(struct WMPStream* me, size_t* poffPos) {
    *poffPos = ((struct jpegxr_output*)me)->position;
    return WMP_errSuccess;
}

/* The library's quality parameter of a quantization from 1 to 100 (0 is
   lossless, parameter 1). */
static U8 jpegxr_quality_parameter(int q) {
    if (q <= 0) return 1;
    if (q <= 15) return (U8)(2 * q);
    if (q <= 48) return (U8)(q + 18);
    return (U8)(q + 20);
}

int nimbra_jpegxr_compress_rows(const unsigned char* first, ptrdiff_t stride, int width, int height,
                                int alpha, int colourCode, int trimFlexBits, int quantization,
                                nimbra_jpeg_sink sink, void* context) {
    PKImageEncode* encoder = NULL;
    struct jpegxr_output output;
    struct WMPStream* stream = &output.pub;
    CWMIStrCodecParam params;
    unsigned char* rows = NULL;
    int ok = 0, y, x;
    const size_t rowBytes = (size_t)width * (alpha ? 4 : 3);

    if (width <= 0 || height <= 0) return 0;
    if (!alpha) {
        /* The opaque pixels as 24-bit rows: blue, green, red. */
        rows = (unsigned char*)malloc(rowBytes * (size_t)height);
        if (!rows) return 0;
        for (y = 0; y < height; ++y) {
            const unsigned char* from = first + stride * y;
            unsigned char* to = rows + rowBytes * (size_t)y;
            for (x = 0; x < width; ++x) {
                to[3 * x] = from[4 * x];
                to[3 * x + 1] = from[4 * x + 1];
                to[3 * x + 2] = from[4 * x + 2];
            }
        }
    }

    memset(&output, 0, sizeof output);
    output.pub.fMem = FALSE;
    output.pub.Close = jpegxr_output_close;
    output.pub.EOS = jpegxr_output_eos;
    output.pub.Read = jpegxr_output_read;
    output.pub.Write = jpegxr_output_write;
    output.pub.SetPos = jpegxr_output_set_pos;
    output.pub.GetPos = jpegxr_output_get_pos;

    memset(&params, 0, sizeof params);
    params.bVerbose = FALSE;
    params.cfColorFormat = (COLORFORMAT)colourCode;
    params.bdBitDepth = BD_LONG;
    params.bfBitstreamFormat = SPATIAL;
    params.bProgressiveMode = TRUE;
    params.olOverlap = quantization == 0 ? OL_NONE : OL_ONE;
    params.cNumOfSliceMinus1H = 0;
    params.cNumOfSliceMinus1V = 0;
    params.sbSubband = SB_ALL;
    params.uAlphaMode = alpha ? 2 : 0;
    params.uiTrimFlexBits = (U8)trimFlexBits;
    params.uiDefaultQPIndex = jpegxr_quality_parameter(quantization);
    params.uiDefaultQPIndexAlpha = params.uiDefaultQPIndex;

    if (PKImageEncode_Create_WMP(&encoder) >= 0 &&
        encoder->Initialize(encoder, stream, &params, sizeof params) >= 0 &&
        encoder->SetPixelFormat(encoder, alpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR) >=
            0 &&
        encoder->SetSize(encoder, width, height) >= 0 && encoder->SetResolution(encoder, 96.0f, 96.0f) >= 0 &&
        encoder->WritePixels(encoder, (U32)height, alpha ? (U8*)first : rows,
                             alpha ? (U32)stride : (U32)rowBytes) >= 0)
        ok = !output.failed;
    if (encoder) encoder->Release(&encoder);
    if (ok && output.length > 0) ok = sink(context, output.data, output.length);
    free(output.data);
    free(rows);
    return ok;
}
