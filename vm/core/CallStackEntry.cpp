#include "vm/core/CallStackEntry.h"

#include "vm/core/CallStackEntry-inline.h"
#include "vm/core/QvmCoreState.h"

namespace qvmplus {

void CallStackEntry::clearFrameWords() {
    callerWord_ = 0;
    fileName_ = nullptr;
    values_ = nullptr;
    types_ = nullptr;
    line_ = 0;
}

void CallStackEntry::enterMethod(QvmCoreState* core, void* methodEnv, MethodInfo* method, void* values,
                                 void* types, uintptr_t callerWord) {
    enterCall(core, methodEnv, method);
    callerWord_ = callerWord;
    values_ = values;
    types_ = types;
}

void CallStackEntry::enterPseudo(QvmCoreState* core, String* name) {
    identity_[0] = identity_[1] = 0;
    methodEnv_ = nullptr;
    method_ = nullptr;
    pseudoName_ = name;
    if (name) {
        core->takeDueSamples();
        link(core);
    } else {
        core_ = nullptr;
        next_ = nullptr;
        depth_ = 0;
    }
    clearFrameWords();
}

void CallStackEntry::initForNative(QvmCoreState* core, uintptr_t identity1, uintptr_t identity2,
                                   int32_t line) {
    identity_[0] = identity1;
    identity_[1] = identity2;
    methodEnv_ = nullptr;
    method_ = nullptr;
    pseudoName_ = nullptr;
    core->takeDueSamples();
    link(core);
    clearFrameWords();
    line_ = line;
}

bool CallStackEntry::exitIfLinked() {
    return exitCall();
}

} // namespace qvmplus
