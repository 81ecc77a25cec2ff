// A compiled pixel-shader program: 20-byte little-endian instruction
// records, the first a header (opcode 129, the record count at offset 4,
// the highest register at offset 12), with the image descriptors its inputs
// are bound to. Programs are counted: fills, filters and jobs each hold a
// reference while they use one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace player {

namespace ShaderOp {
enum : uint8_t {
#define X(name, code, a, b, c, d, slot) name = code,
#include "player/render/soft/shader/ShaderOpcodes.def"
#undef X
};
} // namespace ShaderOp

// One instruction record as stored.
struct ShaderRecord {
    uint8_t opcode = 0;
    // Opcode 132: bit 0 bilinear.
    uint8_t mode = 0;
    // Opcodes 132 and 135: bit 3 red, 2 green, 1 blue, 0 alpha.
    uint8_t mask = 0;
    uint8_t slot = 0;
    uint32_t a = 0, b = 0, c = 0, d = 0;
};
static_assert(sizeof(ShaderRecord) == 20);
constexpr uint32_t kShaderRecordBytes = 20;
constexpr uint8_t kShaderHeaderOpcode = 129;

// An image handed to the executor. Format bits 0-3 the channel type (0
// 8-bit blue, green, red, alpha; 1 16-bit; 2 float; any other is read as
// 8-bit and not written), bits 4-7 the channel count, bits 8-31 the signed
// row stride in bytes (negative for bottom-up images, whose pixels pointer
// is the top row).
struct ShaderImage {
    static constexpr uint32_t kBytes8 = 0;
    static constexpr uint32_t kBytes16 = 1;
    static constexpr uint32_t kFloat = 2;

    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t format = 0;
    uint8_t* pixels = nullptr;

    uint32_t channelType() const { return format & 15; }
    int32_t channels() const { return int32_t((format >> 4) & 15); }
    int32_t stride() const { return int32_t(format) >> 8; }
    int32_t bytesPerChannel() const {
        return channelType() == kFloat ? 4 : channelType() == kBytes16 ? 2 : 1;
    }
    int32_t bytesPerPixel() const { return channels() * bytesPerChannel(); }
    // The format word of an image of type and channels with row stride.
    static uint32_t formatOf(uint32_t type, int32_t channels, int32_t stride) {
        return uint32_t(stride) << 8 | uint32_t(channels & 15) << 4 | (type & 15);
    }
};

constexpr int32_t kShaderImageCount = 16;

class ShaderProgram {
public:
    // bytes: the records as stored.
    explicit ShaderProgram(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // The images bound to descriptors 1 to 15 (descriptor 0, the output, is
    // each user's own).
    ShaderImage inputs[kShaderImageCount];
    // The channels the program writes where its user chooses the output's
    // layout (shader jobs into byte arrays and number vectors).
    int32_t outputChannels = 4;

    void retain() { count_.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the program at the last release.
    void release() {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t useCount() const { return count_.load(std::memory_order_relaxed); }

private:
    ~ShaderProgram() = default;
    std::vector<uint8_t> bytes_;
    std::atomic<int32_t> count_{1};
};

// A counted reference to a program.
class ShaderProgramRef {
public:
    ShaderProgramRef() = default;
    // Adopts the reference the caller holds.
    static ShaderProgramRef adopt(ShaderProgram* p) {
        ShaderProgramRef r;
        r.p_ = p;
        return r;
    }
    explicit ShaderProgramRef(ShaderProgram* p) : p_(p) {
        if (p_) p_->retain();
    }
    ShaderProgramRef(const ShaderProgramRef& o) : ShaderProgramRef(o.p_) {}
    ShaderProgramRef& operator=(const ShaderProgramRef& o) {
        ShaderProgramRef copy(o);
        std::swap(p_, copy.p_);
        return *this;
    }
    ~ShaderProgramRef() {
        if (p_) p_->release();
    }
    ShaderProgram* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    ShaderProgram* p_ = nullptr;
};

// Where programs come from: the player's byte-code reader and the copy a
// cloned filter takes. The player has no reader for shader byte code, so
// its runtime answers null to both; tests give programs of their own.
class ShaderRuntime {
public:
    // Program kinds: shader jobs, blend shaders, filters.
    static constexpr int32_t kJob = 1;
    static constexpr int32_t kBlend = 2;
    static constexpr int32_t kFilter = 3;

    virtual ~ShaderRuntime() = default;
    // A new program (one reference for the caller) for a shader's data (the
    // script's object) of a kind at a precision (0 full, 1 fast), or null.
    virtual ShaderProgram* createProgram(const void* shaderData, int32_t kind, int32_t precision) {
        (void)shaderData, (void)kind, (void)precision;
        return nullptr;
    }
    // A new program (one reference for the caller) copied from program, or
    // null.
    virtual ShaderProgram* copyProgram(const ShaderProgram* program) {
        (void)program;
        return nullptr;
    }
};

} // namespace player
