#include "player/3d/shader/D3d9TokenStats.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace player {

namespace {

enum Kind : uint8_t { kNothing = 0, kArithmetic = 1, kTextureRead = 2, kTexture = 3, kFlow = 4 };

struct CostRow {
    uint8_t slots;
    uint8_t kind;
};

constexpr uint32_t kTableSize = 97;

constexpr auto kCosts = [] {
    struct Table {
        CostRow rows[kTableSize] = {};
        bool known[kTableSize] = {};
    } t;
#define D3D9_OPCODE(opcode, name, slots, kind) t.rows[opcode] = {slots, kind}, t.known[opcode] = true;
#include "player/3d/shader/D3d9Opcodes.def"
#undef D3D9_OPCODE
    return t;
}();

constexpr uint32_t kDcl = 31, kDef = 81, kDefb = 47, kDefi = 48;
constexpr uint32_t kFileTemp = 0, kFileInput = 1, kFileConst = 2, kFileTexture = 3, kFileOutput = 6;

uint32_t fileOf(uint32_t w) {
    return ((w >> 28) & 7) | ((w >> 11) & 3) << 3;
}
uint32_t numberOf(uint32_t w) {
    return w & 0x7FF;
}
uint32_t matrixRows(uint32_t opcode) {
    switch (opcode) {
    case 20: // m4x4
    case 22: // m3x4
        return 4;
    case 21: // m4x3
    case 23: // m3x3
        return 3;
    case 24: // m3x2
        return 2;
    default:
        return 1;
    }
}
bool isRegisterToken(uint32_t w) {
    return (w & 0x80000000u) != 0 && w != 0xB0000000u;
}

} // namespace

uint32_t d3d9InstructionSlots(uint32_t opcode) {
    return opcode < kTableSize ? kCosts.rows[opcode].slots : 0;
}

void computeD3d9TokenStats(const TokenArray& tokens, D3d9TokenStats& stats) {
    std::memset(&stats, 0, sizeof stats);
    const bool vertex = tokens.count > 0 && (tokens.items[0] & 0xFFFF0000u) == 0xFFFE0000u;
    std::set<uint32_t> constants, temporaries, varyings;
    // The dependency level of each temporary: the longest chain of texture
    // reads its value comes from.
    std::map<uint32_t, uint32_t> levels;
    auto levelOf = [&](uint32_t w) -> uint32_t {
        if (fileOf(w) != kFileTemp) return 0;
        auto it = levels.find(numberOf(w));
        return it == levels.end() ? 0 : it->second;
    };
    for (int i = 1; i < tokens.count;) {
        const uint32_t word = tokens.items[i];
        const uint32_t opcode = word & 0xFFFF;
        if (opcode == 0xFFFF) break; // the end token
        int length = int((word >> 24) & 15);
        if (opcode == 0xFFFE) length = int((word >> 16) & 0x7FFF); // a comment
        if (i + length >= tokens.count) length = tokens.count - i - 1;
        const uint32_t* operands = tokens.items + i + 1;
        i += 1 + length;
        if (opcode == 0xFFFE) continue;
        const CostRow row = opcode < kTableSize ? kCosts.rows[opcode] : CostRow{0, kNothing};
        stats.instructionSlots += row.slots;
        if (row.kind == kArithmetic) stats.arithmeticSlots += row.slots;
        if (row.kind == kTextureRead || row.kind == kTexture) stats.textureSlots += row.slots;
        if (row.kind == kTextureRead) stats.textureReads++;
        // Registers named; a declaration's first token is its usage.
        const int first = opcode == kDcl ? 1 : 0;
        const int last = (opcode == kDef || opcode == kDefb || opcode == kDefi) ? 1 : length;
        for (int k = first; k < last; k++) {
            const uint32_t w = operands[k];
            if (!isRegisterToken(w)) continue;
            const uint32_t file = fileOf(w);
            // A matrix's second source names its first row.
            const uint32_t rows = k == 2 ? matrixRows(opcode) : 1;
            for (uint32_t r = 0; r < rows; r++) {
                const uint32_t n = numberOf(w) + r;
                if (file == kFileConst)
                    constants.insert(n);
                else if (file == kFileTemp)
                    temporaries.insert(n);
                else if ((!vertex && (file == kFileInput || file == kFileTexture)) ||
                         (vertex && file == kFileOutput))
                    varyings.insert(n);
            }
        }
        if (opcode == kDcl || length == 0 || !isRegisterToken(operands[0])) continue;
        // Dependency levels flow from the sources into the destination.
        uint32_t level = 0;
        for (int k = 1; k < length; k++)
            if (isRegisterToken(operands[k])) level = std::max(level, levelOf(operands[k]));
        if (row.kind == kTextureRead) {
            level += 1;
            stats.dependentReadLevels = std::max(stats.dependentReadLevels, level);
        }
        if (fileOf(operands[0]) == kFileTemp) {
            uint32_t& slot = levels[numberOf(operands[0])];
            // A partial write keeps what the other lanes came from.
            slot = ((operands[0] >> 16) & 15) == 15 ? level : std::max(slot, level);
        }
    }
    stats.constants = uint32_t(constants.size());
    stats.temporaries = uint32_t(temporaries.size());
    stats.varyings = uint32_t(varyings.size());
}

void setD3d9TokenLimits(D3d9TokenStats& s, bool constrained) {
    s.fragmentSlotLimit = constrained ? 96 : 2048;
    s.vertexSlotLimit = constrained ? 256 : 2048;
    s.fragmentArithmeticLimit = constrained ? 64 : 2048;
    s.fragmentTextureLimit = constrained ? 32 : 2048;
    s.fragmentConstantLimit = constrained ? 32 : 1024;
    s.vertexConstantLimit = constrained ? 256 : 1024;
    s.temporaryLimit = 12;
    s.varyingLimit = constrained ? 8 : 16;
    s.dependentReadLimit = constrained ? 4 : 2048;
    s.textureReadLimit = 8;
}

int checkNativeShaderLimits(const D3d9TokenStats& s, vgsl::ShaderErrorReporter& reporter, bool isVertex) {
    auto over = [&](uint32_t id, uint32_t detected, uint32_t limit) {
        if (detected <= limit) return false;
        reporter.reportLimit(id, limit, detected, isVertex);
        return true;
    };
    if (isVertex) {
        if (over(kShaderTooManyInstructions, s.instructionSlots, s.vertexSlotLimit)) return 0;
    } else {
        if (over(kShaderTooManyInstructions, s.instructionSlots, s.fragmentSlotLimit)) return 0;
        if (over(kShaderTooManyAluInstructions, s.arithmeticSlots, s.fragmentArithmeticLimit)) return 0;
        if (over(kShaderTooManyTextureInstructions, s.textureSlots, s.fragmentTextureLimit)) return 0;
    }
    if (over(kShaderTooManyConstants, s.constants,
             isVertex ? s.vertexConstantLimit : s.fragmentConstantLimit))
        return 0;
    if (over(kShaderTooManyVaryings, s.varyings, s.varyingLimit)) return 0;
    if (over(kShaderTooManyTemporaries, s.temporaries, s.temporaryLimit)) return 0;
    if (over(kShaderTooManyIndirectReads, s.dependentReadLevels, s.dependentReadLimit)) return 0;
    if (over(kShaderTooManyTextureInstructions, s.textureReads, s.textureReadLimit)) return 0;
    return 1;
}

} // namespace player
