// A function object of legacy bytecode: what a function definition in a
// content file's actions leaves behind. It keeps its own copy of the code
// the definition spans (the header with the parameters, then the body), the
// timeline it was defined on (through the weak handle of that timeline's
// object, so a timeline that goes leaves the function without one), the
// scope chain captured at definition (counted), the constant names in force
// there, and the form of the definition. Calls bind a frame from it; the
// body itself is queued, as this player runs no legacy bytecode.
#pragma once

#include <cstdint>
#include <memory>

#include "player/legacy/ScriptObject.h"
#include "player/legacy/SharedBufferRef.h"

namespace player {

class ConstantNameTable;

class ScriptFunction : public ScriptObject {
public:
    // Flags of the second form's header.
    enum HeaderFlags : uint16_t {
        kPreloadThis = 0x1,
        kSuppressThis = 0x2,
        kPreloadArguments = 0x4,
        kSuppressArguments = 0x8,
        kPreloadSuper = 0x10,
        kSuppressSuper = 0x20,
        kPreloadRoot = 0x40,
        kPreloadParent = 0x80,
        kPreloadGlobal = 0x100,
    };
    // Longest code a definition can span: a 16-bit header area and a
    // 16-bit body.
    static constexpr int32_t kMaxCodeLength = 2 * 0xFFFF + 16;

    // A function of timeline (null: none) over length bytes of code, copied;
    // scope is the chain captured where it was defined (counted, may be
    // null). The function gets a "prototype" object whose "constructor" is
    // the function (both hidden and permanent). Null when length is outside
    // 0..kMaxCodeLength or code is null with a length.
    static ScriptFunction* create(LegacyPlayer* player, ScriptThread* timeline, const uint8_t* code,
                                  int32_t length, bool secondForm, ScopeChainLink* scope);
    ~ScriptFunction() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // A function whatever its native block holds.
    bool isFunction() const override { return true; }

    // The timeline it was defined on while that lives, else null.
    ScriptThread* definingTimeline() const;
    const uint8_t* code() const { return code_.data(); }
    int32_t codeLength() const { return code_.length(); }
    bool secondForm() const { return secondForm_ != 0; }
    ScopeChainLink* scope() const { return scope_; }
    const std::shared_ptr<ConstantNameTable>& constants() const { return constants_; }
    bool wantsActivation() const { return wantsActivation_ != 0; }

private:
    ScriptFunction(LegacyPlayer* player, bool secondForm);

    SharedBufferRef code_;
    ScriptObjectHandle* timeline_ = nullptr;
    ScopeChainLink* scope_ = nullptr;
    std::shared_ptr<ConstantNameTable> constants_;
    uint8_t secondForm_;
    uint8_t wantsActivation_ = 1;
};

} // namespace player
