// What the verifier needs of a method's signature and body header, read from
// the block: parameter and return types, optional count, the flags that add
// registers, and the frame layout numbers of the body.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvmplus {

class MethodInfo;
class ReaderToplevel;
class Traits;

class VerifierSignature {
public:
    // Reads the signature of m and resolves its types (raising through
    // toplevel for a type that cannot be found).
    VerifierSignature(MethodInfo* m, ReaderToplevel* toplevel);

    int paramCount() const { return paramCount_; }
    int optionalCount() const { return optionalCount_; }
    int requiredCount() const { return paramCount_ - optionalCount_; }
    // Type of parameter i; 0 is the receiver.
    Traits* paramType(int i) const { return paramTypes_[size_t(i)]; }
    Traits* returnType() const { return returnType_; }
    // Accepts more arguments than it declares: rest, arguments or ignore-rest.
    bool acceptsExtraArguments() const { return extras_; }
    // The method's name, "?" without one.
    const std::string& name() const { return name_; }
    // "name()", or "?()" without a name.
    std::string displayName() const { return name_ + "()"; }

private:
    int paramCount_ = 0;
    int optionalCount_ = 0;
    std::vector<Traits*> paramTypes_;
    Traits* returnType_ = nullptr;
    bool extras_ = false;
    std::string name_;
};

} // namespace qvmplus
