#include "player/3d/shader/ShaderErrorReporter.h"

#include "player/core/PlayerQvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player::vgsl {

void ShaderErrorReporter::init(qvmplus::Toplevel* toplevel, bool deferred) {
    toplevel_ = toplevel;
    deferred_ = deferred;
    programName_.clear();
    operandName_.clear();
    tokenText_.clear();
    record_ = Record();
    vertex_ = false;
}

void ShaderErrorReporter::setToken(uint32_t n) {
    if (toplevel_)
        tokenText_ = std::to_string(n);
    else
        tokenText_.clear();
}

void ShaderErrorReporter::report(Kind kind, uint32_t id, uint32_t number, const char* text) {
    if (!toplevel_) return;
    record_ = Record();
    record_.kind = kind;
    record_.id = id;
    record_.number = number;
    if (text) record_.text = text;
    if (!deferred_) raise();
}

void ShaderErrorReporter::reportWithText(uint32_t id, const char* text) {
    if (!toplevel_) return;
    tokenText_ = text ? text : "";
    report(kTokenText, id);
}

void ShaderErrorReporter::reportLimit(uint32_t id, uint32_t supported, uint32_t detected, bool isVertex) {
    if (!toplevel_) return;
    vertex_ = isVertex;
    record_ = Record();
    record_.kind = kLimit;
    record_.id = id;
    record_.second = supported;
    record_.third = detected;
    if (!deferred_) raise();
}

std::vector<std::string> ShaderErrorReporter::arguments() const {
    const Record& r = record_;
    switch (r.kind) {
    case kProgram:
        return {programName_, tokenText_};
    case kProgramNumber:
        return {programName_, std::to_string(r.number), tokenText_};
    case kProgramText:
        return {programName_, r.text, tokenText_};
    case kTokenText:
        return {tokenText_};
    case kOperand:
        return {programName_, operandName_, tokenText_, std::to_string(r.number)};
    case kLimit:
        return {vertex_ ? "vertex" : "fragment", std::to_string(r.second), std::to_string(r.third)};
    default:
        return {};
    }
}

void ShaderErrorReporter::raise() {
    if (!toplevel_ || !hasError()) return;
    auto* core = static_cast<PlayerQvmCore*>(toplevel_->core());
    const std::vector<std::string> texts = arguments();
    qvmplus::String* args[4] = {};
    for (size_t i = 0; i < texts.size() && i < 4; i++)
        args[i] = core->stringFromUTF8(texts[i].data(), int32_t(texts[i].size()));
    core->raiseErrorWithArgs(toplevel_->builtinClasses()->classAt(qvmplus::Toplevel::kClassError),
                             int32_t(record_.id), args, int32_t(texts.size()));
}

} // namespace player::vgsl
