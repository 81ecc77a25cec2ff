// The native half of vantel.display:QVM1Movie: the display object that
// stands for a content file of the legacy script machine loaded into
// current content. This runtime has no legacy interpreter, so the wrapper
// only shows the content and its scripting bridge says it is unavailable.
// Every wrapper is linked into its core's list of legacy movies, which
// lets go of a wrapper's node once the collector finds the wrapper dead.
#pragma once

#include "api/display/DisplayObject.h"
#include "player/core/PlayerQvmCore.h"

namespace player {
class SObject;
}

namespace qvmplus {

class ByteArrayObject;
class FunctionObject;

class QVM1MovieObject : public DisplayObject, public player::LegacyMovieLink {
public:
    QVM1MovieObject(VTable* ivtable, ScriptObject* delegate);
    ~QVM1MovieObject() override;

    // ---- LegacyMovieLink
    const void* wrapper() const override { return this; }
    void detachFromNode() override;
    void coreGone() override;

    // ---- Natives
    bool get__interopAvailable() { return false; }
    void _callQL2(String* functionName, ByteArrayObject* arguments) {
        (void)functionName;
        (void)arguments;
    }
    void _setCallQL3(ScriptObject* callback) { (void)callback; }

private:
    // The core this wrapper is linked into; null once unlinked.
    player::PlayerQvmCore* linkedCore_ = nullptr;
};

class QVM1MovieClass : public ClassClosure {
public:
    explicit QVM1MovieClass(VTable* cvtable) : ClassClosure(cvtable, createFor) {}
    // Direct construction without a node left for it: 2012.
    static ScriptObject* createFor(ClassClosure* cls);
    // The wrapper of the root node of a loaded legacy content file, made in
    // the content's code context: node and object are bound both ways.
    QVM1MovieObject* createForNode(player::SObject* node);
};

} // namespace qvmplus
