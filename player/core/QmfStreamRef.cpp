#include "player/core/QmfStreamRef.h"

#include <cstring>

#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ScriptQmf0Codec.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "vm/classes/ObjectEncodingTypes.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

// The codec's own stream as the current machine's byte sink and source.
class RecordOutput : public qvmplus::DataOutput {
public:
    RecordOutput(qvmplus::Toplevel* toplevel, RecordStream& stream) : toplevel_(toplevel), stream_(stream) {}
    void write(const void* src, uint32_t n) override {
        const int32_t before = stream_.pos;
        if (stream_.writeBytes(src, n) - before != int32_t(n)) throwMemoryError();
    }
    qvmplus::Toplevel* toplevel() const override { return toplevel_; }

private:
    qvmplus::Toplevel* toplevel_;
    RecordStream& stream_;
};

class RecordInput : public qvmplus::DataInput {
public:
    RecordInput(qvmplus::Toplevel* toplevel, RecordStream& stream) : toplevel_(toplevel), stream_(stream) {}
    uint32_t available() override {
        return stream_.pos < stream_.length ? uint32_t(stream_.length - stream_.pos) : 0;
    }
    void read(void* dst, uint32_t n) override {
        if (n > available()) throwEOFError();
        std::memcpy(dst, stream_.buffer + stream_.pos, n);
        stream_.pos += int32_t(n);
    }
    qvmplus::Toplevel* toplevel() const override { return toplevel_; }

private:
    qvmplus::Toplevel* toplevel_;
    RecordStream& stream_;
};

class ScriptQmf0Stream : public Qmf0Stream {
public:
    ScriptQmf0Stream(QmfOwner* owner, LegacyPlayer* player, uint8_t strictArrays)
        : Qmf0Stream(player, strictArrays), owner_(owner), strict_(strictArrays != 0) {}
    ScriptQmf0Stream(QmfOwner* owner, const uint8_t* data, int32_t length, LegacyPlayer* player,
                     uint8_t strictArrays)
        : Qmf0Stream(data, length, player, strictArrays), owner_(owner), strict_(strictArrays != 0) {}

protected:
    int32_t transferQvmValue(ScriptAtom* slot) override {
        qvmplus::Toplevel* toplevel = owner_->qmfToplevel();
        auto* core = toplevel ? dynamic_cast<PlayerQvmCore*>(toplevel->core()) : nullptr;
        if (!core) return Qmf0Stream::transferQvmValue(slot);
        const bool older = owner_->qmfObjectEncoding() < 3;
        qvmplus::TryFrame frame(core);
        try {
            if (isWriter()) {
                ScriptObject* wrapper = slot->unboxed().asObject();
                auto* value =
                    wrapper ? reinterpret_cast<qvmplus::ScriptObject*>(wrapper->nativeData()) : nullptr;
                const qvmplus::Atom atom = value ? value->atom() : qvmplus::undefinedAtom;
                const int32_t start = stream().pos;
                RecordOutput out(toplevel, stream());
                if (older) {
                    // The value's objects take the message's next table
                    // places, so later references of either encoder agree
                    // with the reader's one table.
                    ScriptQmf0Output writer(toplevel, &out, strict_);
                    writer.setReferenceBase(uint32_t(referenceCount()));
                    writer.writeQmf0(atom);
                    reservePlaces(writer.referencesEntered());
                    return stream().buffer[start];
                }
                stream().writeU8(kQvmValueMarker);
                ScriptQmf3Output writer(toplevel, &out, true);
                writer.writeAtom(atom);
                return kQvmValueMarker;
            }
            RecordInput in(toplevel, stream());
            qvmplus::Atom value = qvmplus::undefinedAtom;
            if (older) {
                ScriptQmf0Input reader(toplevel, &in);
                value = reader.readQmf0();
            } else {
                ScriptQmf3Input reader(toplevel, &in, true);
                value = reader.readAtom();
            }
            // Objects as wrappers of themselves, other values as they are.
            convertToLegacyAtom(slot, toplevel, value, nullptr);
        } catch (const qvmplus::ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            core->reportUncaughtError(thrown.exception, nullptr, toplevel);
            if (isWriter())
                refuse();
            else
                ScriptAtom::assignCounted(slot, ScriptAtom::undefined());
        }
        return kQvmValueMarker;
    }

private:
    QmfOwner* owner_;
    bool strict_;
};

} // namespace

QmfStreamRef QmfStreamRef::makeWriter(QmfOwner* owner, LegacyPlayer* player, uint8_t strictArrays) {
    if (owner) return QmfStreamRef(std::make_unique<ScriptQmf0Stream>(owner, player, strictArrays));
    return QmfStreamRef(std::make_unique<Qmf0Stream>(player, strictArrays));
}

QmfStreamRef QmfStreamRef::makeReader(QmfOwner* owner, const uint8_t* data, int32_t length,
                                      LegacyPlayer* player, uint8_t strictArrays) {
    if (owner)
        return QmfStreamRef(std::make_unique<ScriptQmf0Stream>(owner, data, length, player, strictArrays));
    return QmfStreamRef(std::make_unique<Qmf0Stream>(data, length, player, strictArrays));
}

} // namespace player
