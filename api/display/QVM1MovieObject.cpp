#include "api/display/QVM1MovieObject.h"

#include "player/display/SObject.h"

namespace qvmplus {

QVM1MovieObject::QVM1MovieObject(VTable* ivtable, ScriptObject* delegate) : DisplayObject(ivtable, delegate) {
    if (auto* c = dynamic_cast<player::PlayerQvmCore*>(core())) {
        c->linkLegacyMovie(this);
        linkedCore_ = c;
    }
}

QVM1MovieObject::~QVM1MovieObject() {
    if (linkedCore_) linkedCore_->unlinkLegacyMovie(this);
    linkedCore_ = nullptr;
}

void QVM1MovieObject::detachFromNode() {
    // The core has taken the wrapper off its list already.
    linkedCore_ = nullptr;
    if (player::SObject* n = node()) {
        if (n->getScriptObject() == this) n->setScriptObject(nullptr);
        bindNode(nullptr);
    }
}

void QVM1MovieObject::coreGone() {
    linkedCore_ = nullptr;
}

ScriptObject* QVM1MovieClass::createFor(ClassClosure* cls) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    if (!core || !core->nodeForConstruction()) cls->raiseCannotInstantiate();
    return makeDisplayObject<QVM1MovieObject>(cls);
}

QVM1MovieObject* QVM1MovieClass::createForNode(player::SObject* node) {
    auto* c = dynamic_cast<player::PlayerQvmCore*>(core());
    if (!c) return nullptr;
    // The display object's construction takes the node from the core; it
    // is cleared again whichever way the construction ends.
    struct PendingNode {
        player::PlayerQvmCore* core;
        PendingNode(player::PlayerQvmCore* c, player::SObject* n) : core(c) {
            core->setNodeForConstruction(n);
        }
        ~PendingNode() { core->setNodeForConstruction(nullptr); }
    } pending(c, node);
    Atom argv[1] = {atom()};
    const Atom made = construct(0, argv);
    return dynamic_cast<QVM1MovieObject*>(QvmCore::atomToScriptObject(made));
}

} // namespace qvmplus
