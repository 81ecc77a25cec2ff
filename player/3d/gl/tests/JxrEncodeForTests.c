#include "player/3d/gl/tests/JxrEncodeForTests.h"

#include <JXRGlue.h>
#include <string.h>

#include "player/3d/texture/JxrSection.h"

static unsigned long read32(const unsigned char* p) {
    return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 |
           (unsigned long)p[3] << 24;
}

/* The encoder writes the directory last, so the file ends where the last
   plane the directory names (the image's, or the alpha plane after it)
   ends. */
static size_t written_length(const unsigned char* out, size_t capacity) {
    size_t at, count, i, end = 0;
    unsigned long offset = 0, bytes = 0, alpha_offset = 0, alpha_bytes = 0;
    if (capacity < 8) return 0;
    at = read32(out + 4);
    if (at + 2 > capacity) return 0;
    count = (size_t)out[at] | (size_t)out[at + 1] << 8;
    for (i = 0; i < count && at + 2 + 12 * i + 12 <= capacity; i++) {
        const unsigned char* e = out + at + 2 + 12 * i;
        const unsigned tag = (unsigned)e[0] | (unsigned)e[1] << 8;
        if (tag == 0xBCC0) offset = read32(e + 8);
        if (tag == 0xBCC1) bytes = read32(e + 8);
        if (tag == 0xBCC2) alpha_offset = read32(e + 8);
        if (tag == 0xBCC3) alpha_bytes = read32(e + 8);
    }
    end = (size_t)(offset + bytes);
    if (alpha_offset + alpha_bytes > end) end = (size_t)(alpha_offset + alpha_bytes);
    return end <= capacity ? end : 0;
}

size_t nimbra_jxr_encode_for_tests(int format, int width, int height, const unsigned char* pixels,
                                   int tiles_across, unsigned char* out, size_t capacity) {
    struct WMPStream* stream = NULL;
    PKImageEncode* encoder = NULL;
    CWMIStrCodecParam p;
    const PKPixelFormatGUID* guid;
    unsigned bytes;
    size_t length = 0;
    int i;
    switch (format) {
    case NIMBRA_JXR_BGR24:
        guid = &GUID_PKPixelFormat24bppBGR, bytes = 3;
        break;
    case NIMBRA_JXR_BGR565:
        guid = &GUID_PKPixelFormat16bppRGB565, bytes = 2;
        break;
    case NIMBRA_JXR_BGR555:
        guid = &GUID_PKPixelFormat16bppRGB555, bytes = 2;
        break;
    case NIMBRA_JXR_GRAY8:
        guid = &GUID_PKPixelFormat8bppGray, bytes = 1;
        break;
    case NIMBRA_JXR_RGBFLOAT128:
        guid = &GUID_PKPixelFormat128bppRGBFloat, bytes = 16;
        break;
    case NIMBRA_JXR_CMYK32:
        guid = &GUID_PKPixelFormat32bppCMYK, bytes = 4;
        break;
    case NIMBRA_JXR_CMYK64:
        guid = &GUID_PKPixelFormat64bppCMYK, bytes = 8;
        break;
    case NIMBRA_JXR_PRGBA64:
        guid = &GUID_PKPixelFormat64bppPRGBA, bytes = 8;
        break;
    case NIMBRA_JXR_CMYKA40:
        guid = &GUID_PKPixelFormat40bppCMYKAlpha, bytes = 5;
        break;
    case NIMBRA_JXR_CMYKA80:
        guid = &GUID_PKPixelFormat80bppCMYKAlpha, bytes = 10;
        break;
    default:
        return 0;
    }
    memset(out, 0, capacity);
    if (CreateWS_Memory(&stream, out, capacity) != WMP_errSuccess) return 0;
    if (PKImageEncode_Create_WMP(&encoder) != WMP_errSuccess) goto done;
    memset(&p, 0, sizeof p);
    p.cfColorFormat = format == NIMBRA_JXR_GRAY8 ? Y_ONLY
                      : format == NIMBRA_JXR_CMYK32 || format == NIMBRA_JXR_CMYK64 ||
                              format == NIMBRA_JXR_CMYKA40 || format == NIMBRA_JXR_CMYKA80
                          ? CMYK
                          : YUV_444;
    p.bdBitDepth = BD_LONG;
    p.bfBitstreamFormat = SPATIAL;
    p.olOverlap = OL_ONE;
    p.sbSubband = SB_ALL;
    p.uiDefaultQPIndex = 1;
    p.uiDefaultQPIndexAlpha = 1;
    /* Alpha in a plane of its own. */
    p.uAlphaMode = nimbra_jxr_has_alpha(format) ? 2 : 0;
    if (tiles_across > 1) {
        /* Tile columns of equal macroblock counts. */
        const int columns = (width + 15) / 16;
        p.cNumOfSliceMinus1V = (unsigned)(tiles_across - 1);
        for (i = 0; i < tiles_across - 1; i++)
            p.uiTileX[i + 1] = (unsigned)(columns * (i + 1) / tiles_across);
    }
    if (encoder->Initialize(encoder, stream, &p, sizeof p) != WMP_errSuccess) goto done;
    if (encoder->SetPixelFormat(encoder, *guid) != WMP_errSuccess) goto done;
    if (encoder->SetSize(encoder, width, height) != WMP_errSuccess) goto done;
    encoder->SetResolution(encoder, 96, 96);
    if (encoder->WritePixels(encoder, (U32)height, (U8*)pixels, (U32)(width * bytes)) != WMP_errSuccess)
        goto done;
    length = 1;
done:
    /* The encoder closes the stream it was given. */
    if (encoder)
        encoder->Release(&encoder);
    else if (stream)
        stream->Close(&stream);
    return length ? written_length(out, capacity) : 0;
}
