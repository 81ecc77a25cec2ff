// BitmapData.encode: a rectangle of the bitmap compressed as PNG (the
// renderer's encoder), JPEG (the JPEG library through a small C wrapper) or
// JPEG XR, chosen by the class of the options object, and written to a byte
// array from its position.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "api/display/BitmapDataObject.h"
#include "api/display/JpegCompressor.h"
#include "api/display/JpegXrCompressor.h"
#include "api/geom/RectangleClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/codecs/EncodeWriter.h"
#include "player/render/soft/codecs/PngEncoder.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::SRECT;

namespace {

constexpr int32_t kEncodeFailedError = 3699;
constexpr int32_t kSharedByteArrayError = 3735;
// The JPEG format's limit on either side.
constexpr int32_t kJpegMaxSide = 65500;

// Appends through the byte array at its position; a failed write (the
// array cannot grow) is kept and raised once the encoder has let go.
class ByteArrayEncodeWriter final : public player::EncodeWriter {
public:
    explicit ByteArrayEncodeWriter(ByteArray& bytes) : bytes_(bytes) {}
    bool begin(player::BitmapSurface*) override { return true; }
    bool write(const uint8_t* bytes, size_t count) override {
        if (failure_) return false;
        try {
            bytes_.write(bytes, uint32_t(count));
            return true;
        } catch (...) {
            failure_ = std::current_exception();
            return false;
        }
    }
    int64_t tell() override { return int64_t(bytes_.getPosition()); }
    bool seek(int64_t position) override {
        if (position < 0 || position > int64_t(bytes_.getLength())) return false;
        bytes_.setPosition(uint32_t(position));
        return true;
    }
    int64_t finish() override { return 1; }
    void rethrowFailure() {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    ByteArray& bytes_;
    std::exception_ptr failure_;
};

extern "C" int bitmapEncodeSink(void* context, const unsigned char* bytes, size_t count) {
    return static_cast<ByteArrayEncodeWriter*>(context)->write(bytes, count) ? 1 : 0;
}

Atom encodeOptionField(ScriptObject* options, const char* name) {
    QvmCore* c = options->core();
    return options->toplevel()->getPublicProperty(options->atom(), c->internStaticLatin1(name));
}

bool encodeTextIs(String* text, const char* latin1) {
    const int32_t n = int32_t(std::strlen(latin1));
    if (text->length() != n) return false;
    for (int32_t i = 0; i < n; ++i)
        if (text->codeUnitAt(i) != char16_t(latin1[i])) return false;
    return true;
}

// The colour format code of a JPEG XR colour space name; -1 for none.
int32_t jpegXrColourCode(String* text) {
    struct Entry {
        const char* name;
        int32_t code;
    };
    static constexpr Entry kTable[] = {{"4:4:4", 3}, {"4:2:2", 2}, {"4:2:0", 1}, {"auto", 3}};
    for (const Entry& e : kTable)
        if (encodeTextIs(text, e.name)) return e.code;
    return -1;
}

} // namespace

ByteArrayObject* BitmapDataObject::encode(RectangleObject* rect, Atom compressor,
                                          ByteArrayObject* byteArray) {
    Toplevel* t = toplevel();
    QvmCore* c = ScriptObject::core();
    if (byteArray && byteArray->byteArray().sharedWithOthers())
        t->raiseOfClassIndex(Toplevel::kClassArgumentError, kSharedByteArrayError);
    checkValid(true);
    player::checkNullArgumentForObject(this, rect, "rectangle");
    if ((atomIsNull(compressor) || atomIsUndefined(compressor)))
        player::checkNullArgument(t, nullptr, "compressor");
    SRECT area;
    if (!clippedRect(rect, area)) t->raiseOfClassIndex(Toplevel::kClassArgumentError, kIndexOutOfBoundsError);
    if (!byteArray)
        byteArray = static_cast<ByteArrayObject*>(
            t->builtinClasses()->classAt(Toplevel::kClassByteArray)->constructNoArgs());

    ScriptObject* options =
        atomKind(compressor) == kObjectType ? QvmCore::atomToScriptObject(compressor) : nullptr;
    ByteArrayEncodeWriter writer(byteArray->byteArray());
    player::BitmapSurface* surface = core_->surface();
    const bool transparent = surface->format() == 2;
    const int32_t w = area.xmax - area.xmin, h = area.ymax - area.ymin;
    const uint8_t* first =
        reinterpret_cast<const uint8_t*>(core_->topRow() + int64_t(area.ymin) * core_->rowStep() + area.xmin);
    const ptrdiff_t stride = ptrdiff_t(core_->rowStep()) * 4;
    bool done = false;
    if (options && isPlayerClassInstance(options, "vantel.display:PNGEncoderOptions")) {
        const bool fast = c->atomToBool(encodeOptionField(options, "fastCompression"));
        done = player::PngEncoder::encode(surface, area, &writer, fast) != 0;
    } else if (options && isPlayerClassInstance(options, "vantel.display:JPEGEncoderOptions")) {
        const uint32_t quality = c->atomToUint32(encodeOptionField(options, "quality"));
        if (quality > 100) t->raiseRangeError(kIndexOutOfBoundsError);
        if (core_->width() <= kJpegMaxSide && core_->height() <= kJpegMaxSide)
            done = nimbra_jpeg_compress_rows(first, stride, w, h, int32_t(quality), bitmapEncodeSink,
                                             &writer) != 0;
    } else if (options && isPlayerClassInstance(options, "vantel.display:JPEGXREncoderOptions")) {
        const uint32_t quantization = c->atomToUint32(encodeOptionField(options, "quantization"));
        if (quantization > 100) t->raiseRangeError(kIndexOutOfBoundsError);
        const Atom spaceAtom = encodeOptionField(options, "colorSpace");
        if ((atomIsNull(spaceAtom) || atomIsUndefined(spaceAtom)))
            player::checkNullArgument(t, nullptr, "colorspace");
        const int32_t colourCode = jpegXrColourCode(c->atomToString(spaceAtom));
        if (colourCode < 0) t->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
        uint32_t trimFlexBits = c->atomToUint32(encodeOptionField(options, "trimFlexBits"));
        if (trimFlexBits > 255) t->raiseRangeError(kIndexOutOfBoundsError);
        if (transparent) trimFlexBits = 0;
        done = nimbra_jpegxr_compress_rows(first, stride, w, h, transparent ? 1 : 0, colourCode,
                                           int32_t(trimFlexBits), int32_t(quantization), bitmapEncodeSink,
                                           &writer) != 0;
    } else {
        t->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
    }
    writer.rethrowFailure();
    if (!done) t->raiseOfClassIndex(Toplevel::kClassError, kEncodeFailedError);
    return byteArray;
}

} // namespace qvmplus
