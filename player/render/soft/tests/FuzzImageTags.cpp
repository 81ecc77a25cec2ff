// Image tags of any content: the first byte picks the tag (20, 35, 36, 90,
// 21, or 6 over shared tables of the library's standard quality-75 ones),
// the rest is the body after the character id; header, full build and a
// reduced decode.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/geometry/TagBuffer.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/bitmap/ImageTagDecoder.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/JpegDecoder.h"
#include "player/render/soft/tests/JpegTestSupport.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace {

class Host : public player::TestRenderHost {
public:
    player::ImageBuilder* imageBuilder() override { return &decoder; }
    player::ImageTagDecoder decoder;
};

// The tables a file would share, read once: their reader stays with them.
struct SharedTables {
    SharedTables() {
        const player::EncodeSettings settings;
        (void)player::encodeAbbreviated(settings, player::testPixels(settings), &bytes);
        reader.attach(bytes.data(), 0, int32_t(bytes.size()), int32_t(bytes.size()));
        bool fatal = false;
        opened = decoder.open(&reader, &fatal);
    }
    std::vector<uint8_t> bytes;
    player::TagReader reader;
    player::JpegDecoder decoder;
    bool opened = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    static const int kCodes[6] = {20, 35, 36, 90, 21, 6};
    static SharedTables* tables = new SharedTables;
    const int code = kCodes[data[0] % 6];
    std::vector<uint8_t> bytes;
    const uint16_t header = uint16_t(code << 6 | 0x3F);
    const uint32_t length = uint32_t(size - 1 + 2);
    bytes.insert(bytes.end(), {uint8_t(header), uint8_t(header >> 8), uint8_t(length), uint8_t(length >> 8),
                               uint8_t(length >> 16), uint8_t(length >> 24), 1, 0});
    bytes.insert(bytes.end(), data + 1, data + size);
    Host host;
    // A quarter megapixel: the largest image an input may make stays a few
    // hundred milliseconds of decoding and deblocking under the sanitizers.
    host.maxPixels = 1 << 18;
    player::TagBuffer* buffer =
        player::TagBuffer::create(bytes.data(), int32_t(bytes.size()), int32_t(bytes.size()));
    player::BitmapTagRecord record;
    record.holder = buffer;
    record.length = int32_t(bytes.size());
    if (code == 6 && tables->opened) record.jpegTables = &tables->decoder;
    {
        player::SBitmapCore store(&host, record);
        host.decoder.buildBits(&store, &host, nullptr, true);
        host.decoder.buildBits(&store, &host, nullptr, false);
        player::SBitmapCore level(&host);
        host.decoder.decodeReduced(&level, &store, 2);
    }
    buffer->release();
    return 0;
}
