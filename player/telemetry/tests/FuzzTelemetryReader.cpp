// The tool's bytes are outside input: any bytes, split into feeds at the
// places the input's first bytes choose, go through the request reader
// without a crash, a hang or a leak; every value read writes back.
#include <cstdint>
#include <cstdlib>

#include "player/telemetry/QmfByteArray.h"
#include "player/telemetry/QmfClassRegistry.h"
#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfReadTables.h"
#include "player/telemetry/QmfReferenceTables.h"
#include "player/telemetry/QmfValue.h"
#include "player/telemetry/TelemetryQmfReader.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetryRequest.h"

namespace {

using namespace player;

class Discard : public TelemetryByteSink {
public:
    void sendBytes(const uint8_t*, size_t) override {}
};

struct Session : TelemetryReaderNotification {
    QmfReferenceTables references;
    QmfReadTables reads;
    QmfClassRegistry registry;
    QmfCodecContext context{&references, &reads, &registry};
    TelemetryQmfReader reader{&context, this};
    Discard discard;
    TelemetryQmfWriter writer{&context, &discard};

    Session() { registry.registerTraits(TelemetryRequest::traits()); }
    void readerBufferFull() override { poll(); }
    void poll() {
        while (QmfObject* object = reader.readRequest()) {
            writer.writeObject(object);
            object->release();
            if (!reader.available()) break;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t live = QmfCounted::liveCount();
    {
        // The first byte chooses the feed sizes.
        const size_t step = size ? 1 + data[0] % 31 : 1;
        Session session;
        for (size_t at = size ? 1 : 0; at < size;) {
            const size_t n = at + step <= size ? step : size - at;
            session.reader.feed(data + at, n);
            at += n;
            session.poll();
        }
        // The same bytes as one value stream.
        QmfByteArray stream(&session.context);
        stream.append(data, size);
        for (int i = 0; i < 64 && stream.reader().available(); ++i) {
            QmfValue value;
            if (!stream.reader().readValue(&value)) break;
            session.writer.writeQmfValue(&value);
        }
    }
    if (QmfCounted::liveCount() != live) std::abort();
    return 0;
}
