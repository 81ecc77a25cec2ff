// The context the code of one block runs in, made by the embedder and held
// by the block's environment: its domain environment, its compatibility
// record, then whatever the embedder adds.
#pragma once

namespace qvmplus {

class CompatibilityFlags;
class DomainEnv;

class CodeContext {
public:
    CodeContext(DomainEnv* domainEnv, CompatibilityFlags* flags)
        : domainEnv(domainEnv), compatibilityFlags(flags) {}
    virtual ~CodeContext() = default;

    DomainEnv* domainEnv;
    CompatibilityFlags* compatibilityFlags;
};

} // namespace qvmplus
