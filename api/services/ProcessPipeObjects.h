// The script objects of a native process's streams. An InboundPipe (the
// standard output or error) reads from its own receive buffer, which the
// process's reader loop fills: 32,768 bytes, grown only while the process
// drains after its exit. Every read needs unread bytes or a running
// process (3212 otherwise) and takes nothing when too few bytes are there
// (2030). An OutboundPipe (the standard input) hands each primitive write
// to its process as one write job; writeUTF and writeObject gather their
// bytes first and send them as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/classes/DataIO.h"
#include "vm/classes/DataIONatives.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class PlatformProcessInterface;
class ProcessRingBuffer;
} // namespace player

namespace qvmplus {

class ByteArrayObject;
class NativeProcessObject;

class InboundPipeObject : public ScriptObject, public DataReadNatives<InboundPipeObject> {
public:
    static constexpr size_t kCapacity = 32768;

    InboundPipeObject(VTable* ivtable, ScriptObject* delegate);
    ~InboundPipeObject() override;
    static ScriptObject* createFor(ClassClosure* cls);

    player::ProcessRingBuffer& buffer() { return *buffer_; }
    // The process whose running state reads consult (null: none).
    void setProcess(player::PlatformProcessInterface* process) { process_ = process; }

    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    String* readMultiByte(uint32_t length, String* charSet);
    // Takes the length and its text together or not at all (in place of the
    // common read).
    String* readUTF();
    uint32_t get_bytesAvailable();
    uint32_t get_objectEncoding() const { return input_.objectEncoding; }
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* type);

private:
    friend class DataReadNatives<InboundPipeObject>;
    DataInput& dataReader() { return readable(); }
    // The buffer as a stream of the VM's typed reads.
    class Input : public DataInput {
    public:
        explicit Input(InboundPipeObject* owner) : owner_(owner) {}
        Toplevel* toplevel() const override { return owner_->toplevel(); }
        uint32_t available() override;
        void read(void* dst, uint32_t n) override;

    private:
        InboundPipeObject* owner_;
    };
    // 3212 unless bytes are unread or the process runs.
    DataInput& readable();

    std::unique_ptr<player::ProcessRingBuffer> buffer_;
    player::PlatformProcessInterface* process_ = nullptr;
    Input input_{this};
};
extern template class DataReadNatives<InboundPipeObject>;

class InboundPipeClass : public ClassClosure {
public:
    explicit InboundPipeClass(VTable* cvtable) : ClassClosure(cvtable, InboundPipeObject::createFor) {}
};

class OutboundPipeObject : public ScriptObject, public DataWriteNatives<OutboundPipeObject> {
public:
    using ScriptObject::ScriptObject;
    ~OutboundPipeObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Attaches the pipe to its process object (null detaches it).
    void attach(NativeProcessObject* owner);

    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom value);
    uint32_t get_objectEncoding() const { return output_.objectEncoding; }
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* type);

private:
    friend class DataWriteNatives<OutboundPipeObject>;
    DataOutput& dataWriter() { return writable(); }
    // The standard-input writer: every write goes to the process as one
    // job, except while a buffered write gathers its bytes.
    class Output : public DataOutput {
    public:
        explicit Output(OutboundPipeObject* owner) : owner_(owner) {}
        Toplevel* toplevel() const override { return owner_->toplevel(); }
        void write(const void* src, uint32_t n) override;

        bool buffering = false;
        std::vector<uint8_t> spool;

    private:
        OutboundPipeObject* owner_;
    };
    // 3212 unless the pipe is attached and its process runs.
    DataOutput& writable();
    // Gathers what body writes and sends it as one write.
    template <typename Body>
    void buffered(Body body);

    HXgc::GCRCMember<NativeProcessObject> owner_;
    Output output_{this};
};
extern template class DataWriteNatives<OutboundPipeObject>;

class OutboundPipeClass : public ClassClosure {
public:
    explicit OutboundPipeClass(VTable* cvtable) : ClassClosure(cvtable, OutboundPipeObject::createFor) {}
};

} // namespace qvmplus
