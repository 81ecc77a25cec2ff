// The checks a shader program passes before it is translated: every byte of
// the header and of each whole token against the opcode table and the
// register limits of its level, the summary of which registers and lanes
// it uses, and the linkage of a vertex program to a fragment program. The
// first fault is reported through a ShaderErrorReporter. Internal mode
// checks the token rewriter's output: it admits the rewriter's registers
// and has no token limit.
#pragma once

#include <cstdint>

#include "player/3d/shader/ShaderErrorReporter.h"
#include "player/3d/shader/VgslFormat.h"

namespace qvmplus {
class Toplevel;
}

namespace player::vgsl {

// The errors these checks raise (their texts are the player's).
enum ShaderError : uint32_t {
    kErrorNativeCompile = 3614,
    kErrorTooShort = 3615,
    kErrorMagic = 3616,
    kErrorVersion = 3617,
    kErrorProgramMarker = 3618,
    kErrorShaderType = 3619,
    kErrorOpcodeRange = 3620,
    kErrorNotImplemented = 3621,
    kErrorFragmentOnly = 3622,
    kErrorBothConstants = 3625,
    kErrorBothIndirect = 3626,
    kErrorDestinationNotZero = 3627,
    kErrorDestinationXyz = 3628,
    kErrorTooManyTokens = 3629,
    kErrorFragmentType = 3630,
    kErrorVertexType = 3631,
    kErrorVaryingNotWritten = 3632,
    kErrorVaryingPartial = 3633,
    kErrorFragmentOutput = 3634,
    kErrorVertexOutput = 3635,
    kErrorUnusedNotZero = 3636,
    kErrorSamplerInVertex = 3637,
    kErrorSamplerOperand = 3638,
    kErrorIndirectInFragment = 3639,
    kErrorIndirectNotConstant = 3640,
    kErrorIndirectNotAllowed = 3641,
    kErrorIndirectSourceType = 3642,
    kErrorIndirectFields = 3643,
    kErrorVaryingInVertex = 3644,
    kErrorAttributeInFragment = 3645,
    kErrorReadOutput = 3646,
    kErrorTemporaryUnwritten = 3647,
    kErrorComponentUnwritten = 3648,
    kErrorWriteSampler = 3649,
    kErrorWriteVarying = 3650,
    kErrorWriteAttribute = 3651,
    kErrorWriteConstant = 3652,
    kErrorMaskZero = 3653,
    kErrorReservedBits = 3654,
    kErrorUnknownType = 3655,
    kErrorSamplerIndex = 3656,
    kErrorVaryingIndex = 3657,
    kErrorAttributeIndex = 3658,
    kErrorConstantIndex = 3659,
    kErrorOutputIndex = 3660,
    kErrorTemporaryIndex = 3661,
    kErrorCubeWrap = 3662,
    kErrorSamplerDimension = 3664,
    kErrorSamplerFilter = 3665,
    kErrorSamplerMipmap = 3666,
    kErrorSamplerWrap = 3667,
    kErrorSamplerSpecial = 3668,
    kErrorSource2Swizzled = 3689,
    kErrorNotSampler = 3693,
    kErrorSamplerMismatch = 3696,
    kErrorOutputMask = 3701,
    kErrorScalarSwizzle = 3703,
    kErrorOutputTwice = 3744,
    kErrorVersionMismatch = 3757,
};

// 1 accepted, 0 refused. programName ("vertex" or "fragment") is stored in
// the reporter first; a null toplevel leaves the operand names unset.
int validateShaderBytecode(const uint8_t* bytes, uint32_t length, bool internalMode, uint32_t profileLevel,
                           ShaderErrorReporter& reporter, qvmplus::Toplevel* toplevel,
                           const char* programName);

// One source operand of kind (the opcode table's source kind byte).
// temporaryMasks holds the lanes written so far of each temporary.
int validateShaderOperand(const Source& operand, uint8_t kind, uint8_t shaderType, bool internalMode,
                          const uint8_t* temporaryMasks, const ShaderLimits& limits,
                          ShaderErrorReporter& reporter);

int checkRegisterIndex(uint8_t type, uint32_t number, uint8_t shaderType, const ShaderLimits& limits,
                       ShaderErrorReporter& reporter);

// Fills info from a program the validator accepted.
void analyseShaderUsage(const uint8_t* bytes, uint32_t length, ShaderUsageInfo& info);

// The vertex program must write every lane of every varying the fragment
// program reads, both write every lane of their output, both one version.
int checkShaderLinkage(const ShaderUsageInfo& fragment, const ShaderUsageInfo& vertex,
                       ShaderErrorReporter& reporter, qvmplus::Toplevel* toplevel);

} // namespace player::vgsl
