// Mutated MP4 files through the reader as a progressive stream runs it:
// the top-level walk over a memory store (with the file's size known and
// not), every sample to the end with its bytes read from the store, the
// XMP scanner and the four metadata bodies.
// Checks: no crash, no access outside a buffer (AddressSanitizer), no
// undefined arithmetic (UBSan); every sample within the size limit and
// every body a call name and an ECMA array.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "player/stream/ByteStore.h"
#include "player/stream/Mp4Parser.h"
#include "player/stream/ScriptDataBuilder.h"

using namespace player;

namespace {

#define check(ok)                                                                                            \
    do {                                                                                                     \
        if (!(ok)) {                                                                                         \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #ok, __LINE__);                             \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

void checkBody(const std::vector<uint8_t>& body, bool qmf3) {
    if (body.empty()) return;
    const size_t at = qmf3 ? 1 : 0;
    check(body.size() > at + 3 && body[at] == 0x02);
    check(body[body.size() - 1] == 0x09);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryByteStore store;
    if (size && !store.write(data, uint32_t(size))) return 0;
    for (const int64_t known : {int64_t(size), int64_t(-1)}) {
        Mp4Parser parser;
        ByteStoreLock lock(store, 1);
        if (parser.parse(&store, nullptr, known, Mp4Parser::kTopLevel) != 1) continue;
        XmpBoxScanner scanner;
        scanner.scan(&store, nullptr, known, -1);
        for (const bool qmf3 : {false, true}) {
            ScriptDataBuilder builder(parser, qmf3);
            checkBody(builder.buildMetaDataObject(), qmf3);
            if (scanner.found) checkBody(builder.buildXmpDataObject(scanner), qmf3);
        }
        Mp4Sample sample;
        std::vector<uint8_t> bytes;
        size_t count = 0;
        while (parser.nextSample(&sample) && ++count < 200000) {
            check(sample.size <= (known >= 0 ? uint64_t(size) : 16777216u));
            check(sample.track < parser.tracks.size());
            if (sample.type != kMp4Text && sample.type != kMp4Image) continue;
            bytes.assign(sample.size, 0);
            uint32_t got = 0;
            int64_t at = 0;
            store.seek(sample.offset, ByteStore::kFromStart, &at);
            store.read(bytes.data(), sample.size, &got);
            ScriptDataBuilder builder(parser, sample.type == kMp4Image);
            checkBody(sample.type == kMp4Text ? builder.buildTextDataObject(sample.track, bytes.data(), got)
                                              : builder.buildImageDataObject(sample.track, bytes.data(), got),
                      sample.type == kMp4Image);
        }
    }
    return 0;
}
