#include "player/3d/texture/JxrSection.h"

#include <JXRGlue.h>
#include <string.h>

static unsigned read16(const unsigned char* p) {
    return (unsigned)p[0] | (unsigned)p[1] << 8;
}

static unsigned long read32(const unsigned char* p) {
    return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 |
           (unsigned long)p[3] << 24;
}

/* The library stops the process (it asserts) on some container fields it
   does not expect, so the container is checked here first: its header, a
   first directory inside the data whose entries are the image tags alone,
   an orientation among the eight, the image's bytes and the alpha plane's
   start inside the data. */
static int container_acceptable(const unsigned char* data, size_t size) {
    size_t at, count, i;
    unsigned long image_offset = 0, image_bytes = 0, alpha_offset = 0, alpha_bytes = 0;
    int has_alpha = 0;
    if (size < 8 || data[0] != 'I' || data[1] != 'I' || data[2] != 0xBC || data[3] > 1) return 0;
    at = read32(data + 4);
    if (at < 8 || at > size - 2) return 0;
    count = read16(data + at);
    if (count == 0 || count > (size - at - 2) / 12) return 0;
    for (i = 0; i < count; i++) {
        const unsigned char* e = data + at + 2 + 12 * i;
        const unsigned tag = read16(e), type = read16(e + 2);
        const unsigned long n = read32(e + 4), value = read32(e + 8);
        switch (tag) {
        case 0xBC01: /* pixel format: a 16-byte identifier */
            if (type != 1 || n != 16 || value > size || size - value < 16) return 0;
            break;
        case 0xBC02: /* orientation */
            if (n != 1 || value >= 8) return 0;
            break;
        case 0xBC04: /* image type */
        case 0xBC80: /* width */
        case 0xBC81: /* height */
        case 0xBC82: /* resolutions */
        case 0xBC83:
        case 0xBCC4: /* data to discard */
        case 0xBCC5:
            if (n != 1) return 0;
            break;
        case 0xBCC0:
            image_offset = value;
            if (n != 1) return 0;
            break;
        case 0xBCC1:
            image_bytes = value;
            if (n != 1) return 0;
            break;
        case 0xBCC2:
            alpha_offset = value;
            has_alpha = 1;
            if (n != 1) return 0;
            break;
        case 0xBCC3:
            alpha_bytes = value;
            if (n != 1) return 0;
            break;
        default:
            return 0;
        }
    }
    if (image_offset == 0 || image_offset > size || image_bytes > size - image_offset) return 0;
    /* The tool writes alpha byte counts past the data: only the plane's
       start must lie inside it. */
    (void)alpha_bytes;
    if (has_alpha && (alpha_offset == 0 || alpha_offset >= size)) return 0;
    return 1;
}

static const PKPixelFormatGUID* guid_of(int format) {
    switch (format) {
    case NIMBRA_JXR_BGR24:
        return &GUID_PKPixelFormat24bppBGR;
    case NIMBRA_JXR_BGRA32:
        return &GUID_PKPixelFormat32bppBGRA;
    case NIMBRA_JXR_BGR565:
        return &GUID_PKPixelFormat16bppRGB565;
    case NIMBRA_JXR_BGR555:
        return &GUID_PKPixelFormat16bppRGB555;
    case NIMBRA_JXR_GRAY8:
        return &GUID_PKPixelFormat8bppGray;
    case NIMBRA_JXR_RGB24:
        return &GUID_PKPixelFormat24bppRGB;
    case NIMBRA_JXR_BGR32:
        return &GUID_PKPixelFormat32bppBGR;
    case NIMBRA_JXR_PBGRA32:
        return &GUID_PKPixelFormat32bppPBGRA;
    case NIMBRA_JXR_GRAY16:
        return &GUID_PKPixelFormat16bppGray;
    case NIMBRA_JXR_RGB48:
        return &GUID_PKPixelFormat48bppRGB;
    case NIMBRA_JXR_RGBA64:
        return &GUID_PKPixelFormat64bppRGBA;
    case NIMBRA_JXR_GRAYFLOAT32:
        return &GUID_PKPixelFormat32bppGrayFloat;
    case NIMBRA_JXR_RGBHALF48:
        return &GUID_PKPixelFormat48bppRGBHalf;
    case NIMBRA_JXR_GRAYFIXED16:
        return &GUID_PKPixelFormat16bppGrayFixedPoint;
    case NIMBRA_JXR_GRAYFIXED32:
        return &GUID_PKPixelFormat32bppGrayFixedPoint;
    case NIMBRA_JXR_RGBFIXED48:
        return &GUID_PKPixelFormat48bppRGBFixedPoint;
    case NIMBRA_JXR_RGBAFIXED64:
        return &GUID_PKPixelFormat64bppRGBAFixedPoint;
    case NIMBRA_JXR_RGBFIXED96:
        return &GUID_PKPixelFormat96bppRGBFixedPoint;
    case NIMBRA_JXR_RGBAFIXED128:
        return &GUID_PKPixelFormat128bppRGBAFixedPoint;
    case NIMBRA_JXR_GRAYHALF16:
        return &GUID_PKPixelFormat16bppGrayHalf;
    case NIMBRA_JXR_RGBAHALF64:
        return &GUID_PKPixelFormat64bppRGBAHalf;
    case NIMBRA_JXR_RGBFLOAT128:
        return &GUID_PKPixelFormat128bppRGBFloat;
    case NIMBRA_JXR_RGBAFLOAT128:
        return &GUID_PKPixelFormat128bppRGBAFloat;
    case NIMBRA_JXR_BLACKWHITE:
        return &GUID_PKPixelFormatBlackWhite;
    case NIMBRA_JXR_RGBE32:
        return &GUID_PKPixelFormat32bppRGBE;
    case NIMBRA_JXR_RGB101010:
        return &GUID_PKPixelFormat32bppRGB101010;
    case NIMBRA_JXR_CMYK32:
        return &GUID_PKPixelFormat32bppCMYK;
    case NIMBRA_JXR_CMYK64:
        return &GUID_PKPixelFormat64bppCMYK;
    case NIMBRA_JXR_PRGBA64:
        return &GUID_PKPixelFormat64bppPRGBA;
    case NIMBRA_JXR_CMYKA40:
        return &GUID_PKPixelFormat40bppCMYKAlpha;
    case NIMBRA_JXR_CMYKA80:
        return &GUID_PKPixelFormat80bppCMYKAlpha;
    default:
        return NULL;
    }
}

int nimbra_jxr_probe(const unsigned char* data, size_t size, int* format, int* width, int* height,
                     int* alpha_plane) {
    struct WMPStream* stream = NULL;
    PKImageDecode* decoder = NULL;
    PKPixelFormatGUID found;
    I32 w = 0, h = 0;
    int result = 1, f;
    if (!data || size == 0 || !container_acceptable(data, size)) return 1;
    if (CreateWS_Memory(&stream, (void*)data, size) != WMP_errSuccess) return 1;
    if (PKImageDecode_Create_WMP(&decoder) != WMP_errSuccess) goto done;
    decoder->fStreamOwner = 0;
    if (decoder->Initialize(decoder, stream) != WMP_errSuccess) goto done;
    if (decoder->GetPixelFormat(decoder, &found) != WMP_errSuccess) goto done;
    if (decoder->GetSize(decoder, &w, &h) != WMP_errSuccess || w <= 0 || h <= 0) goto done;
    *format = 0;
    for (f = NIMBRA_JXR_BGR24; f <= NIMBRA_JXR_LAST; f++)
        if (IsEqualGUID(&found, guid_of(f))) *format = f;
    *width = w;
    *height = h;
    *alpha_plane = decoder->WMP.bHasAlpha ? 1 : 0;
    result = 0;
done:
    if (decoder) decoder->Release(&decoder);
    if (stream) stream->Close(&stream);
    return result;
}

/* A decoder of the image of size bytes at data when its pixel format is
   format and it is at most max_width x max_height pixels; 0 on success
   (the stream and the decoder are the caller's to release). */
static int open_image(const unsigned char* data, size_t size, int format, int max_width, int max_height,
                      struct WMPStream** stream, PKImageDecode** decoder, I32* w, I32* h) {
    PKPixelFormatGUID found;
    const PKPixelFormatGUID* wanted = guid_of(format);
    *stream = NULL;
    *decoder = NULL;
    if (!wanted || !data || size == 0 || !container_acceptable(data, size)) return 1;
    /* The library reads the section's bytes only. */
    if (CreateWS_Memory(stream, (void*)data, size) != WMP_errSuccess) return 1;
    if (PKImageDecode_Create_WMP(decoder) != WMP_errSuccess) return 1;
    /* The stream is closed by the caller, not by the decoder. */
    (*decoder)->fStreamOwner = 0;
    if ((*decoder)->Initialize(*decoder, *stream) != WMP_errSuccess) return 1;
    if ((*decoder)->GetPixelFormat(*decoder, &found) != WMP_errSuccess || !IsEqualGUID(&found, wanted))
        return 1;
    if ((*decoder)->GetSize(*decoder, w, h) != WMP_errSuccess || *w <= 0 || *h <= 0 || *w > max_width ||
        *h > max_height)
        return 1;
    return 0;
}

static void close_image(struct WMPStream* stream, PKImageDecode* decoder) {
    if (decoder) decoder->Release(&decoder);
    if (stream) stream->Close(&stream);
}

int nimbra_jxr_has_alpha(int format) {
    switch (format) {
    case NIMBRA_JXR_BGRA32:
    case NIMBRA_JXR_PBGRA32:
    case NIMBRA_JXR_RGBA64:
    case NIMBRA_JXR_RGBAFIXED64:
    case NIMBRA_JXR_RGBAFIXED128:
    case NIMBRA_JXR_RGBAHALF64:
    case NIMBRA_JXR_RGBAFLOAT128:
    case NIMBRA_JXR_PRGBA64:
    case NIMBRA_JXR_CMYKA40:
    case NIMBRA_JXR_CMYKA80:
        return 1;
    default:
        return 0;
    }
}

size_t nimbra_jxr_bytes_per_pixel(int format) {
    switch (format) {
    case NIMBRA_JXR_BGR24:
    case NIMBRA_JXR_RGB24:
        return 3;
    case NIMBRA_JXR_BGR565:
    case NIMBRA_JXR_BGR555:
        return 2;
    case NIMBRA_JXR_GRAY8:
        return 1;
    case NIMBRA_JXR_GRAY16:
    case NIMBRA_JXR_GRAYFIXED16:
    case NIMBRA_JXR_GRAYHALF16:
        return 2;
    case NIMBRA_JXR_RGB48:
    case NIMBRA_JXR_RGBHALF48:
    case NIMBRA_JXR_RGBFIXED48:
        return 6;
    case NIMBRA_JXR_RGBA64:
    case NIMBRA_JXR_RGBAFIXED64:
    case NIMBRA_JXR_RGBAHALF64:
    case NIMBRA_JXR_CMYK64:
    case NIMBRA_JXR_PRGBA64:
        return 8;
    case NIMBRA_JXR_CMYKA40:
        return 5;
    case NIMBRA_JXR_CMYKA80:
        return 10;
    case NIMBRA_JXR_RGBFIXED96:
        return 12;
    case NIMBRA_JXR_RGBAFIXED128:
    case NIMBRA_JXR_RGBFLOAT128:
    case NIMBRA_JXR_RGBAFLOAT128:
        return 16;
    case NIMBRA_JXR_BLACKWHITE:
        return 0;
    default:
        return 4;
    }
}

int nimbra_jxr_tiles(const unsigned char* data, size_t size, int format, int max_width, int max_height,
                     int* columns, int* rows, int* starts) {
    struct WMPStream* stream = NULL;
    PKImageDecode* decoder = NULL;
    I32 w = 0, h = 0;
    int result = 1, i;
    /* Columns of one-bit pixels do not start on bytes: such an image is
       decoded whole. */
    if (nimbra_jxr_bytes_per_pixel(format) == 0) return 1;
    if (open_image(data, size, format, max_width, max_height, &stream, &decoder, &w, &h) != 0) goto done;
    {
        const CWMIStrCodecParam* p = &decoder->WMP.wmiSCP;
        const int across = (int)p->cNumOfSliceMinus1V + 1, down = (int)p->cNumOfSliceMinus1H + 1;
        const int macroblocks = (w + 15) / 16;
        if (across < 1 || across > NIMBRA_JXR_MAX_COLUMNS || down < 1) goto done;
        /* Columns start at increasing macroblocks inside the image, the
           first at 0. */
        for (i = 0; i < across; i++) {
            const unsigned at = p->uiTileX[i];
            if ((i == 0 && at != 0) || (i > 0 && (int)at <= starts[i - 1] / 16) || (int)at >= macroblocks)
                goto done;
            starts[i] = (int)at * 16;
        }
        starts[across] = w;
        *columns = across;
        *rows = down;
    }
    result = 0;
done:
    close_image(stream, decoder);
    return result;
}

int nimbra_jxr_decode_columns(const unsigned char* data, size_t size, int format, int max_width,
                              int max_height, int left, int columns_width, int opaque, unsigned char* out,
                              ptrdiff_t stride, int* width, int* height) {
    struct WMPStream* stream = NULL;
    PKImageDecode* decoder = NULL;
    I32 w = 0, h = 0, y;
    PKRect rect;
    int result = 1;
    size_t pixel;
    if (!out || stride <= 0 || left < 0 || columns_width < 0 || (opaque && format != NIMBRA_JXR_BGR24))
        return 1;
    pixel = opaque ? 4 : nimbra_jxr_bytes_per_pixel(format);
    if (open_image(data, size, format, max_width, max_height, &stream, &decoder, &w, &h) != 0) goto done;
    if (columns_width == 0) {
        left = 0;
        columns_width = w;
    }
    /* A region starts on a macroblock and lies inside the image. */
    if (left % 16 != 0 || left >= w || columns_width > w - left) goto done;
    if (pixel == 0 ? left != 0 || (size_t)(columns_width + 7) / 8 > (size_t)stride
                   : (size_t)(left + columns_width) * pixel > (size_t)stride)
        goto done;
    if (opaque) {
        /* The library writes blue, green and red of each 4-byte pixel and
           leaves the fourth byte as it finds it. */
        for (y = 0; y < h; y++) memset(out + y * stride + (size_t)left * 4, 0xFF, (size_t)columns_width * 4);
        decoder->WMP.wmiI.cBitsPerUnit = 32;
    }
    if (columns_width != w) {
        CWMImageInfo* regions[2] = {&decoder->WMP.wmiI, &decoder->WMP.wmiI_Alpha};
        int k;
        for (k = 0; k < 2; k++) {
            regions[k]->cROILeftX = (size_t)left;
            regions[k]->cROIWidth = (size_t)columns_width;
            regions[k]->cROITopY = 0;
            regions[k]->cROIHeight = (size_t)h;
        }
    }
    rect.X = 0;
    rect.Y = 0;
    rect.Width = columns_width;
    rect.Height = h;
    /* Formats with alpha decode it too, from the image or its plane. */
    decoder->WMP.wmiSCP.uAlphaMode = nimbra_jxr_has_alpha(format) ? 2 : 0;
    if (decoder->Copy(decoder, &rect, out + (size_t)left * pixel, (U32)stride) != WMP_errSuccess) goto done;
    *width = w;
    *height = h;
    result = 0;
done:
    close_image(stream, decoder);
    return result;
}

int nimbra_jxr_decode_section(const unsigned char* data, size_t size, int format, int max_width,
                              int max_height, unsigned char* out, ptrdiff_t stride, int* width, int* height) {
    return nimbra_jxr_decode_columns(data, size, format, max_width, max_height, 0, 0, 0, out, stride, width,
                                     height);
}
