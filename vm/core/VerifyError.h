// The error a block read raises: an error number of the VM's error table, its
// class (VerifyError, ReferenceError for an ambiguous name, or the plain Error
// of a table that cannot grow) and up to three
// text arguments, with the composed message. The reader raises through a
// ReaderToplevel, so the VM's own raising by number can take over without
// changing the reader.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "vm/errors/ErrorIds.h"

namespace qvmplus {

class VerifyError : public std::runtime_error {
public:
    enum ErrorClass { kVerifyError, kReferenceError, kTypeError, kError };

    VerifyError(ErrorClass errorClass, int id, std::vector<std::string> args);

    ErrorClass errorClass() const { return errorClass_; }
    int id() const { return id_; }
    const std::vector<std::string>& args() const { return args_; }

    // The message of an error id with %1..%3 replaced by the arguments.
    static std::string compose(int id, const std::vector<std::string>& args);
    // The message text of an error id as it stands in the error table.
    static const char* messageText(int id);

private:
    ErrorClass errorClass_;
    int id_;
    std::vector<std::string> args_;
};

// Where the reader's errors go: raise throws the error of that class (the
// default a VerifyError exception).
class ReaderToplevel {
public:
    virtual ~ReaderToplevel() = default;
    virtual void raise(VerifyError::ErrorClass errorClass, int id, const std::vector<std::string>& args) {
        throw VerifyError(errorClass, id, args);
    }
    // Never returns, whatever raise does.
    [[noreturn]] void raiseError(VerifyError::ErrorClass errorClass, int id, std::vector<std::string> args) {
        raise(errorClass, id, args);
        throw VerifyError(errorClass, id, std::move(args));
    }
};

} // namespace qvmplus
