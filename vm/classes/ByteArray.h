// The VM's growable byte buffer with a read/write cursor and a byte order.
// Its storage lives in a counted record outside the managed heap (Buffer),
// so that byte arrays of several workers can share one storage; it can also
// borrow read-only bytes that a managed object owns, which the first write
// that needs more room, or any stream write, copies (copy-on-write). Every
// change of storage address or length goes through a Grower, which tells the
// domains using the byte array as their memory and frees replaced storage.
#pragma once

#include <atomic>
#include <cstdint>

#include "vm/bytecode/DomainEnv.h"
#include "vm/classes/DataIO.h"

namespace HXgc {
class GC;
}

namespace qvmplus {

class QvmCore;
class ScriptException;

class ByteArray : public DataInput, public DataOutput, public DomainMemoryBuffer {
public:
    // No capacity, end position or length may reach this (MemoryError 1000).
    static constexpr uint32_t kMaxCapacity = 0xFFFFE000u;
    static constexpr uint32_t kMinimumCapacity = 4096;
    // Storage sized by script beyond 24 MiB moves in steps of this size.
    static constexpr uint32_t kLargeStep = 0x1800000u;

    // The storage record: an atomically counted object of its own, freed by
    // whichever holder drops the last reference.
    class Buffer {
    public:
        static Buffer* create() { return new Buffer(); }
        void addRef() { count_.fetch_add(1, std::memory_order_relaxed); }
        // Frees the storage (unless borrowed) and the record on the last one.
        void release();
        int32_t refCount() const { return count_.load(std::memory_order_acquire); }

        uint8_t* array = nullptr;
        uint32_t capacity = 0;
        uint32_t length = 0;
        bool borrowed = false;

    private:
        Buffer() = default;
        ~Buffer();
        std::atomic<int32_t> count_{1};
    };

    // A counted reference to a Buffer.
    class BufferRef {
    public:
        BufferRef() = default;
        explicit BufferRef(Buffer* b, bool adopt = false) : b_(b) {
            if (b_ && !adopt) b_->addRef();
        }
        BufferRef(const BufferRef& o) : BufferRef(o.b_) {}
        BufferRef& operator=(const BufferRef& o) {
            if (o.b_) o.b_->addRef();
            reset();
            b_ = o.b_;
            return *this;
        }
        ~BufferRef() { reset(); }
        void reset() {
            if (b_) b_->release();
            b_ = nullptr;
        }
        Buffer* get() const { return b_; }
        Buffer* operator->() const { return b_; }

    private:
        Buffer* b_ = nullptr;
    };

    // A new buffer outside every collector's accounting with a copy of
    // source's bytes, its capacity and length; null when the storage cannot
    // be had. Used for values that travel between workers.
    static Buffer* detachedCopy(const Buffer* source);

    explicit ByteArray(Toplevel* toplevel);
    // Takes a reference to an existing buffer; a buffer that is not shared
    // is charged to this byte array's collector (it is owned here now).
    ByteArray(Toplevel* toplevel, Buffer* buffer, bool shareable);
    // Shares a shareable byte array's buffer, otherwise copies its bytes.
    // Position, object encoding and byte order are not copied.
    ByteArray(Toplevel* toplevel, const ByteArray& other);
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;
    ~ByteArray() override;

    // ---- Streams
    uint32_t available() override;
    void read(void* dst, uint32_t n) override;
    void write(const void* src, uint32_t n) override;
    Toplevel* toplevel() const override { return toplevel_; }
    // As the stream's, but a string cut short leaves the cursor before its
    // length.
    String* readUTF();

    // ---- Length and storage
    uint32_t getLength() const { return buffer_->length; }
    uint32_t capacity() const { return buffer_->capacity; }
    bool isBorrowed() const { return buffer_->borrowed; }
    uint32_t getPosition() const { return position_; }
    void setPosition(uint32_t p) { position_ = p; }
    // Script lengths (calledFromScript) are exact on empty storage and move
    // in 24 MiB steps when large; others grow by doubling.
    void setLength(uint32_t newLength, bool calledFromScript);
    void ensureCapacity(uint32_t n);
    // ensureCapacity inside an exception frame: false, with the error, when
    // it raised.
    bool tryEnsureCapacity(uint32_t n, ScriptException** error);
    // RangeError 1506 while domain memory; shared storage is emptied for all.
    void clear();
    void clearUnshared();
    // The length before the call; the length becomes newLength when it was
    // expected.
    uint32_t compareAndSwapLength(uint32_t expected, uint32_t newLength);
    // A full-barrier compare-and-swap of the aligned native-order word.
    int32_t compareAndSwapIntAt(uint32_t byteIndex, int32_t expected, int32_t newValue);
    // Byte index, the length grown first to index + 1 when needed.
    uint8_t* writableAt(uint32_t index);
    uint8_t* data() override { return buffer_->array; }
    uint32_t length() const override { return buffer_->length; }
    const uint8_t* bytes() const { return buffer_->array; }
    // Read-only bytes that owner keeps alive.
    void setBorrowedData(void* owner, uint8_t* data, uint32_t length);
    void setOwner(void* object);
    void* owner() const { return owner_; }
    // The managed object embedding this byte array: stores of the owner go
    // through its write barrier.
    void setContainer(const void* container) { container_ = container; }
    bool isShareable() const { return shareable_; }
    // A shareable array whose buffer another array holds too.
    bool sharedWithOthers() const { return shareable_ && buffer_->refCount() > 1; }
    // Sets the flag once; false never replaces true.
    bool setShareable(bool flag);
    // The capacity of owned storage; 0 for borrowed.
    uint32_t bytesOwned() const { return buffer_->borrowed ? 0 : buffer_->capacity; }
    Buffer* buffer() const { return buffer_.get(); }
    HXgc::GC* gc() const { return gc_; }
    QvmCore* core() const;

    // Domain memory: refused below 1,024 bytes.
    bool addSubscriber(DomainEnv* env) { return DomainMemoryBuffer::addSubscriber(env); }
    bool removeSubscriber(DomainEnv* env) { return DomainMemoryBuffer::removeSubscriber(env); }

    // ---- Compression (the algorithm codes of the script class)
    enum Algorithm : int32_t { kZlib = 0, kDeflate = 1, kLzma = 2 };
    // 5 property bytes and the 64-bit little-endian uncompressed length.
    static constexpr uint32_t kLzmaHeaderSize = 13;
    void compress(Algorithm algorithm);
    // IOError 2058 on corrupt data; the byte array is then as it was.
    void uncompress(Algorithm algorithm);

    // The record around one storage change.
    class Grower {
    public:
        Grower(ByteArray* owner, uint32_t minimumCapacity);
        ~Grower();
        Grower(const Grower&) = delete;
        Grower& operator=(const Grower&) = delete;
        void reallocate(uint32_t newCapacity, bool exact);
        void setLengthCommon(uint32_t newLength, bool exact);
        // Raises to at least n: doubling, the 4096 floor.
        void ensureCapacity(uint32_t n);

    private:
        ByteArray* owner_;
        uint8_t* oldArray_;
        uint32_t oldLength_;
        uint32_t oldCapacity_;
        bool oldBorrowed_;
        uint32_t minimumCapacity_;
    };

private:
    friend class Grower;
    friend class ByteArrayTask;
    friend class ByteArraySwapBufferTask;
    friend class ByteArraySetLengthTask;
    friend class ByteArrayClearTask;
    friend class ByteArrayCompareAndSwapLengthTask;
    friend struct CompressionState;

    void setLengthUnshared(uint32_t newLength, bool calledFromScript);
    // Owned storage of n zero-filled bytes charged to the collector, or null.
    uint8_t* allocateStorage(uint32_t n);
    void freeStorage(uint8_t* array, uint32_t capacity);
    // A private copy of source's bytes in a new buffer (MemoryError 1000).
    Buffer* copyBuffer(const Buffer* source);

    Toplevel* toplevel_;
    HXgc::GC* gc_;
    void* owner_ = nullptr;
    const void* container_ = nullptr;
    uint32_t position_ = 0;
    BufferRef buffer_;
    bool shareable_ = false;
};

} // namespace qvmplus
