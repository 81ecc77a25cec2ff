// What the translation tests share: a program pair validated, analysed and
// translated through the builder, and the texts a build would compile.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/3d/shader/ShaderValidator.h"
#include "player/3d/shader/VgslShaderBuilder.h"
#include "player/3d/shader/tests/VgslAssembler.h"

namespace player::vgsl::test {

// The source buildProgram gives stage index of a written or translated
// builder.
inline std::string stageSource(const GLSLShaderBuilder& builder, int32_t index) {
    const auto& part = builder.part(index);
    return std::string(part.declarations.text(), part.declarations.length()) + "void main() {\n" +
           std::string(part.statements.text(), part.statements.length()) + "}";
}

// The statements alone.
inline std::string stageStatements(const GLSLShaderBuilder& builder, int32_t index) {
    const auto& part = builder.part(index);
    return std::string(part.statements.text(), part.statements.length());
}
inline std::string stageDeclarations(const GLSLShaderBuilder& builder, int32_t index) {
    const auto& part = builder.part(index);
    return std::string(part.declarations.text(), part.declarations.length());
}

// Validates (silently) and analyses bytes; false when refused.
inline bool analyse(const std::vector<uint8_t>& bytes, ShaderUsageInfo& info, uint32_t profile = 1) {
    ShaderErrorReporter silent;
    if (!validateShaderBytecode(bytes.data(), uint32_t(bytes.size()), false, profile, silent, nullptr,
                                nullptr))
        return false;
    analyseShaderUsage(bytes.data(), uint32_t(bytes.size()), info);
    return true;
}

// Translates one program into stage index; 1 on success.
inline int32_t translate(VgslShaderBuilder& builder, int32_t index, const std::vector<uint8_t>& bytes,
                         const char* vendor = nullptr, const char* renderer = nullptr, int32_t flag = 0) {
    ShaderUsageInfo info;
    EXPECT_TRUE(analyse(bytes, info));
    return builder.translateProgramForDevice(index, bytes.data(), uint32_t(bytes.size()), &info, vendor,
                                             renderer, flag);
}

} // namespace player::vgsl::test
