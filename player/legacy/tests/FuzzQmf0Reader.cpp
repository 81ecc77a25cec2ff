// Hostile bytes through the legacy object encoding's reader: the first byte
// picks the content version (5 to 10) and what the rest is read as (one
// value, a shared-object data body, or a run of change events); whatever
// was read is written again. Checks: no crash, no read past the data, no
// deep recursion (nesting is bounded), no allocation before a length is
// checked against what is left, and linear work (the runner's time-out).
#include <cstddef>
#include <cstdint>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/tests/LegacyTestPlayer.h"

namespace {

player::LegacyTestPlayer* qmfPlayer() {
    static player::LegacyTestPlayer* player = [] {
        HXgc::GCHeapConfig config;
        config.initialPages = 1024;
        HXgc::GCHeap::init(config);
        static HXgc::HeapEnterFrame frame;
        HXgc::GCConfig settings;
        settings.lowerLimitPages = 100000;
        auto* gc = new HXgc::GC(HXgc::GCHeap::instance(), settings);
        static HXgc::GCAutoEnter scope(gc);
        return new player::LegacyTestPlayer(gc);
    }();
    return player;
}

void writeAgain(player::LegacyTestPlayer& p, player::ScriptAtom* value) {
    player::Qmf0Stream writer(&p, 1);
    writer.writeValue(value, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    player::LegacyTestPlayer& p = *qmfPlayer();
    p.version = 5 + data[0] % 6;
    const uint8_t* body = data + 1;
    const int32_t length = int32_t(size - 1);
    player::Qmf0Stream reader(body, length, &p, 0);
    switch ((data[0] >> 4) % 3) {
    case 0: {
        player::RCScriptAtom value;
        reader.readValue(value.slot(), true);
        writeAgain(p, value.slot());
        break;
    }
    case 1: {
        player::RCScriptAtom shared(player::ScriptAtom::fromObjectPointer(p.createScriptObject(4)));
        player::RCScriptAtom dataObject(player::ScriptAtom::fromObjectPointer(p.createScriptObject(4)));
        shared.get().asObject()->setVariableByName("data", dataObject.get());
        player::Qmf0SharedObject so{shared.get().asObject(), 0, (data[0] & 0x80) != 0, false};
        reader.readDataObject(so, length, true);
        player::Qmf0Stream writer(&p, 0);
        writer.writeDataObject(so, true);
        player::Qmf0Stream events(&p, 0);
        events.writeChangedSlots(so, true);
        break;
    }
    default: {
        // Change events: type, length, then the name (and the value).
        player::RecordStream& stream = reader.stream();
        while (stream.remaining() > 0 && !reader.overflow()) {
            const uint8_t type = stream.readU8();
            stream.readU32();
            player::RCScriptAtom value;
            player::ScriptAtom name = player::ScriptAtom::undefined();
            if (type == player::Qmf0Stream::kSlotChanged)
                reader.transferNamedValue(&name, value.slot(), true);
            else
                reader.transferPropertyName(&name);
            writeAgain(p, value.slot());
        }
        break;
    }
    }
    return 0;
}
