// The error sink of one shader validation: it records the first or latest
// fault of a program as a numbered script error of class Error, with the
// arguments its kind takes, and raises it in the domain of its toplevel.
// Without a toplevel it is silent (nothing is recorded or raised); a
// deferred reporter records and raises only when its owner calls raise().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvmplus {
class Toplevel;
}

namespace player::vgsl {

class ShaderErrorReporter {
public:
    // How the arguments of a recorded error are formed.
    enum Kind : uint32_t {
        kNone = 0,
        kProgram = 1,       // %1 program, %2 token
        kProgramNumber = 2, // %1 program, %2 number, %3 token
        kProgramText = 3,   // %1 program, %2 text, %3 token
        kBare = 4,          // no arguments
        kTokenText = 5,     // %1 the token-text field
        kOperand = 6,       // %1 program, %2 operand, %3 token, %4 number
        kLimit = 7,         // %1 vertex or fragment, %2 supported, %3 detected
    };
    struct Record {
        uint32_t kind = kNone;
        uint32_t id = 0;
        uint32_t number = 0;
        std::string text;
        uint32_t second = 0;
        uint32_t third = 0;
    };

    ShaderErrorReporter() = default;
    ShaderErrorReporter(qvmplus::Toplevel* toplevel, bool deferred) { init(toplevel, deferred); }

    // Clears the names and the record and stores both arguments.
    void init(qvmplus::Toplevel* toplevel, bool deferred);

    void setProgramName(const char* name) { programName_ = name ? name : ""; }
    void setOperandName(const char* name) { operandName_ = name ? name : ""; }
    // The token text becomes the decimal text of n (nothing without a
    // toplevel).
    void setToken(uint32_t n);
    void setTokenText(const std::string& text) {
        if (toplevel_) tokenText_ = text;
    }

    // Records an error of kind; raises at once unless deferred.
    void report(Kind kind, uint32_t id, uint32_t number = 0, const char* text = nullptr);
    // Kind 5 with %1 = text.
    void reportWithText(uint32_t id, const char* text);
    // Kind 7: the native limits of the driver path.
    void reportLimit(uint32_t id, uint32_t supported, uint32_t detected, bool isVertex);

    // Raises the recorded error; returns only when nothing is recorded.
    void raise();

    bool silent() const { return toplevel_ == nullptr; }
    bool deferred() const { return deferred_; }
    bool hasError() const { return record_.kind != kNone; }
    const Record& record() const { return record_; }
    // The %1.. texts of the recorded error, by its kind.
    std::vector<std::string> arguments() const;

private:
    qvmplus::Toplevel* toplevel_ = nullptr;
    std::string programName_;
    std::string operandName_;
    std::string tokenText_;
    bool deferred_ = false;
    Record record_;
    bool vertex_ = false;
};

} // namespace player::vgsl
