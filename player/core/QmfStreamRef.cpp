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
        const int32_t before = stream_.position();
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
    uint32_t available() override { return uint32_t(stream_.remaining()); }
    void read(void* dst, uint32_t n) override {
        if (n > available()) throwEOFError();
        if (n) std::memcpy(dst, stream_.take(n), n);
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
                const int32_t start = stream().position();
                if (older) {
                    // One writer for every value of the message: an object
                    // met again, in this value or a later one, goes as a
                    // reference. The value's new objects take the
                    // message's next table places, so that references of
                    // either encoder agree with the reader's one table.
                    ScriptQmf0Output& writer = olderWriter(toplevel);
                    writer.setReferenceBase(uint32_t(referenceCount()));
                    writer.writeQmf0(atom);
                    reservePlaces(writer.referencesEntered());
                    return stream().data()[start];
                }
                RecordOutput out(toplevel, stream());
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
            if (isWriter()) {
                // The places the value entered go with it.
                if (olderWriter_) olderWriter_->forgetPlacesFrom(uint32_t(referenceCount()));
                refuse();
            } else {
                ScriptAtom::assignCounted(slot, ScriptAtom::undefined());
            }
        }
        return kQvmValueMarker;
    }

    // Read, an object of an aliased class: an instance of the class the
    // current machine registered for the alias (Object when none), read by
    // the older encoding's script-value reader and handed on as a wrapper
    // of itself. Its objects take the table's next places, each as a
    // wrapper, so that later references of the legacy reader find them;
    // references inside it to earlier places take the current form of
    // what the legacy reader read there.
    int32_t transferTypedObject(ScriptAtom* slot) override {
        if (isWriter()) return Qmf0Stream::transferTypedObject(slot);
        qvmplus::Toplevel* toplevel = owner_->qmfToplevel();
        auto* core = toplevel ? dynamic_cast<PlayerQvmCore*>(toplevel->core()) : nullptr;
        if (!core) return Qmf0Stream::transferTypedObject(slot);
        const size_t base = size_t(referenceCount());
        qvmplus::TryFrame frame(core);
        try {
            RecordInput in(toplevel, stream());
            ScriptQmf0Input reader(toplevel, &in);
            reader.setReferenceBase(uint32_t(base), [this, toplevel](uint32_t place) {
                ScriptObject* earlier = referenceAt(place);
                return earlier ? convertFromLegacyAtom(toplevel, ScriptAtom::fromObjectPointer(earlier))
                               : qvmplus::undefinedAtom;
            });
            const qvmplus::Atom value = reader.readAfterMarker(kTypedObjectMarker);
            for (uint32_t i = 0; i < reader.enteredCount(); ++i) {
                RCScriptAtom wrapper;
                convertToLegacyAtom(wrapper.slot(), toplevel, reader.enteredAt(i), nullptr);
                enterPlace(wrapper.get().isObject() ? wrapper.get().asObject() : nullptr);
                if (i == 0 && reader.enteredAt(0) == value) ScriptAtom::assignCounted(slot, wrapper.get());
            }
        } catch (const qvmplus::ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            core->reportUncaughtError(thrown.exception, nullptr, toplevel);
            ScriptAtom::assignCounted(slot, ScriptAtom::undefined());
            // What follows cannot be found again: the message ends here.
            stream().markOverran();
        }
        return kTypedObjectMarker;
    }

    void referencesDropped(size_t count) override {
        if (olderWriter_) olderWriter_->forgetPlacesFrom(uint32_t(count));
    }

private:
    ScriptQmf0Output& olderWriter(qvmplus::Toplevel* toplevel) {
        if (!olderWriter_ || olderTop_ != toplevel) {
            olderWriter_.reset();
            olderOut_ = std::make_unique<RecordOutput>(toplevel, stream());
            olderWriter_ = std::make_unique<ScriptQmf0Output>(toplevel, olderOut_.get(), strict_);
            olderTop_ = toplevel;
        }
        return *olderWriter_;
    }

    QmfOwner* owner_;
    bool strict_;
    // The older encoding's writer of the message's current values (made
    // on first use; the writer before its output in destruction).
    qvmplus::Toplevel* olderTop_ = nullptr;
    std::unique_ptr<RecordOutput> olderOut_;
    std::unique_ptr<ScriptQmf0Output> olderWriter_;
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
