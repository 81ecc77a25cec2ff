// The resource count of a native shader program (the 3D translator's token
// stream) and its check against the limits of the device profile.
#pragma once

#include <cstdint>

namespace player {

enum ShaderLimitError : int {
#define SHADER_LIMIT_ERROR(id, name, text) name = id,
#include "player/foundation/ShaderLimitErrors.def"
#undef SHADER_LIMIT_ERROR
};

// The English text of a shader limit error, null for other ids.
const char* shaderLimitMessage(int errorId);

// The token stream: a header word, then instructions of one word (opcode in
// bits 0-15, operand word count in bits 24-27) followed by their operands.
class TokenArray {
public:
    TokenArray();
    ~TokenArray();
    TokenArray(const TokenArray&) = delete;
    TokenArray& operator=(const TokenArray&) = delete;

    // Room for n more words: the capacity becomes capacity + n + 32 rounded
    // down to a multiple of 32.
    void reserve(int n);
    void push(uint32_t word);

    uint32_t* items;
    int count = 0;
    int capacity = 16;
    bool flag = false;
    int reserved = 0;
};

// Operand and instruction words for building streams.
inline uint32_t shaderInstruction(uint32_t opcode, uint32_t operandWords) {
    return (opcode & 0xFFFF) | (operandWords & 15) << 24;
}
inline uint32_t shaderRegister(uint32_t file, uint32_t index) {
    return (index & 0x7FF) | ((file >> 3) & 3) << 11 | (file & 7) << 28;
}

struct ShaderCount {
    int detected = 0;
    int limit = 0;
};

struct ShaderCounts {
    ShaderCount instructionCost;
    int instructionLimitKind1 = 0; // instructionCost.limit is kind 0's
    ShaderCount aluCost;
    ShaderCount textureCost;
    ShaderCount file2Registers;
    int file2LimitKind1 = 0; // file2Registers.limit is kind 0's
    ShaderCount temporaries;
    ShaderCount file1Registers;
    ShaderCount indirectReads;
};

// The two device profiles of the 3D context.
void setConstrainedShaderLimits(ShaderCounts* counts);
void setStandardShaderLimits(ShaderCounts* counts);

// Fills the detected values; limits are left as they are.
void countShaderResources(const TokenArray* tokens, ShaderCounts* counts);

// Where a failed check reports its script error.
class ShaderErrorSink {
public:
    virtual ~ShaderErrorSink() = default;
    virtual void reportShaderError(int errorId, int detected, int supported, int kind) = 0;
};

// False after reporting the first limit that is exceeded.
bool checkShaderLimits(const ShaderCounts* counts, ShaderErrorSink* sink, int kind);

// Bits per pixel of a surface format: 16 for 0, 32 for 1 and 2, else 0.
int bitsPerPixel(int format);

} // namespace player
