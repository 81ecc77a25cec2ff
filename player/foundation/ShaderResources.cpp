#include "player/foundation/ShaderResources.h"

#include <cstring>
#include <vector>

#include "gc/SystemAlloc.h"

namespace player {

const char* shaderLimitMessage(int errorId) {
    switch (errorId) {
#define SHADER_LIMIT_ERROR(id, name, text)                                                                   \
    case id:                                                                                                 \
        return text;
#include "player/foundation/ShaderLimitErrors.def"
#undef SHADER_LIMIT_ERROR
    default:
        return nullptr;
    }
}

TokenArray::TokenArray() : items(static_cast<uint32_t*>(HXgc::systemMalloc(sizeof(uint32_t) * 16))) {}

TokenArray::~TokenArray() {
    HXgc::systemFreeIfSet(items);
}

void TokenArray::reserve(int n) {
    if (count + n <= capacity) return;
    const int grown = (capacity + n + 32) & ~31;
    auto* words = static_cast<uint32_t*>(HXgc::systemMalloc(sizeof(uint32_t) * size_t(grown)));
    if (count) std::memcpy(words, items, sizeof(uint32_t) * size_t(count));
    HXgc::systemFreeIfSet(items);
    items = words;
    capacity = grown;
}

void TokenArray::push(uint32_t word) {
    reserve(1);
    items[count++] = word;
}

void setConstrainedShaderLimits(ShaderCounts* c) {
    c->instructionCost.limit = 96;
    c->instructionLimitKind1 = 256;
    c->aluCost.limit = 64;
    c->textureCost.limit = 32;
    c->file2Registers.limit = 32;
    c->file2LimitKind1 = 256;
    c->temporaries.limit = 12;
    c->file1Registers.limit = 8;
    c->indirectReads.limit = 4;
}

void setStandardShaderLimits(ShaderCounts* c) {
    c->instructionCost.limit = 2048;
    c->instructionLimitKind1 = 2048;
    c->aluCost.limit = 2048;
    c->textureCost.limit = 2048;
    c->file2Registers.limit = 1024;
    c->file2LimitKind1 = 1024;
    c->temporaries.limit = 12;
    c->file1Registers.limit = 16;
    c->indirectReads.limit = 2048;
}

namespace {

constexpr int kRegisters = 2048;

int aluCost(uint32_t op) {
    switch (op) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
    case 28:
    case 34:
    case 35:
    case 42:
    case 43:
    case 44:
    case 46:
    case 78:
    case 79:
    case 80:
    case 88:
    case 94:
        return 1;
    case 18:
    case 24:
    case 25:
    case 29:
    case 33:
    case 39:
    case 89:
    case 90:
    case 91:
    case 92:
        return 2;
    case 21:
    case 23:
    case 26:
    case 27:
    case 32:
    case 36:
    case 38:
    case 40:
    case 41:
    case 45:
        return 3;
    case 20:
    case 22:
        return 4;
    case 96:
        return 5;
    case 37:
        return 8;
    default:
        return 0;
    }
}

int textureCost(uint32_t op) {
    if (op == 64 || (op >= 66 && op <= 77) || (op >= 82 && op <= 87)) return 1;
    if (op == 65) return 2;
    if (op == 93) return 3;
    if (op == 95) return 5;
    return 0;
}

// How many leading operands an opcode marks (4 with the three-operand rule).
int operandsMarked(uint32_t op, int words) {
    switch (op) {
    case 1:
    case 6:
    case 7:
    case 14:
    case 15:
    case 19:
    case 26:
    case 34:
    case 35:
    case 36:
    case 46:
    case 91:
    case 92:
    case 41:
    case 45:
        return 2;
    case 2:
    case 3:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 32:
    case 33:
    case 94:
    case 66:
    case 95:
        return 3;
    case 4:
    case 18:
    case 37:
    case 88:
    case 90:
        return words >= 3 ? 4 : 2;
    case 25:
    case 30:
    case 38:
    case 40:
    case 96:
    case 31:
    case 47:
    case 48:
    case 81:
    case 65:
        return 1;
    default:
        return 0;
    }
}

uint32_t fileOf(uint32_t w) {
    return ((w >> 28) & 7) | ((w >> 11) & 3) << 3;
}

uint32_t indexOf(uint32_t w) {
    return w & 0x7FF;
}

struct Usage {
    std::vector<uint8_t> entries[3];
    int highWater[3] = {-1, -1, -1};
    Usage() {
        for (auto& e : entries) e.assign(kRegisters, 0);
    }
    void mark(uint32_t w) {
        const uint32_t file = fileOf(w);
        if (file > 2) return;
        const int index = int(indexOf(w));
        entries[file][size_t(index)] |= 1;
        if (index > highWater[file]) highWater[file] = index;
    }
    int used(int file) const {
        int n = 0;
        for (int i = 0; i <= highWater[file]; ++i)
            if (entries[file][size_t(i)] & 1) ++n;
        return n;
    }
};

} // namespace

void countShaderResources(const TokenArray* tokens, ShaderCounts* c) {
    c->instructionCost.detected = c->aluCost.detected = c->textureCost.detected = 0;
    c->file2Registers.detected = c->temporaries.detected = c->file1Registers.detected = 0;
    c->indirectReads.detected = 0;
    Usage usage;
    int i = 1;
    while (i < tokens->count) {
        const uint32_t word = tokens->items[i];
        const uint32_t op = word & 0xFFFF;
        int words = int((word >> 24) & 15);
        // A stream cut short ends with what it has.
        if (i + words >= tokens->count) words = tokens->count - i - 1;
        const uint32_t* operand = tokens->items + i + 1;
        if (op <= 96) {
            const int alu = aluCost(op);
            const int tex = textureCost(op);
            c->aluCost.detected += alu;
            c->textureCost.detected += tex;
            c->instructionCost.detected += alu + tex;
        }
        const int marked = operandsMarked(op, words);
        for (int k = 0; k < marked && k < words; ++k) usage.mark(operand[k]);
        if (words >= 1 && op == 65) {
            if (fileOf(operand[0]) == 0) ++c->indirectReads.detected;
            usage.entries[0][indexOf(operand[0])] |= 2;
        }
        if (words >= 2 && (op == 66 || op == 95)) {
            if (fileOf(operand[0]) == 0) {
                uint8_t& entry = usage.entries[0][indexOf(operand[0])];
                if (entry & 2)
                    ++c->indirectReads.detected;
                else
                    entry |= 2;
            }
            if (fileOf(operand[1]) == 0) ++c->indirectReads.detected;
        }
        i += 1 + words;
    }
    c->temporaries.detected = usage.used(0);
    c->file1Registers.detected = usage.used(1);
    c->file2Registers.detected = usage.used(2);
}

bool checkShaderLimits(const ShaderCounts* c, ShaderErrorSink* sink, int kind) {
    auto fail = [&](int id, int detected, int supported) {
        if (sink) sink->reportShaderError(id, detected, supported, kind);
        return false;
    };
    if (kind == 1) {
        if (c->instructionCost.detected > c->instructionLimitKind1)
            return fail(kShaderTooManyInstructions, c->instructionCost.detected, c->instructionLimitKind1);
        if (c->file2Registers.detected > c->file2LimitKind1)
            return fail(kShaderTooManyConstants, c->file2Registers.detected, c->file2LimitKind1);
    } else {
        if (c->instructionCost.detected > c->instructionCost.limit)
            return fail(kShaderTooManyInstructions, c->instructionCost.detected, c->instructionCost.limit);
        if (c->aluCost.detected > c->aluCost.limit)
            return fail(kShaderTooManyAluInstructions, c->aluCost.detected, c->aluCost.limit);
        if (c->textureCost.detected > c->textureCost.limit)
            return fail(kShaderTooManyTextureInstructions, c->textureCost.detected, c->textureCost.limit);
        if (c->file2Registers.detected > c->file2Registers.limit)
            return fail(kShaderTooManyConstants, c->file2Registers.detected, c->file2Registers.limit);
    }
    if (c->file1Registers.detected > c->file1Registers.limit)
        return fail(kShaderTooManyVaryings, c->file1Registers.detected, c->file1Registers.limit);
    if (c->temporaries.detected > c->temporaries.limit)
        return fail(kShaderTooManyTemporaries, c->temporaries.detected, c->temporaries.limit);
    if (c->indirectReads.detected >= c->indirectReads.limit)
        return fail(kShaderTooManyIndirectReads, c->indirectReads.detected, c->indirectReads.limit - 1);
    return true;
}

int bitsPerPixel(int format) {
    if (format == 0) return 16;
    if (format == 1 || format == 2) return 32;
    return 0;
}

} // namespace player
