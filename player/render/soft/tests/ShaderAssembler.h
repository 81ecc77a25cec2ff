// A small assembler of pixel-shader programs for tests: records by opcode
// name, the header (record count, highest register) built for them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/render/soft/shader/ShaderProgram.h"

namespace player {

class ShaderAssembler {
public:
    // Component masks of sample and store.
    static constexpr uint8_t kRgba = 15;
    static constexpr uint8_t kRgb = 14;

    ShaderAssembler& op(uint8_t opcode, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
        ShaderRecord r;
        r.opcode = opcode, r.a = a, r.b = b, r.c = c, r.d = d;
        records_.push_back(r);
        note(a), note(b), note(c);
        if (opcode == ShaderOp::select) note(d);
        return *this;
    }
    ShaderAssembler& konst(uint32_t reg, float value) {
        return op(ShaderOp::konst, reg, 0, 0, std::bit_cast<uint32_t>(value));
    }
    ShaderAssembler& konstInt(uint32_t reg, int32_t value) {
        return op(ShaderOp::konst, reg, 0, 0, uint32_t(value));
    }
    // Registers a to a + 3 from slot at the coordinates in x and y.
    ShaderAssembler& sample(uint32_t a, uint32_t x, uint32_t y, uint8_t slot, bool bilinear = false,
                            uint8_t mask = kRgba) {
        op(ShaderOp::sample, a, x, y);
        note(a + 3);
        records_.back().slot = slot, records_.back().mode = bilinear ? 1 : 0, records_.back().mask = mask;
        return *this;
    }
    ShaderAssembler& loadX(uint32_t a, uint8_t slot) {
        op(ShaderOp::loadx, a);
        records_.back().slot = slot;
        return *this;
    }
    ShaderAssembler& loadY(uint32_t a, uint8_t slot) {
        op(ShaderOp::loady, a);
        records_.back().slot = slot;
        return *this;
    }
    ShaderAssembler& store(uint32_t a, uint8_t mask = kRgba) {
        op(ShaderOp::store, a);
        note(a + 3);
        records_.back().mask = mask;
        return *this;
    }
    // The header names at least this register as the highest.
    ShaderAssembler& highest(uint32_t reg) {
        note(reg);
        return *this;
    }
    ShaderRecord& last() { return records_.back(); }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out((records_.size() + 1) * kShaderRecordBytes, 0);
        out[0] = kShaderHeaderOpcode;
        put(out.data() + 4, uint32_t(records_.size() + 1));
        put(out.data() + 12, highest_);
        for (size_t i = 0; i < records_.size(); ++i) {
            uint8_t* p = out.data() + (i + 1) * kShaderRecordBytes;
            const ShaderRecord& r = records_[i];
            p[0] = r.opcode, p[1] = r.mode, p[2] = r.mask, p[3] = r.slot;
            put(p + 4, r.a), put(p + 8, r.b), put(p + 12, r.c), put(p + 16, r.d);
        }
        return out;
    }
    // A new program holding one reference for the caller.
    ShaderProgram* program() const { return new ShaderProgram(bytes()); }

private:
    void note(uint32_t reg) {
        if (reg < 4096 && reg > highest_) highest_ = reg;
    }
    static void put(uint8_t* p, uint32_t v) {
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
    }
    std::vector<ShaderRecord> records_;
    uint32_t highest_ = 0;
};

} // namespace player
