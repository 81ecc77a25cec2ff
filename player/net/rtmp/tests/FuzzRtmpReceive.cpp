// Any bytes as what a server sends: through the reader (handshake
// included) into the routing, with a recording stream of id 1 and the
// connection's channel. The first byte picks the size of the reads. The
// reader's states and partial bytes, the pending list and the incoming
// lists stay within their bounds, and every message is released at the end.
#include <cstdint>
#include <vector>

#include "player/net/rtmp/tests/RtmpFuzzSupport.h"

namespace {

using namespace player;
using namespace player::rtmpfuzz;

const RtmpReaderLimits kLimits{64, uint64_t(4) << 20};
const MessageListBounds kBounds{16, uint64_t(2) << 20};

int32_t discard(void*, const uint8_t*, int32_t n) {
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint64_t before = StreamMessage::payloadBytes();
    {
        FuzzConnection c;
        c.ownChannels(kBounds);
        c.stream.queueModeOn = data[0] & 0x80;
        NetConnectionIO io(&c);
        c.io = &io;
        io.reader().setLimits(kLimits);
        io.setPendingBounds(kBounds);
        Feed feed{data + 1, size - 1, 0, int32_t(data[0] & 0x7F) + 1};
        io.reader().setInput(&Feed::input, &feed);
        io.chunkStream().setOutput(&discard, nullptr);
        for (int rounds = 0; feed.at < feed.size && rounds < 100000 && !io.reader().failed(); ++rounds) {
            io.processReceived(0, nullptr, nullptr, nullptr);
            check(io.reader().chunkStreamCount() <= kLimits.maxChunkStreams);
            check(io.reader().partialBytes() <= kLimits.maxPartialBytes);
            check(io.pendingCount() <= kBounds.maxMessages);
            check(c.command.incomingCount() <= kBounds.maxMessages);
            // What the send side made of the events goes out somewhere.
            bool wrote = true;
            for (int i = 0; wrote && i < 64; ++i) delete io.chunkStream().send(&wrote);
        }
        // Commands are taken by their owner now and then.
        while (StreamMessage* m = c.command.takeIncoming(-1)) delete m;
        c.io = nullptr;
    }
    check(StreamMessage::payloadBytes() == before);
    return 0;
}
