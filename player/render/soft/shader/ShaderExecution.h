// The software pixel-shader executor: a register machine over groups of up
// to four pixels (one lane each). An execution state holds its own checked
// copy of a program, the register file (placed before the state in one
// aligned block), 16 image descriptors with their slots, and the condition
// stack of lane-by-lane blocks. Its users (shader fills, the shader filter,
// shader jobs) describe their images, set coordinates and run rows.
//
// Programs come from content, so the copy is checked before it is kept: at
// least one opcode 130 (which ends a pass), balanced condition blocks no
// deeper than kMaxConditionDepth, registers at most the header's highest,
// slots below 16 and known opcodes; a refused program leaves the state
// without one, and its runs do nothing. A run also stops, as if cancelled,
// past an instruction budget proportional to its pixels.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "player/render/soft/shader/ShaderProgram.h"

namespace player {

// The coordinates and cursor of one image slot.
struct ShaderSlot {
    // Flag bits.
    static constexpr uint32_t kReadsCoordinates = 1;
    static constexpr uint32_t kAtCurrentPixel = 2;
    static constexpr uint32_t kFixedCursor = 4;
    static constexpr uint32_t kCursorPerGroup = 8;

    float x[4] = {};
    float y[4] = {};
    float rowX[4] = {};
    float rowY[4] = {};
    float stepX = 0, stepY = 0;
    float rowStepX = 0, rowStepY = 0;
    float groupStepX = 0, groupStepY = 0;
    float originX = -0.5f, originY = -0.5f;
    uint8_t* cursor = nullptr;
    int32_t pixelStep = 0;
    int32_t rowStep = 0;
    uint32_t flags = 0;

    // Every lane at (x0 + lane × stepX, y0 + lane × stepY), also as the row
    // start.
    void placeLanes(float x0, float y0);

    // Where the current row of a cursor-driven slot begins and ends.
    uint8_t* rowStart = nullptr;
    uint8_t* rowEnd = nullptr;
};

class ShaderExecution {
public:
    static constexpr int32_t kMaxConditionDepth = 16;
    static constexpr int32_t kBandStates = 17;
    // The most registers a program may name (highest + 1).
    static constexpr uint32_t kMaxRegisters = 4096;

    // images: the 16 descriptors copied into the state (null: the
    // program's inputs). The registers go into room when it holds
    // roomRegisters of them, enough for the program; else into their own
    // block.
    ShaderExecution(const ShaderProgram* program, const ShaderImage* images, uint32_t* room = nullptr,
                    uint32_t roomRegisters = 0);
    ~ShaderExecution();
    ShaderExecution(const ShaderExecution&) = delete;
    ShaderExecution& operator=(const ShaderExecution&) = delete;

    // Why the program was refused (null when kept or when there was none).
    const char* refusal() const { return refusal_; }
    bool hasProgram() const { return records_ != nullptr; }
    int32_t recordCount() const { return recordCount_; }
    int32_t registerCount() const { return int32_t(registerBase_); }

    // Runs rowCount rows of pixelCount pixels in groups of lanes (1 to 4).
    // False when the run was refused (no program, bad lanes or counts, an
    // image that does not cover what the run steps through).
    bool run(int32_t pixelCount, int32_t rowCount, int32_t lanes);
    // The state of band index (0: this one), with this state's slots and
    // descriptors copied into it for an index above 0; null beyond the
    // states made.
    ShaderExecution* bandInstance(int32_t index);

    // The four lanes of register n (n below registerCount()).
    uint32_t* reg(uint32_t n) { return registers_ + size_t(n) * 4; }
    float lane(uint32_t n, int32_t l) const;
    int32_t laneInt(uint32_t n, int32_t l) const;

    ShaderSlot slots[kShaderImageCount];
    ShaderImage images[kShaderImageCount];
    int32_t pixelCount = 0;
    int32_t rowCount = 0;
    // Pixels of the current row done.
    int32_t done = 0;
    int32_t firstLane = 0, endLane = 0;
    int32_t lanes = 0;
    int32_t slotCount = kShaderImageCount;
    // Shared with the owner: rows started, and a flag that stops the run
    // before its next row.
    std::atomic<int32_t>* progress = nullptr;
    std::atomic<uint8_t>* cancel = nullptr;
    ShaderExecution* bands[kBandStates] = {};
    int32_t condDepth = 0;
    int32_t skip = 0;

    // Set when the last run stopped at its instruction budget.
    bool budgetExceeded() const { return budgetExceeded_; }
    // Passes the last run made (over all rows).
    int64_t passCount() const { return passes_; }
    // The block made by createShaderExecution that holds the registers and
    // the state (null for a state made otherwise).
    void* allocation() const { return allocation_; }

private:
    friend ShaderExecution* createShaderExecution(const ShaderProgram*, const ShaderImage*, bool);
    friend void destroyShaderExecution(ShaderExecution*);

    bool validate(const uint8_t* bytes, size_t size);
    bool prepareSlots();
    // False when the row ended early (a read of a missing image).
    bool runRow();
    bool sample(const ShaderRecord& r);
    static void readAt(const ShaderImage& image, const uint8_t* p, float out[4]);
    void store(const ShaderRecord& r);
    void rowEnd();

    ShaderRecord* records_ = nullptr;
    int32_t recordCount_ = 0;
    uint32_t registerBase_ = 0;
    int32_t maxDepth_ = 0;
    uint32_t* registers_ = nullptr;
    void* allocation_ = nullptr;
    bool ownsRegisters_ = false;
    // Entry i: 1 while the branch at depth i is not taken.
    int32_t* condStack_ = nullptr;
    int32_t condLane_ = 0;
    int32_t condStart_ = 0;
    int64_t budget_ = 0;
    int64_t passes_ = 0;
    bool budgetExceeded_ = false;
    const char* refusal_ = nullptr;
};

// An execution state for program in its own aligned block with its
// registers; with bands, 17 states of which the first is answered and lists
// all in its bands. Null when the block cannot be had.
ShaderExecution* createShaderExecution(const ShaderProgram* program, const ShaderImage* images, bool bands);
// Releases a state made by createShaderExecution (with its band states).
void destroyShaderExecution(ShaderExecution* execution);

// size bytes at a multiple of the power-of-two alignment, the block's
// address kept in a pointer-sized slot before them; null when size cannot
// be had. freeAligned(null) does nothing.
void* allocAligned(size_t alignment, size_t size);
void freeAligned(void* pointer);

} // namespace player
