// Measures a shader program against the native limits of the weakest
// devices the 3D API promises: the program is translated into the token
// stream of the shader model 2 / 3 format, never executed, only counted,
// and the counts are compared with the limits of the context's profile.
#pragma once

#include <cstdint>
#include <memory>

#include "player/3d/shader/D3d9TokenStats.h"
#include "player/3d/shader/ShaderErrorReporter.h"
#include "player/3d/shader/VgslFormat.h"
#include "player/foundation/ShaderResources.h"
#include "player/render/gl/compositing/ProgramBuilder.h"

namespace player {

class D3d9TokenShaderBuilder : public ProgramBuilder {
public:
    // Native opcodes and register files the translation writes.
    enum NativeOpcode : uint32_t {
        kNop = 0,
        kMov = 1,
        kAdd = 2,
        kMad = 4,
        kMul = 5,
        kRcp = 6,
        kRsq = 7,
        kDp3 = 8,
        kDp4 = 9,
        kMin = 10,
        kMax = 11,
        kSlt = 12,
        kSge = 13,
        kExp = 14,
        kLog = 15,
        kFrc = 19,
        kM4x4 = 20,
        kM4x3 = 21,
        kM3x3 = 23,
        kDcl = 31,
        kPow = 32,
        kCrs = 33,
        kAbs = 35,
        kNrm = 36,
        kSincos = 37,
        kIfc = 41,
        kElse = 42,
        kEndif = 43,
        kMova = 46,
        kTexkill = 65,
        kTexld = 66,
        kDef = 81,
        kCmp = 88,
        kDsx = 91,
        kDsy = 92,
        kSetp = 94,
        kTexldl = 95,
    };
    enum NativeFile : uint32_t {
        kTemp = 0,
        kInput = 1,
        kConst = 2,
        kAddress = 3,
        kTexture = 3,
        kRastOut = 4,
        kOutput = 6,
        kColorOut = 8,
        kSamplerFile = 10,
        kPredicate = 19,
    };

    // constrained: the context's profile is the constrained baseline.
    D3d9TokenShaderBuilder(bool constrained, bool compactAttributes);

    void begin() override {}
    void begin(uint32_t value) { value_ = value; }
    // Translates a validated program (index 0 vertex, 1 fragment) whose
    // analysis is usage, then counts it; 0 when the program has no
    // translation (the caller then builds it unmeasured).
    int32_t translateProgram(int32_t index, const uint8_t* bytes, uint32_t length,
                             const ShaderUsageInfo* usage) override;
    void addUniformBinding(int32_t, uint32_t, const char*) override {}
    void bindAttribute(uint32_t, const char*) override {}
    void bindSampler(uint32_t, const char*) override {}
    std::unique_ptr<GPUProgram> buildProgram() override { return nullptr; }
    void reset() override {}
    int32_t translateProgramForDevice(int32_t index, const uint8_t* bytes, uint32_t length,
                                      const ShaderUsageInfo* usage, const char*, const char*,
                                      int32_t) override {
        return translateProgram(index, bytes, length, usage);
    }

    const TokenArray& tokens() const { return *tokens_; }
    // The counts and limits of the last translation.
    const D3d9TokenStats& stats() const { return stats_; }
    bool vertex() const { return vertex_; }

private:
    struct Bases {
        uint32_t constant = 0;
        uint32_t temporary = 0;
    };
    bool translate(const uint8_t* bytes, uint32_t length, const ShaderUsageInfo& info);
    bool instruction(const vgsl::Token& t);
    void emit(uint32_t opcode, std::initializer_list<uint32_t> operands, uint32_t controls = 0);
    uint32_t registerFile(uint8_t type, uint32_t number, uint32_t* index, bool* ok) const;
    uint32_t destination(const vgsl::Destination& d, uint32_t modifier = 0, bool* ok = nullptr) const;
    uint32_t source(const vgsl::Source& s, uint32_t modifier = 0, bool* ok = nullptr) const;
    static uint32_t nativeRegister(uint32_t file, uint32_t number);
    uint32_t temp(uint32_t k, uint8_t mask) const;
    uint32_t tempSource(uint32_t k, uint8_t swizzle) const;
    uint32_t internalConstant(uint32_t k, uint8_t swizzle) const;

    bool constrained_;
    bool compactAttributes_;
    uint32_t value_ = 0;
    uint32_t shaderModel_;
    bool vertex_ = false;
    uint32_t attributeMap_[8] = {};
    Bases bases_;
    std::unique_ptr<TokenArray> tokens_;
    D3d9TokenStats stats_ = {};
    bool indirectInToken_ = false;
};

} // namespace player
