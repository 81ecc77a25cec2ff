// Compression of a byte array's contents in place: zlib, raw deflate and
// LZMA1 behind a 13-byte header (five property bytes, then the uncompressed
// length as a 64-bit little-endian number). The work is done on the byte
// array's own (or, when other workers share it, a private) buffer; on any
// failure the previous storage, length, position and owner come back.
// Decompressed output grows as it is produced, so a small input cannot make
// the byte array reserve what its header or stream merely announces.
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "gc/SystemAlloc.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ByteArrayTasks.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {
constexpr uint32_t kChunk = 8192;
constexpr uint32_t kLzmaDictionary = 0x100000;
// The largest window a stream may use here (that of the strongest standard
// presets): the decoder allocates its window before any output exists, so the
// header's dictionary size alone must not decide how much is reserved. A
// stream that reaches farther back fails as corrupt data.
constexpr uint32_t kLzmaMaxWindow = 64u << 20;
} // namespace

// The state before a compression step, and its restoration when the step
// does not commit (an error raised, or a failed stream).
struct CompressionState {
    explicit CompressionState(ByteArray* b)
        : ba(b), previousBuffer(b->buffer_), array(b->buffer_->array), capacity(b->buffer_->capacity),
          length(b->buffer_->length), position(b->position_), owner(b->owner_),
          borrowed(b->buffer_->borrowed) {}

    // Leaves the byte array on an empty buffer whose storage the step fills;
    // the input is the previous contents (a private copy when shared).
    void detach() {
        if (ba->sharedWithOthers()) {
            shared = true;
            input = static_cast<uint8_t*>(HXgc::systemMalloc(length, HXgc::kSystemCanFail));
            if (!input) ba->throwMemoryError();
            std::memcpy(input, array, length);
            ba->buffer_ = ByteArray::BufferRef(ByteArray::Buffer::create(), true);
        } else {
            input = array;
        }
        ByteArray::Buffer* b = ba->buffer_.get();
        b->array = nullptr;
        b->capacity = 0;
        b->length = 0;
        b->borrowed = false;
        ba->position_ = 0;
        ba->owner_ = nullptr;
        detached = true;
    }

    // The new contents stay: a shared buffer receives them at a safepoint,
    // replaced owned storage is freed.
    void commit() {
        committed = true;
        if (shared) {
            HXgc::systemFree(input);
            input = nullptr;
            ByteArraySwapBufferTask task(ba, previousBuffer);
            task.runAndRethrow();
        } else {
            if (array && !borrowed) ba->freeStorage(array, capacity);
            ba->notifySubscribers();
        }
    }

    ~CompressionState() {
        if (committed || !detached) return;
        ByteArray::Buffer* b = ba->buffer_.get();
        if (b->array && b->array != array) {
            ba->freeStorage(b->array, b->capacity);
            b->array = nullptr;
        }
        if (shared) {
            HXgc::systemFree(input);
            ba->buffer_ = previousBuffer;
        } else {
            b->array = array;
            b->capacity = capacity;
            b->length = length;
            b->borrowed = borrowed;
        }
        ba->position_ = position;
        if (owner) ba->setOwner(owner);
        ba->notifySubscribers();
    }

    ByteArray* ba;
    ByteArray::BufferRef previousBuffer;
    uint8_t* array;
    uint32_t capacity;
    uint32_t length;
    uint32_t position;
    void* owner;
    bool borrowed;
    bool shared = false;
    bool detached = false;
    bool committed = false;
    uint8_t* input = nullptr;
};

namespace {

struct ZStream {
    z_stream zs{};
    bool deflating;
    bool ready = false;
    explicit ZStream(bool deflate) : deflating(deflate) {}
    ~ZStream() {
        if (!ready) return;
        if (deflating)
            deflateEnd(&zs);
        else
            inflateEnd(&zs);
    }
};

struct LzmaStream {
    lzma_stream ls = LZMA_STREAM_INIT;
    ~LzmaStream() { lzma_end(&ls); }
};

void readLzmaProperties(const uint8_t* p, lzma_options_lzma& o) {
    uint32_t d = p[0];
    o.lc = d % 9;
    d /= 9;
    o.lp = d % 5;
    o.pb = d / 5;
    o.dict_size = bytes::loadLe32(p + 1);
}

} // namespace

void ByteArray::compress(Algorithm algorithm) {
    if (buffer_->length == 0) return;
    CompressionState state(this);
    state.detach();
    const uint32_t inLength = state.length;
    Buffer* b = buffer_.get();
    if (algorithm == kLzma) {
        lzma_options_lzma options;
        if (lzma_lzma_preset(&options, 9)) throwMemoryError();
        options.dict_size = kLzmaDictionary;
        options.ext_flags = 0; // no end marker: the header carries the length
        options.ext_size_low = inLength;
        options.ext_size_high = 0;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        LzmaStream stream;
        if (lzma_raw_encoder(&stream.ls, filters) != LZMA_OK) throwMemoryError();
        ensureCapacity(
            uint32_t(std::min<uint64_t>(kLzmaHeaderSize + uint64_t(inLength) / 2 + 64, kMaxCapacity - 1)));
        b = buffer_.get();
        uint8_t header[kLzmaHeaderSize] = {};
        header[0] = uint8_t((options.pb * 5 + options.lp) * 9 + options.lc);
        for (int i = 0; i < 4; ++i) header[1 + i] = uint8_t(options.dict_size >> (8 * i));
        for (int i = 0; i < 4; ++i) header[5 + i] = uint8_t(inLength >> (8 * i));
        std::memcpy(b->array, header, kLzmaHeaderSize);
        stream.ls.next_in = state.input;
        stream.ls.avail_in = inLength;
        uint64_t produced = kLzmaHeaderSize;
        for (;;) {
            stream.ls.next_out = b->array + produced;
            stream.ls.avail_out = b->capacity - produced;
            const lzma_ret r = lzma_code(&stream.ls, LZMA_FINISH);
            produced = b->capacity - stream.ls.avail_out;
            if (r == LZMA_STREAM_END) break;
            // Anything but a full output area is a failure of the encoder,
            // which must not pass for success.
            if (r != LZMA_OK || stream.ls.avail_out != 0) throwMemoryError();
            // Growth carries the length over: what is produced so far.
            b->length = uint32_t(produced);
            ensureCapacity(b->capacity + 1);
            b = buffer_.get();
        }
        b->length = uint32_t(produced);
    } else {
        ZStream stream(true);
        if (deflateInit2(&stream.zs, 9, Z_DEFLATED, algorithm == kZlib ? 15 : -15, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            throwMemoryError();
        stream.ready = true;
        const uLong bound = deflateBound(&stream.zs, inLength);
        if (bound >= kMaxCapacity) throwMemoryError();
        ensureCapacity(uint32_t(bound));
        b = buffer_.get();
        stream.zs.next_in = state.input;
        stream.zs.avail_in = inLength;
        stream.zs.next_out = b->array;
        stream.zs.avail_out = b->capacity;
        if (deflate(&stream.zs, Z_FINISH) != Z_STREAM_END) throwMemoryError();
        b->length = uint32_t(stream.zs.total_out);
    }
    position_ = b->length;
    state.commit();
}

void ByteArray::uncompress(Algorithm algorithm) {
    const uint32_t inLength = buffer_->length;
    if (algorithm == kLzma) {
        if (!buffer_->array || inLength <= 12) return;
    } else if (inLength == 0) {
        return;
    }
    uint32_t lzmaSize = 0;
    if (algorithm == kLzma) {
        const uint8_t* h = buffer_->array;
        if (h[9] | h[10] | h[11] | h[12]) throwMemoryError();
        lzmaSize = bytes::loadLe32(h + 5);
        if (lzmaSize >= kMaxCapacity) throwMemoryError();
        if (h[0] >= 9 * 5 * 5) toplevel_->raiseIOError(kDecompressionError);
    }
    CompressionState state(this);
    state.detach();
    uint8_t out[kChunk];
    if (algorithm == kLzma) {
        lzma_options_lzma options{};
        readLzmaProperties(state.input, options);
        // The window never needs to be larger than the output.
        options.dict_size =
            std::clamp<uint32_t>(options.dict_size, LZMA_DICT_SIZE_MIN,
                                 std::max<uint32_t>(std::min(lzmaSize, kLzmaMaxWindow), LZMA_DICT_SIZE_MIN));
        options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options.ext_size_low = lzmaSize;
        options.ext_size_high = 0;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        LzmaStream stream;
        if (lzma_raw_decoder(&stream.ls, filters) != LZMA_OK) toplevel_->raiseIOError(kDecompressionError);
        stream.ls.next_in = state.input + kLzmaHeaderSize;
        stream.ls.avail_in = inLength - kLzmaHeaderSize;
        lzma_ret r;
        do {
            stream.ls.next_out = out;
            stream.ls.avail_out = kChunk;
            r = lzma_code(&stream.ls, LZMA_FINISH);
            const uint32_t n = kChunk - uint32_t(stream.ls.avail_out);
            if (uint64_t(buffer_->length) + n > lzmaSize) break;
            write(out, n);
        } while (r == LZMA_OK);
        if (r != LZMA_STREAM_END || buffer_->length != lzmaSize) toplevel_->raiseIOError(kDecompressionError);
    } else {
        ensureCapacity(state.capacity);
        ZStream stream(false);
        if (inflateInit2(&stream.zs, algorithm == kZlib ? 15 : -15) != Z_OK) throwMemoryError();
        stream.ready = true;
        stream.zs.next_in = state.input;
        stream.zs.avail_in = inLength;
        int r;
        do {
            stream.zs.next_out = out;
            stream.zs.avail_out = kChunk;
            r = inflate(&stream.zs, Z_NO_FLUSH);
            const uint32_t n = kChunk - stream.zs.avail_out;
            if (n) write(out, n);
        } while (r == Z_OK);
        if (r != Z_STREAM_END) toplevel_->raiseIOError(kDecompressionError);
    }
    position_ = 0;
    state.commit();
}

} // namespace qvmplus
