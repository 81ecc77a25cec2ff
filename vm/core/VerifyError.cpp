#include "vm/core/VerifyError.h"

#include "vm/core/ErrorMessages.h"

namespace qvmplus {

const char* VerifyError::messageText(int id) {
    const char* text = ErrorMessages::find(id);
    return text ? text : "";
}

std::string VerifyError::compose(int id, const std::vector<std::string>& args) {
    std::string out;
    for (const char* p = messageText(id); *p; p++) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '3') {
            size_t n = size_t(p[1] - '1');
            if (n < args.size()) out += args[n];
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

VerifyError::VerifyError(ErrorClass errorClass, int id, std::vector<std::string> args)
    : std::runtime_error((errorClass == kReferenceError ? "ReferenceError: Error #"
                          : errorClass == kTypeError    ? "TypeError: Error #"
                                                        : "VerifyError: Error #") +
                         std::to_string(id) + ": " + compose(id, args)),
      errorClass_(errorClass), id_(id), args_(std::move(args)) {}

} // namespace qvmplus
