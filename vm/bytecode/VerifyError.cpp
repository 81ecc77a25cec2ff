#include "vm/bytecode/VerifyError.h"

namespace qvmplus {

namespace {
struct Row {
    int id;
    const char* text;
};
// The rows of the error table that reading a block can raise.
constexpr Row kMessages[] = {
    {1008, "%1 is ambiguous; Found more than one matching binding."},
    {1014, "Class %1 could not be found."},
    {1022, "Type void may only be used as a function return type."},
    {1027, "Method_info %1 exceeds method_count=%2."},
    {1032, "Cpool index %1 is out of range %2."},
    {1033, "Cpool entry %1 is wrong type."},
    {1042, "Not an QBC file.  major_version=%1 minor_version=%2."},
    {1045, "Unsupported traits kind=%1."},
    {1046, "MethodInfo-%1 referenced before definition."},
    {1059, "ClassInfo-%1 is referenced before definition."},
    {1060, "ClassInfo %1 exceeds class_count=%2."},
    {1067, "Native method %1 has illegal method body."},
    {1071, "Function %1 has already been bound to %2."},
    {1079, "Native methods are not allowed in loaded code."},
    {1080, "Illegal value for namespace."},
    {1102, "Illegal default value for type %1."},
    {1103, "Class %1 cannot extend final base class."},
    {1107, "The QBC data is corrupt, attempt to read out of bounds."},
    {1110, "%1 cannot extend %2."},
    {1111, "%1 cannot implement %2."},
    {1121, "Method %1 has a duplicate method body."},
    {1122, "Interface method %1 has illegal method body."},
};
}  // namespace

const char* VerifyError::messageText(int id) {
    for (const Row& r : kMessages)
        if (r.id == id) return r.text;
    return "";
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
    : std::runtime_error((errorClass == kReferenceError ? "ReferenceError: Error #" : "VerifyError: Error #") +
                         std::to_string(id) + ": " + compose(id, args)),
      errorClass_(errorClass), id_(id), args_(std::move(args)) {}

}  // namespace qvmplus
