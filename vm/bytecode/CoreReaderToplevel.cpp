#include "vm/bytecode/CoreReaderToplevel.h"

#include "vm/core/QvmCoreState.h"
#include "vm/core/String.h"

namespace qvmplus {

void CoreReaderToplevel::raise(VerifyError::ErrorClass errorClass, int id,
                               const std::vector<std::string>& args) {
    String* s[3] = {nullptr, nullptr, nullptr};
    for (size_t i = 0; i < args.size() && i < 3; i++)
        s[i] = String::fromUTF8(core_, args[i].data(), int32_t(args[i].size()), String::kAuto, false, false);
    core_->raiseErrorOfClass(errorClass == VerifyError::kReferenceError ? ErrorClass::kReferenceError
                             : errorClass == VerifyError::kTypeError    ? ErrorClass::kTypeError
                             : errorClass == VerifyError::kError        ? ErrorClass::kError
                                                                        : ErrorClass::kVerifyError,
                             id, s[0], s[1], s[2]);
}

} // namespace qvmplus
