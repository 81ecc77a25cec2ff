// Random and mutated QVD files through a progressive source as a download
// into its memory store: format detection, every tag the reader thread
// makes, and a seek into the file (inside the part read or beyond it).
// Byte 0 picks the content version (8 to 13) and where the download is
// split in two, bytes 1 and 2 the seek target in tens of milliseconds; the
// file follows.
// Checks: no crash, no access outside a buffer, and no tag whose payload
// is longer than its 24-bit length or than the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gc/GCHeap.h"
#include "player/media/StreamMessage.h"
#include "player/stream/ProgressiveSource.h"

using namespace player;

namespace {

#define check(ok)                                                                                            \
    do {                                                                                                     \
        if (!(ok)) {                                                                                         \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #ok, __LINE__);                             \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// Takes tags until the reader has done all it can with what it has and
// nothing new came. A download that ended without a byte never makes a
// store, so its reader polls for one and is never idle: settling, not
// idleness, is what ends the wait.
size_t drain(ProgressiveSource* source, size_t fileSize) {
    size_t tags = 0;
    for (int round = 0; round < 20000; ++round) {
        const bool settled = source->settle(1000);
        bool any = false;
        while (StreamMessage* tag = source->takeTag()) {
            check(tag->payloadLength() <= 0xFFFFFF);
            check(tag->payloadLength() <= fileSize);
            delete tag;
            any = true;
            ++tags;
        }
        if (settled && !any) break;
    }
    return tags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    if (!HXgc::GCHeap::instance()) {
        HXgc::GCHeapConfig config;
        config.initialPages = 64;
        HXgc::GCHeap::init(config);
    }
    const int version = 8 + data[0] % 6;
    const int32_t target = int32_t(uint32_t(data[1]) << 8 | data[2]) * 10;
    const uint8_t* file = data + 3;
    const size_t length = size - 3;
    const size_t split = length ? (size_t(data[0]) * 131) % (length + 1) : 0;
    auto* source = new ProgressiveSource(nullptr, nullptr, version);
    source->open("http://localhost/fuzz.qvd", "");
    if (split) source->receiveData(file, split, int64_t(length));
    if (length > split) source->receiveData(file + split, length - split, int64_t(length));
    source->receiveData(nullptr, 0, -1);
    drain(source, length);
    source->requestSeek(target);
    drain(source, length);
    source->release();
    return 0;
}
