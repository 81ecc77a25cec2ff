#include "player/render/soft/shader/ShaderExecution.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <emmintrin.h>

#include "bytes/ByteOrder.h"
#include "gc/SystemAlloc.h"
#include "vm/core/NumberUtils.h"

namespace player {

namespace {

typedef float F4 __attribute__((vector_size(16), may_alias));
typedef int32_t I4 __attribute__((vector_size(16), may_alias));
typedef uint32_t U4 __attribute__((vector_size(16), may_alias));

// What the validation checks of each opcode, from the one table.
struct OpShape {
    bool known = false;
    char a = '-', b = '-', c = '-', d = '-';
    bool slot = false;
};

struct OpTable {
    OpShape shapes[256];
    OpTable() {
#define X(name, code, ka, kb, kc, kd, ks) shapes[code] = OpShape{true, ka, kb, kc, kd, ks != 0};
#include "player/render/soft/shader/ShaderOpcodes.def"
#undef X
    }
};

const OpTable& opTable() {
    static const OpTable table;
    return table;
}

uint32_t readWord(const uint8_t* p) {
    return bytes::loadLe32(p);
}

// The highest register a valid header names, or −1.
int64_t headerRegisters(const ShaderProgram* program) {
    if (!program) return -1;
    const std::vector<uint8_t>& b = program->bytes();
    if (b.size() < kShaderRecordBytes || b[0] != kShaderHeaderOpcode) return -1;
    const uint32_t n = readWord(b.data() + 12);
    return n < ShaderExecution::kMaxRegisters ? int64_t(n) + 1 : -1;
}

// Float to integer, rounded to nearest even; NaN is 0 and values beyond the
// 32-bit range saturate.
inline int32_t saturateRound(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    // Below the range the conversion gives INT32_MIN itself.
    return _mm_cvtss_si32(_mm_set_ss(v));
}

// Clamped to lo..hi with NaN as lo.
inline float clampUnit(float v, float lo, float hi) {
    return v > lo ? (v < hi ? v : hi) : lo;
}

inline F4 f4(const uint32_t* r) {
    return *reinterpret_cast<const F4*>(r);
}
inline I4 i4(const uint32_t* r) {
    return *reinterpret_cast<const I4*>(r);
}
inline U4 u4(const uint32_t* r) {
    return *reinterpret_cast<const U4*>(r);
}

// Floor of four lanes: truncation corrected down; lanes of 2^23 and more
// (and NaN) are integers already and stay as they are.
inline F4 vfloor(F4 v) {
    const F4 t = __builtin_convertvector(__builtin_convertvector(v, I4), F4);
    const F4 down = t - F4{1, 1, 1, 1} * (F4)((t > v) & (I4)F4{1, 1, 1, 1});
    const F4 mag = (F4)((I4)v & I4{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX});
    const I4 small = mag < F4{8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f};
    return small ? down : v;
}
inline F4 vceil(F4 v) {
    return -vfloor(-v);
}

// Four lanes to integers, rounded to nearest even; NaN is 0 and values
// beyond the 32-bit range saturate.
inline I4 vround(F4 v) {
    I4 r = (I4)_mm_cvtps_epi32((__m128)v);
    const F4 big = {2147483648.0f, 2147483648.0f, 2147483648.0f, 2147483648.0f};
    r = (v >= big) ? I4{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX} : r;
    r = (v != v) ? I4{0, 0, 0, 0} : r;
    return r;
}

// Lanes held to 0..hi, NaN as 0.
inline F4 vclamp(F4 v, F4 hi) {
    const F4 zero = {0, 0, 0, 0};
    v = (v > zero) ? v : zero;
    return (v < hi) ? v : hi;
}

template <typename F>
inline F4 mapFloat(F4 v, F f) {
    return F4{f(v[0]), f(v[1]), f(v[2]), f(v[3])};
}
template <typename F>
inline F4 mapFloat2(F4 c, F4 b, F f) {
    return F4{f(c[0], b[0]), f(c[1], b[1]), f(c[2], b[2]), f(c[3], b[3])};
}

constexpr float kInv255 = 1.0f / 255.0f;

inline int32_t lerp8(int32_t p, int32_t q, int32_t f) {
    return p + ((f * (q - p)) >> 8);
}

} // namespace

void ShaderSlot::placeLanes(float x0, float y0) {
    for (int32_t k = 0; k < 4; ++k) {
        x[k] = rowX[k] = x0 + float(k) * stepX;
        y[k] = rowY[k] = y0 + float(k) * stepY;
    }
}

ShaderExecution::ShaderExecution(const ShaderProgram* program, const ShaderImage* given, uint32_t* room,
                                 uint32_t roomRegisters) {
    bands[0] = this;
    const ShaderImage* from = given ? given : program ? program->inputs : nullptr;
    if (from) std::copy(from, from + kShaderImageCount, images);
    if (!program) return;
    const std::vector<uint8_t>& b = program->bytes();
    if (!validate(b.data(), b.size())) return;
    if (room && roomRegisters >= registerBase_) {
        registers_ = room;
    } else {
        registers_ = static_cast<uint32_t*>(allocAligned(16, size_t(registerBase_) * 16));
        ownsRegisters_ = true;
    }
    if (!registers_) {
        refusal_ = "no memory for the registers";
        std::free(records_);
        records_ = nullptr;
        return;
    }
    std::memset(registers_, 0, size_t(registerBase_) * 16);
    if (maxDepth_ > 0) condStack_ = new int32_t[size_t(maxDepth_)]();
}

ShaderExecution::~ShaderExecution() {
    delete[] condStack_;
    std::free(records_);
    if (ownsRegisters_) freeAligned(registers_);
}

bool ShaderExecution::validate(const uint8_t* bytes, size_t size) {
    // A missing header or a count of 0 is no program at all.
    if (size < kShaderRecordBytes || bytes[0] != kShaderHeaderOpcode) return false;
    const uint32_t count = readWord(bytes + 4);
    if (count == 0) return false;
    if (uint64_t(count) * kShaderRecordBytes > UINT32_MAX) {
        refusal_ = "record bytes beyond 32 bits";
        return false;
    }
    if (uint64_t(count) * kShaderRecordBytes > size) {
        refusal_ = "fewer records than the header counts";
        return false;
    }
    const uint32_t highest = readWord(bytes + 12);
    if (highest >= kMaxRegisters) {
        refusal_ = "too many registers";
        return false;
    }
    const uint32_t regs = highest + 1;
    const OpTable& table = opTable();
    int32_t depth = 0, deepest = 0, nexts = 0;
    auto* copy = static_cast<ShaderRecord*>(std::malloc(size_t(count) * sizeof(ShaderRecord)));
    if (!copy) {
        refusal_ = "no memory for the records";
        return false;
    }
    auto operandOk = [&](char kind, uint32_t v) {
        if (kind == 'R') return v < regs;
        if (kind == 'Q') return v < regs && regs - v >= 4;
        return true;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + size_t(i) * kShaderRecordBytes;
        ShaderRecord& r = copy[i];
        r.opcode = p[0], r.mode = p[1], r.mask = p[2], r.slot = p[3];
        r.a = readWord(p + 4), r.b = readWord(p + 8), r.c = readWord(p + 12), r.d = readWord(p + 16);
        if (i == 0) continue;
        const OpShape& s = table.shapes[r.opcode];
        if (!s.known) {
            refusal_ = "an unknown opcode";
            break;
        }
        if (!operandOk(s.a, r.a) || !operandOk(s.b, r.b) || !operandOk(s.c, r.c) || !operandOk(s.d, r.d)) {
            refusal_ = "a register beyond the highest";
            break;
        }
        if (s.slot && r.slot >= kShaderImageCount) {
            refusal_ = "an image slot beyond 15";
            break;
        }
        if (r.opcode == ShaderOp::next) ++nexts;
        if (r.opcode == ShaderOp::cif) {
            deepest = std::max(deepest, ++depth);
            if (depth > kMaxConditionDepth) {
                refusal_ = "condition blocks nested too deeply";
                break;
            }
        } else if (r.opcode == ShaderOp::celse || r.opcode == ShaderOp::cend) {
            if (depth == 0) {
                refusal_ = "a condition block closed that was not opened";
                break;
            }
            if (r.opcode == ShaderOp::cend) --depth;
        }
    }
    if (!refusal_ && depth != 0) refusal_ = "a condition block left open";
    if (!refusal_ && nexts == 0) refusal_ = "no opcode 130 to end a pass";
    if (refusal_) {
        std::free(copy);
        return false;
    }
    records_ = copy;
    recordCount_ = int32_t(count);
    registerBase_ = regs;
    maxDepth_ = deepest;
    return true;
}

float ShaderExecution::lane(uint32_t n, int32_t l) const {
    float v;
    std::memcpy(&v, registers_ + size_t(n) * 4 + l, 4);
    return v;
}

int32_t ShaderExecution::laneInt(uint32_t n, int32_t l) const {
    return int32_t(registers_[size_t(n) * 4 + size_t(l)]);
}

ShaderExecution* ShaderExecution::bandInstance(int32_t index) {
    if (index < 0 || index >= kBandStates || !bands[index]) return nullptr;
    ShaderExecution* band = bands[index];
    if (index > 0) {
        std::copy(slots, slots + kShaderImageCount, band->slots);
        std::copy(images, images + kShaderImageCount, band->images);
    }
    return band;
}

bool ShaderExecution::prepareSlots() {
    slotCount = kShaderImageCount;
    for (int32_t i = 0; i < kShaderImageCount; ++i) {
        const ShaderImage& image = images[i];
        ShaderSlot& s = slots[i];
        if (!image.pixels) {
            slotCount = i;
            break;
        }
        const int32_t bpp = image.bytesPerPixel();
        const int32_t channels = image.channels();
        // An image whose rows cannot hold its pixels is refused, as is an
        // 8- or 16-bit image without its four channels.
        if (image.width == 0 || image.height == 0 || channels < 1 || channels > 4 ||
            (image.channelType() != ShaderImage::kFloat && channels != 4) ||
            std::abs(int64_t(image.stride())) < int64_t(image.width) * bpp)
            return false;
        s.groupStepX = 4 * s.stepX;
        s.groupStepY = 4 * s.stepY;
        if (i == 0 || (s.flags & ShaderSlot::kAtCurrentPixel)) {
            const bool fixed = s.flags & ShaderSlot::kFixedCursor;
            s.pixelStep = fixed ? 0 : bpp;
            s.rowStep = int32_t(int64_t(image.stride()) - int64_t(pixelCount) * bpp);
            // The rows the cursor steps through must be in the image.
            if ((!fixed && image.width < pixelCount) || image.height < rowCount) return false;
            s.cursor = s.rowStart = image.pixels;
            s.rowEnd = image.pixels + (fixed ? bpp : int64_t(image.width) * bpp);
        } else {
            s.cursor = image.pixels;
            s.pixelStep = 0;
            s.rowStep = 0;
            s.rowStart = s.rowEnd = nullptr;
        }
    }
    return slotCount > 0;
}

bool ShaderExecution::run(int32_t pixels, int32_t rows, int32_t laneCount) {
    budgetExceeded_ = false;
    passes_ = 0;
    if (!records_ || laneCount < 1 || laneCount > 4 || pixels < 0 || rows < 0) return false;
    pixelCount = pixels;
    rowCount = rows;
    lanes = laneCount;
    firstLane = 0;
    endLane = lanes;
    if (!prepareSlots()) return false;
    for (int32_t i = 1; i < recordCount_; ++i) {
        const ShaderRecord& r = records_[i];
        if (r.opcode == ShaderOp::konst) std::fill_n(reg(r.a), 4, r.d);
    }
    // A checked program runs each record at most once per lane and group;
    // twice that bounds the run.
    const int64_t groups = (int64_t(pixels) + lanes - 1) / lanes;
    budget_ = 2 * (int64_t(rows) * groups + 1) * lanes * recordCount_;
    for (int32_t row = 0; row < rows; ++row) {
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
        if (progress) progress->fetch_add(1, std::memory_order_relaxed);
        if (runRow())
            rowEnd();
        else if (budgetExceeded_)
            break;
    }
    return true;
}

void ShaderExecution::rowEnd() {
    for (int32_t i = 0; i < slotCount; ++i) {
        ShaderSlot& s = slots[i];
        if (i == 0 || (s.flags & ShaderSlot::kAtCurrentPixel)) {
            const int64_t extent = s.rowEnd - s.rowStart;
            s.rowStart += images[i].stride();
            s.cursor = s.rowStart;
            s.rowEnd = s.rowStart + extent;
        }
        if (s.flags & ShaderSlot::kReadsCoordinates) {
            for (int32_t k = 0; k < 4; ++k) {
                s.rowX[k] += s.rowStepX;
                s.rowY[k] += s.rowStepY;
                s.x[k] = s.rowX[k];
                s.y[k] = s.rowY[k];
            }
        }
    }
}

bool ShaderExecution::runRow() {
    done = 0;
    condDepth = 0;
    skip = 0;
    condLane_ = 0;
    firstLane = 0;
    endLane = lanes;
    const ShaderRecord* const rec = records_;
    const int32_t n = recordCount_;
    alignas(16) int32_t maskWords[4];
    auto setMask = [&] {
        for (int32_t k = 0; k < 4; ++k) maskWords[k] = k >= firstLane && k < endLane ? -1 : 0;
    };
    setMask();
    I4 mask = *reinterpret_cast<const I4*>(maskWords);
    auto put = [&](uint32_t a, I4 v) {
        I4& dst = *reinterpret_cast<I4*>(reg(a));
        dst = (v & mask) | (dst & ~mask);
    };
    auto putF = [&](uint32_t a, F4 v) { put(a, reinterpret_cast<I4&>(v)); };
    const F4 one = {1, 1, 1, 1};
    const I4 oneI = {1, 1, 1, 1};
    auto recomputeSkip = [&] {
        int32_t any = 0;
        for (int32_t i = 0; i < condDepth; ++i) any |= condStack_[i];
        skip = any;
    };
    int64_t& left = budget_;
    while (done < pixelCount) {
        ++passes_;
        left -= n;
        if (left < 0) {
            budgetExceeded_ = true;
            return false;
        }
        for (int32_t pc = 1; pc < n; ++pc) {
            const ShaderRecord& r = rec[pc];
            switch (r.opcode) {
            case ShaderOp::header:
            case ShaderOp::konst:
                continue;
            case ShaderOp::next: {
                done += lanes;
                for (int32_t i = 0; i < slotCount; ++i) {
                    ShaderSlot& s = slots[i];
                    if (s.flags & ShaderSlot::kCursorPerGroup) s.cursor += int64_t(lanes) * s.pixelStep;
                    if (s.flags & ShaderSlot::kReadsCoordinates) {
                        for (int32_t k = 0; k < 4; ++k) s.x[k] += s.groupStepX;
                        if (!(s.flags & ShaderSlot::kAtCurrentPixel))
                            for (int32_t k = 0; k < 4; ++k) s.y[k] += s.groupStepY;
                    }
                }
                continue;
            }
            case ShaderOp::store:
                store(r);
                continue;
            case ShaderOp::cif:
                if (condDepth == 0) {
                    firstLane = condLane_;
                    endLane = condLane_ + 1;
                    if (condLane_ == 0) condStart_ = pc;
                    setMask();
                    mask = *reinterpret_cast<const I4*>(maskWords);
                }
                condStack_[condDepth++] = reg(r.a)[firstLane] == 0 ? 1 : 0;
                recomputeSkip();
                continue;
            case ShaderOp::celse:
                condStack_[condDepth - 1] ^= 1;
                recomputeSkip();
                continue;
            case ShaderOp::cend:
                condStack_[condDepth - 1] = 0;
                recomputeSkip();
                --condDepth;
                if (condDepth == 0) {
                    if (condLane_ + 1 < lanes) {
                        ++condLane_;
                        left -= pc - condStart_ + 1;
                        if (left < 0) {
                            budgetExceeded_ = true;
                            return false;
                        }
                        pc = condStart_ - 1;
                    } else {
                        condLane_ = 0;
                        firstLane = 0;
                        endLane = lanes;
                        setMask();
                        mask = *reinterpret_cast<const I4*>(maskWords);
                    }
                }
                continue;
            case ShaderOp::sample:
                if (r.slot >= slotCount) return false;
                if (slots[r.slot].flags & ShaderSlot::kAtCurrentPixel)
                    slots[r.slot].flags |= ShaderSlot::kCursorPerGroup;
                if (!skip && !sample(r)) return false;
                continue;
            case ShaderOp::loadx:
            case ShaderOp::loady: {
                ShaderSlot& s = slots[r.slot];
                s.flags |= ShaderSlot::kReadsCoordinates;
                if (!skip) putF(r.a, *reinterpret_cast<const F4*>(r.opcode == ShaderOp::loadx ? s.x : s.y));
                continue;
            }
            default:
                break;
            }
            if (skip) continue;
            const uint32_t* B = reg(r.b);
            const uint32_t* C = reg(r.c);
            switch (r.opcode) {
            case ShaderOp::mov:
                put(r.a, i4(B));
                break;
            case ShaderOp::add:
                putF(r.a, f4(B) + f4(C));
                break;
            case ShaderOp::sub:
                putF(r.a, f4(C) - f4(B));
                break;
            case ShaderOp::mul:
                putF(r.a, f4(B) * f4(C));
                break;
            case ShaderOp::div:
                putF(r.a, f4(C) / f4(B));
                break;
            case ShaderOp::min: {
                const F4 c = f4(C), b = f4(B);
                put(r.a, (c < b) ? reinterpret_cast<const I4&>(c) : reinterpret_cast<const I4&>(b));
                break;
            }
            case ShaderOp::max: {
                const F4 c = f4(C), b = f4(B);
                put(r.a, (c > b) ? reinterpret_cast<const I4&>(c) : reinterpret_cast<const I4&>(b));
                break;
            }
            case ShaderOp::mod:
                putF(r.a, f4(C) - f4(B) * vfloor(f4(C) / f4(B)));
                break;
            case ShaderOp::pow:
                putF(r.a, mapFloat2(f4(C), f4(B), [](float c, float b) {
                         return float(qvmplus::NumberUtils::pow(double(c), double(b)));
                     }));
                break;
            case ShaderOp::step: {
                const I4 lt = f4(C) < f4(B);
                const F4 v = one;
                put(r.a, reinterpret_cast<const I4&>(v) & ~lt);
                break;
            }
            case ShaderOp::atan2:
                putF(r.a, mapFloat2(f4(C), f4(B), [](float c, float b) {
                         return float(std::atan2(double(c), double(b)));
                     }));
                break;
            case ShaderOp::abs:
                put(r.a, i4(B) & I4{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX});
                break;
            case ShaderOp::rcp:
                putF(r.a, one / f4(B));
                break;
            case ShaderOp::sin:
                putF(r.a, mapFloat(f4(B), [](float v) { return float(std::sin(double(v))); }));
                break;
            case ShaderOp::cos:
                putF(r.a, mapFloat(f4(B), [](float v) { return float(std::cos(double(v))); }));
                break;
            case ShaderOp::tan:
                putF(r.a, mapFloat(f4(B), [](float v) { return float(std::tan(double(v))); }));
                break;
            case ShaderOp::asin:
                putF(r.a, mapFloat(f4(B), [](float v) { return float(std::asin(double(v))); }));
                break;
            case ShaderOp::acos:
                putF(r.a, mapFloat(f4(B), [](float v) { return float(std::acos(double(v))); }));
                break;
            case ShaderOp::atan:
                putF(r.a, mapFloat(f4(B), [](float v) { return float(std::atan(double(v))); }));
                break;
            case ShaderOp::sign:
                putF(r.a, mapFloat(f4(B), [](float v) { return v < 0 ? -1.0f : v > 0 ? 1.0f : 0.0f; }));
                break;
            case ShaderOp::sqrt:
                putF(r.a, mapFloat(f4(B), [](float v) { return std::sqrt(v); }));
                break;
            case ShaderOp::rsqrt:
                putF(r.a, mapFloat(f4(B), [](float v) { return 1.0f / std::sqrt(v); }));
                break;
            case ShaderOp::exp:
                putF(r.a, mapFloat(f4(B), [](float v) { return float(std::exp(double(v))); }));
                break;
            case ShaderOp::exp2:
                putF(r.a, mapFloat(f4(B),
                                   [](float v) { return float(qvmplus::NumberUtils::pow(2.0, double(v))); }));
                break;
            case ShaderOp::log:
                putF(r.a, mapFloat(f4(B), [](float v) { return float(std::log(double(v))); }));
                break;
            case ShaderOp::log2:
                putF(r.a, mapFloat(f4(B), [](float v) { return float(std::log(double(v))) / 0.6931472f; }));
                break;
            case ShaderOp::floor:
                putF(r.a, vfloor(f4(B)));
                break;
            case ShaderOp::ceil:
                putF(r.a, vceil(f4(B)));
                break;
            case ShaderOp::fract:
                putF(r.a, f4(B) - vfloor(f4(B)));
                break;
            case ShaderOp::feq:
                put(r.a, (f4(C) == f4(B)) & oneI);
                break;
            case ShaderOp::fne:
                put(r.a, (f4(B) != f4(C)) & oneI);
                break;
            case ShaderOp::flt:
                put(r.a, (f4(C) < f4(B)) & oneI);
                break;
            case ShaderOp::fle:
                put(r.a, (f4(C) <= f4(B)) & oneI);
                break;
            case ShaderOp::ftoi:
                put(r.a, vround(f4(B)));
                break;
            case ShaderOp::iadd:
                put(r.a, I4(u4(C) + u4(B)));
                break;
            case ShaderOp::isub:
                put(r.a, I4(u4(C) - u4(B)));
                break;
            case ShaderOp::imul:
                put(r.a, I4(u4(C) * u4(B)));
                break;
            case ShaderOp::idiv: {
                // Division by zero gives 0, and INT_MIN / −1 INT_MIN.
                const I4 c = i4(C), b = i4(B);
                I4 q;
                for (int32_t k = 0; k < 4; ++k)
                    q[k] = b[k] == 0 ? 0 : (b[k] == -1 ? int32_t(0u - uint32_t(c[k])) : c[k] / b[k]);
                put(r.a, q);
                break;
            }
            case ShaderOp::inot:
                put(r.a, ~i4(B));
                break;
            case ShaderOp::ior:
                put(r.a, i4(C) | i4(B));
                break;
            case ShaderOp::iand:
                put(r.a, i4(C) & i4(B));
                break;
            case ShaderOp::ixor:
                put(r.a, i4(C) ^ i4(B));
                break;
            case ShaderOp::ieq:
                put(r.a, (i4(B) == i4(C)) & oneI);
                break;
            case ShaderOp::ine:
                put(r.a, (i4(B) != i4(C)) & oneI);
                break;
            case ShaderOp::ilt:
                put(r.a, (i4(C) < i4(B)) & oneI);
                break;
            case ShaderOp::ile:
                put(r.a, (i4(C) <= i4(B)) & oneI);
                break;
            case ShaderOp::itof: {
                const F4 v = __builtin_convertvector(i4(B), F4);
                putF(r.a, v);
                break;
            }
            case ShaderOp::zeroif: {
                const I4 zero = i4(B) == I4{0, 0, 0, 0};
                put(r.a, i4(reg(r.a)) & ~zero);
                break;
            }
            case ShaderOp::select: {
                const I4 taken = i4(B) == oneI;
                put(r.a, taken ? i4(C) : i4(reg(r.d)));
                break;
            }
            default:
                break;
            }
        }
    }
    return true;
}

void ShaderExecution::readAt(const ShaderImage& image, const uint8_t* p, float out[4]) {
    switch (image.channelType()) {
    case ShaderImage::kBytes16: {
        uint16_t v[4];
        std::memcpy(v, p, 8);
        out[0] = v[2] * kInv255, out[1] = v[1] * kInv255, out[2] = v[0] * kInv255, out[3] = v[3] * kInv255;
        return;
    }
    case ShaderImage::kFloat: {
        const int32_t channels = image.channels();
        for (int32_t j = 0; j < 4; ++j) out[j] = 0;
        std::memcpy(out, p, size_t(channels) * 4);
        return;
    }
    default:
        out[0] = p[2] * kInv255, out[1] = p[1] * kInv255, out[2] = p[0] * kInv255, out[3] = p[3] * kInv255;
        return;
    }
}

bool ShaderExecution::sample(const ShaderRecord& r) {
    const ShaderImage& image = images[r.slot];
    ShaderSlot& s = slots[r.slot];
    if (!image.pixels) return false;
    float values[4][4];
    bool have[4] = {};
    const bool isFloat = image.channelType() == ShaderImage::kFloat;
    const int32_t bpp = image.bytesPerPixel();
    if (s.flags & ShaderSlot::kAtCurrentPixel) {
        for (int32_t l = firstLane; l < endLane; ++l) {
            const uint8_t* p = s.cursor + int64_t(l) * s.pixelStep;
            if (s.rowStart && (p < s.rowStart || p + bpp > s.rowEnd)) {
                std::fill_n(values[l], 4, 0.0f);
            } else {
                readAt(image, p, values[l]);
            }
            have[l] = true;
        }
    } else if (!(r.mode & 1) && image.channelType() != ShaderImage::kBytes16 && !isFloat) {
        // Nearest 8-bit reads, four lanes at once.
        const F4 half = {0.5f, 0.5f, 0.5f, 0.5f}, scale = {256, 256, 256, 256};
        const I4 zero = {0, 0, 0, 0};
        const I4 lastColumn = I4{1, 1, 1, 1} * (image.width - 1),
                 lastRow = I4{1, 1, 1, 1} * (image.height - 1);
        I4 col = vround(scale * (f4(reg(r.b)) + s.originX + half));
        I4 row = vround(scale * (f4(reg(r.c)) + s.originY + half));
        col = (col > zero ? col : zero) >> 8;
        row = (row > zero ? row : zero) >> 8;
        col = col < lastColumn ? col : lastColumn;
        row = row < lastRow ? row : lastRow;
        const int64_t stride = image.stride();
        U4 px;
        for (int32_t l = 0; l < 4; ++l) {
            uint32_t v;
            std::memcpy(&v, image.pixels + row[l] * stride + int64_t(col[l]) * 4, 4);
            px[l] = v;
        }
        const F4 inv = {kInv255, kInv255, kInv255, kInv255};
        const U4 byte = {255, 255, 255, 255};
        static constexpr int32_t kShift[4] = {16, 8, 0, 24}; // red, green, blue, alpha
        alignas(16) int32_t maskWords[4];
        for (int32_t k = 0; k < 4; ++k) maskWords[k] = k >= firstLane && k < endLane ? -1 : 0;
        const I4 active = *reinterpret_cast<const I4*>(maskWords);
        for (int32_t j = 0; j < 4; ++j) {
            if (!(r.mask & (8 >> j))) continue;
            const F4 v = __builtin_convertvector((I4)((px >> kShift[j]) & byte), F4) * inv;
            I4& dst = *reinterpret_cast<I4*>(reg(r.a + uint32_t(j)));
            dst = ((I4)v & active) | (dst & ~active);
        }
        return true;
    } else {
        const uint32_t* X = reg(r.b);
        const uint32_t* Y = reg(r.c);
        const int32_t w = image.width, h = image.height;
        const int64_t stride = image.stride();
        auto pixel = [&](int32_t col, int32_t row) {
            return image.pixels + row * stride + int64_t(col) * bpp;
        };
        for (int32_t l = firstLane; l < endLane; ++l) {
            float fx, fy;
            std::memcpy(&fx, X + l, 4);
            std::memcpy(&fy, Y + l, 4);
            fx += s.originX;
            fy += s.originY;
            if (!(r.mode & 1)) {
                const int32_t col = std::min(w - 1, std::max(saturateRound(256 * (fx + 0.5f)), 0) >> 8);
                const int32_t row = std::min(h - 1, std::max(saturateRound(256 * (fy + 0.5f)), 0) >> 8);
                readAt(image, pixel(col, row), values[l]);
                have[l] = true;
                continue;
            }
            if (image.channelType() == ShaderImage::kBytes16) continue;
            const int32_t Xi = std::max(saturateRound(256 * fx), 0),
                          Yi = std::max(saturateRound(256 * fy), 0);
            const int32_t c0 = std::min(w - 1, Xi >> 8), r0 = std::min(h - 1, Yi >> 8);
            const int32_t c1 = c0 == w - 1 ? c0 : c0 + 1, r1 = r0 == h - 1 ? r0 : r0 + 1;
            const int32_t ix = Xi & 255, iy = Yi & 255;
            const uint8_t *p00 = pixel(c0, r0), *p01 = pixel(c1, r0), *p10 = pixel(c0, r1),
                          *p11 = pixel(c1, r1);
            if (isFloat) {
                float q00[4], q01[4], q10[4], q11[4];
                readAt(image, p00, q00);
                readAt(image, p01, q01);
                readAt(image, p10, q10);
                readAt(image, p11, q11);
                const float wx = float(ix) / 256.0f, wy = float(iy) / 256.0f;
                for (int32_t j = 0; j < 4; ++j) {
                    const float top = q00[j] + wx * (q01[j] - q00[j]);
                    const float bottom = q10[j] + wx * (q11[j] - q10[j]);
                    values[l][j] = top + wy * (bottom - top);
                }
            } else {
                // Blue, green, red, alpha bytes to red, green, blue, alpha.
                static constexpr int32_t kByteOf[4] = {2, 1, 0, 3};
                for (int32_t j = 0; j < 4; ++j) {
                    const int32_t o = kByteOf[j];
                    const int32_t top = lerp8(p00[o], p01[o], ix), bottom = lerp8(p10[o], p11[o], ix);
                    values[l][j] = float(lerp8(top, bottom, iy)) * kInv255;
                }
            }
            have[l] = true;
        }
    }
    // Float images give their stored channels to the selected components in
    // order; the others give red, green, blue and alpha to their own.
    for (int32_t l = firstLane; l < endLane; ++l) {
        if (!have[l]) continue;
        int32_t next = 0;
        for (int32_t j = 0; j < 4; ++j) {
            if (!(r.mask & (8 >> j))) continue;
            float v;
            if (isFloat) {
                if (next >= image.channels()) break;
                v = values[l][next++];
            } else {
                v = values[l][j];
            }
            std::memcpy(reg(r.a + uint32_t(j)) + l, &v, 4);
        }
    }
    return true;
}

void ShaderExecution::store(const ShaderRecord& r) {
    const ShaderImage& image = images[0];
    ShaderSlot& s = slots[0];
    const uint32_t type = image.channelType();
    if (type > ShaderImage::kFloat) return;
    const int32_t bpp = image.bytesPerPixel();
    if (type == ShaderImage::kFloat) {
        for (int32_t l = 0; l < lanes; ++l) {
            uint8_t* p = s.cursor;
            s.cursor += bpp;
            if (p < s.rowStart || p + bpp > s.rowEnd) continue;
            for (int32_t j = 0; j < image.channels(); ++j)
                if (r.mask & (8 >> j)) std::memcpy(p + 4 * j, reg(r.a + uint32_t(j)) + l, 4);
        }
        return;
    }
    const F4 one = {1, 1, 1, 1}, scale = {255, 255, 255, 255};
    F4 a = one;
    if (r.mask & 1) {
        a = vclamp(f4(reg(r.a + 3)), one);
    } else {
        // Without alpha the pixels are opaque, and so is the register.
        uint32_t* alpha = reg(r.a + 3);
        for (int32_t l = 0; l < lanes; ++l) alpha[l] = 0x3F800000u;
    }
    I4 q[4]; // red, green, blue, alpha
    for (int32_t j = 0; j < 3; ++j)
        q[j] = (r.mask & (8 >> j)) ? vround(vclamp(f4(reg(r.a + uint32_t(j))), a) * scale) : I4{0, 0, 0, 0};
    q[3] = vround(a * scale);
    for (int32_t l = 0; l < lanes; ++l) {
        uint8_t* p = s.cursor;
        s.cursor += bpp;
        if (p < s.rowStart || p + bpp > s.rowEnd) continue;
        if (type == ShaderImage::kBytes16) {
            const uint16_t v[4] = {uint16_t(q[2][l]), uint16_t(q[1][l]), uint16_t(q[0][l]),
                                   uint16_t(q[3][l])};
            std::memcpy(p, v, 8);
        } else {
            const uint32_t v = uint32_t(q[2][l]) | uint32_t(q[1][l]) << 8 | uint32_t(q[0][l]) << 16 |
                               uint32_t(q[3][l]) << 24;
            std::memcpy(p, &v, 4);
        }
    }
}

namespace {

void destroyOne(ShaderExecution* state) {
    void* block = state->allocation();
    state->~ShaderExecution();
    freeAligned(block);
}

} // namespace

ShaderExecution* createShaderExecution(const ShaderProgram* program, const ShaderImage* images,
                                       bool withBands) {
    const int32_t count = withBands ? ShaderExecution::kBandStates : 1;
    ShaderExecution* states[ShaderExecution::kBandStates] = {};
    // Each state's block holds its registers first, then the state.
    const int64_t registers = std::max<int64_t>(headerRegisters(program), 0);
    const size_t room = size_t(registers) * 16;
    for (int32_t i = 0; i < count; ++i) {
        auto* block = static_cast<uint8_t*>(allocAligned(16, room + sizeof(ShaderExecution)));
        if (!block) {
            for (int32_t j = 0; j < i; ++j) destroyOne(states[j]);
            return nullptr;
        }
        states[i] = new (block + room)
            ShaderExecution(program, images, reinterpret_cast<uint32_t*>(block), uint32_t(registers));
        states[i]->allocation_ = block;
    }
    ShaderExecution* first = states[0];
    for (int32_t i = 0; i < count; ++i) first->bands[i] = states[i];
    return first;
}

void destroyShaderExecution(ShaderExecution* execution) {
    if (!execution) return;
    for (int32_t i = ShaderExecution::kBandStates - 1; i > 0; --i) {
        ShaderExecution* band = execution->bands[i];
        if (band && band != execution) destroyOne(band);
    }
    destroyOne(execution);
}

void* allocAligned(size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1))) return nullptr;
    if (size > std::numeric_limits<size_t>::max() - alignment - sizeof(void*)) return nullptr;
    auto* block =
        static_cast<uint8_t*>(HXgc::systemMalloc(size + alignment + sizeof(void*), HXgc::kSystemCanFail));
    if (!block) return nullptr;
    const uintptr_t at = (uintptr_t(block) + sizeof(void*) + alignment - 1) & ~uintptr_t(alignment - 1);
    void* const owner = block;
    std::memcpy(reinterpret_cast<void*>(at - sizeof(void*)), &owner, sizeof(void*));
    return reinterpret_cast<void*>(at);
}

void freeAligned(void* pointer) {
    if (!pointer) return;
    void* block;
    std::memcpy(&block, static_cast<uint8_t*>(pointer) - sizeof(void*), sizeof(void*));
    HXgc::systemFree(block);
}

} // namespace player
