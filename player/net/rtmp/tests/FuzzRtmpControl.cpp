// Any bytes as what a server sends, while the player's side of the
// connection sends little or nothing: the reader's events into the chunk
// stream (acknowledgements, window sizes, Set Peer Bandwidth) and the
// transport's ping answers. The first byte picks the size of the reads, the
// second how many bytes each send may write (0: none). The control queues
// never pass their bounds, a refused message stops the transport, and the
// messages held stay within what the bounds allow; the target's memory
// limit catches any other growth.
#include <cstdint>

#include "player/net/rtmp/tests/RtmpFuzzSupport.h"

namespace {

using namespace player;
using namespace player::rtmpfuzz;

const RtmpReaderLimits kLimits{64, uint64_t(4) << 20};
const MessageListBounds kBounds{16, uint64_t(2) << 20};
const RtmpControlLimits kControl{32, 16};

struct Output {
    int32_t room;
    static int32_t take(void* user, const uint8_t*, int32_t n) {
        int32_t room = static_cast<Output*>(user)->room;
        return n < room ? n : room;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint64_t before = StreamMessage::payloadBytes();
    {
        FuzzConnection c;
        c.ownChannels(kBounds);
        NetConnectionIO io(&c);
        c.io = &io;
        io.reader().setLimits(kLimits);
        io.setPendingBounds(kBounds);
        io.chunkStream().setLimits(kControl);
        Feed feed{data + 2, size - 2, 0, int32_t(data[0] & 0x7F) + 1};
        Output output{int32_t(data[1] & 0x0F) * 16};
        io.reader().setInput(&Feed::input, &feed);
        io.chunkStream().setOutput(&Output::take, &output);
        for (int rounds = 0; feed.at < feed.size && rounds < 100000; ++rounds) {
            io.processReceived(0, nullptr, nullptr, nullptr);
            check(io.chunkStream().queuedControlCount() <=
                  kControl.maxControlMessages + kControl.maxUserControlMessages);
            // The transport's loops end once it stopped.
            if (io.isStopped() || io.reader().failed()) break;
            bool wrote = true;
            for (int i = 0; wrote && i < 4; ++i) delete io.chunkStream().send(&wrote);
            // Held: the partial messages, the lists and the control
            // queues, each within its bound.
            const uint64_t held = StreamMessage::payloadBytes() - before;
            check(held <= kLimits.maxPartialBytes + 6 * kBounds.maxBytes +
                              uint64_t(kControl.maxControlMessages + kControl.maxUserControlMessages) * 64);
        }
        while (StreamMessage* m = c.command.takeIncoming(-1)) delete m;
        c.io = nullptr;
    }
    check(StreamMessage::payloadBytes() == before);
    return 0;
}
