// Raises the reader's errors through a VM core: the error of that class and
// number with the arguments as strings, thrown to the core's innermost
// exception frame.
#pragma once

#include "vm/core/VerifyError.h"

namespace qvmplus {

class QvmCoreState;

class CoreReaderToplevel : public ReaderToplevel {
public:
    explicit CoreReaderToplevel(QvmCoreState* core) : core_(core) {}
    void raise(VerifyError::ErrorClass errorClass, int id, const std::vector<std::string>& args) override;

private:
    QvmCoreState* core_;
};

} // namespace qvmplus
