// The growable byte buffer of shader text and tokens, and the list of name
// bindings (attribute locations, sampler units, uniform values) a program
// builder collects. Both grow by one rule: when length + n reaches the
// capacity, the new capacity is the larger of length + n and 16, or twice the
// old capacity when that is larger. Blocks come from the system allocator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

// The capacity a buffer of `capacity` holding `length` takes to receive n
// more; `capacity` itself when no growth is needed.
uint32_t shaderBufferGrowth(uint32_t capacity, uint32_t length, uint32_t n);

class ShaderTokenBuffer {
public:
    ShaderTokenBuffer() = default;
    ~ShaderTokenBuffer();
    ShaderTokenBuffer(const ShaderTokenBuffer&) = delete;
    ShaderTokenBuffer& operator=(const ShaderTokenBuffer&) = delete;

    // Makes room for n more bytes after the current length.
    void reserve(uint32_t n);
    void append(const void* bytes, uint32_t n);
    // The text without its terminating NUL.
    void appendText(const char* text);
    void appendByte(uint8_t byte);
    // Keeps the block.
    void clear() { length_ = 0; }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    const char* text() const { return reinterpret_cast<const char*>(data_); }
    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    bool empty() const { return length_ == 0; }

private:
    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
};

// One binding: a number (location, unit or value) and a name of at most 63
// characters, always terminated.
struct ShaderBinding {
    static constexpr size_t kNameCapacity = 64;
    uint32_t value = 0;
    char name[kNameCapacity] = {};
};

// The builder's binding lists: pointers to entries of their own, growing by
// the buffers' rule in elements. A list of more than 0x3FFFFFFF entries is
// an object too large for the heap and aborts.
class ShaderBindingList {
public:
    ShaderBindingList() = default;
    ~ShaderBindingList();
    ShaderBindingList(const ShaderBindingList&) = delete;
    ShaderBindingList& operator=(const ShaderBindingList&) = delete;

    // Copies at most 63 characters of name (null reads as empty).
    void add(uint32_t value, const char* name);
    // Frees every entry; keeps the pointer block.
    void clear();

    uint32_t size() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    const ShaderBinding& operator[](uint32_t i) const { return *items_[i]; }

private:
    ShaderBinding** items_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
};

} // namespace player
