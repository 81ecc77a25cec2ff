#include "api/display/JpegXrCompressor.h"

#include <stdlib.h>
#include <string.h>

#include <JXRGlue.h>

/* The library's quality parameter of a quantization from 1 to 100 (0 is
   lossless, parameter 1). */
static U8 jpegxr_quality_parameter(int q) {
    if (q <= 0) return 1;
    if (q <= 15) return (U8)(2 * q);
    if (q <= 48) return (U8)(q + 18);
    return (U8)(q + 20);
}

int nimbra_jpegxr_compress_rows(const unsigned char* first, ptrdiff_t stride, int width, int height, int alpha,
                                int colourCode, int trimFlexBits, int quantization, nimbra_jpeg_sink sink,
                                void* context) {
    PKImageEncode* encoder = NULL;
    struct WMPStream* stream = NULL;
    CWMIStrCodecParam params;
    unsigned char* buffer;
    unsigned char* rows = NULL;
    size_t capacity, written = 0;
    int ok = 0, y, x;
    const size_t rowBytes = (size_t)width * (alpha ? 4 : 3);

    if (width <= 0 || height <= 0) return 0;
    /* Room for a stream larger than the pixels themselves, as lossless
       coding of noise can be. */
    capacity = rowBytes * (size_t)height * 2 + 65536;
    buffer = (unsigned char*)malloc(capacity);
    if (!buffer) return 0;
    if (!alpha) {
        /* The opaque pixels as 24-bit rows: blue, green, red. */
        rows = (unsigned char*)malloc(rowBytes * (size_t)height);
        if (!rows) {
            free(buffer);
            return 0;
        }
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

    if (CreateWS_Memory(&stream, buffer, capacity) >= 0 && PKImageEncode_Create_WMP(&encoder) >= 0 &&
        encoder->Initialize(encoder, stream, &params, sizeof params) >= 0 &&
        encoder->SetPixelFormat(encoder, alpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR) >= 0 &&
        encoder->SetSize(encoder, width, height) >= 0 && encoder->SetResolution(encoder, 96.0f, 96.0f) >= 0 &&
        encoder->WritePixels(encoder, (U32)height, alpha ? (U8*)first : rows,
                             alpha ? (U32)stride : (U32)rowBytes) >= 0 &&
        stream->GetPos(stream, &written) >= 0)
        ok = 1;
    if (encoder) {
        /* Closes the stream too. */
        encoder->Release(&encoder);
    } else if (stream) {
        stream->Close(&stream);
    }
    if (ok && written > 0) ok = sink(context, buffer, written);
    free(rows);
    free(buffer);
    return ok;
}
