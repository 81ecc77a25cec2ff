// A legacy player for tests: its names come from the player's own name
// table; the root content version, the current security context and the
// objects the running code may not script are set by the test, and the
// security contexts made current for calls are recorded. Legacy calls run
// native function objects (arguments from the stack, one result back), and
// a stack of action contexts stands for running code. Its display view is
// a fixture tree of nodes, each its own timeline with a legacy object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/DisplayScriptObject.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyInputMethodHost.h"
#include "player/legacy/LegacyNameTable.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/LegacyTextFocus.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"

namespace player {

// Display nodes of a fixture: each node is also its own timeline.
struct FixtureNode {
    std::string name;
    int32_t kind = 6;
    int32_t version = 10;
    int32_t level = -1;
    int32_t depth = 0;
    bool lockRoot = false;
    FixtureNode* parent = nullptr;
    std::vector<FixtureNode*> children;
    DisplayScriptObject* object = nullptr;
    int32_t properties[LegacyPlayer::kDisplayPropertyCount] = {};
    int32_t frame = 0;
    int32_t frames = 1;
    int32_t loaded = 1;
    std::map<std::string, int32_t> labels;
    std::string dropTarget;
    std::string linkage;
    std::string url;
    bool protectedUrl = false;
    const SecurityContext* owner = nullptr;
    int32_t focusRect = 2;
    bool legacyContent = true;
    bool removed = false;

    ScriptThread* timeline() { return reinterpret_cast<ScriptThread*>(this); }
    SObject* node() { return reinterpret_cast<SObject*>(this); }
    static FixtureNode* of(ScriptThread* t) { return reinterpret_cast<FixtureNode*>(t); }
    static FixtureNode* of(SObject* n) { return reinterpret_cast<FixtureNode*>(n); }
};

class FixtureTree : public LegacyDisplayView {
public:
    explicit FixtureTree(LegacyPlayer* player) : player_(player) {
        stage_ = add(nullptr, "", 98);
        root_ = add(stage_, "", 98);
        root_->level = 0;
    }
    ~FixtureTree() override {
        for (auto& node : nodes_)
            if (node->object) ScriptAtom::release(ScriptAtom::fromObjectPointer(node->object));
    }

    FixtureNode* stage() { return stage_; }
    FixtureNode* root() { return root_; }
    FixtureNode* add(FixtureNode* parent, const std::string& name, int32_t kind = 6) {
        nodes_.push_back(std::make_unique<FixtureNode>());
        FixtureNode* node = nodes_.back().get();
        node->name = name;
        node->kind = kind;
        node->parent = parent;
        if (parent) parent->children.push_back(node);
        node->object = DisplayScriptObject::create(node->timeline(), player_);
        node->object->setSecurityContext(player_->currentSecurityContext());
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(node->object));
        return node;
    }
    std::vector<int32_t> propertiesSet;
    std::map<EditText*, int32_t> scrolls;
    std::vector<EditText*> updated;

    SObject* nodeOf(ScriptThread* t) override { return t ? FixtureNode::of(t)->node() : nullptr; }
    SObject* parentNode(SObject* n) override {
        FixtureNode* parent = FixtureNode::of(n)->parent;
        return parent ? parent->node() : nullptr;
    }
    ScriptThread* timelineOf(SObject* n) override { return FixtureNode::of(n)->timeline(); }
    ScriptObject* objectOf(ScriptThread* t) override { return FixtureNode::of(t)->object; }
    ScriptObject* nodeObject(SObject* n) override { return FixtureNode::of(n)->object; }
    ScriptThread* rootTimeline() override { return root_->timeline(); }
    SObject* childNamed(SObject* n, StringRep16* name, bool caseSensitive) override {
        std::string text;
        for (int i = 0; i < name->length(); ++i) text.push_back(char(name->chars()[i]));
        for (FixtureNode* child : FixtureNode::of(n)->children)
            if (!child->removed && same(child->name, text, caseSensitive)) return child->node();
        return nullptr;
    }
    int32_t characterKind(SObject* n) override { return FixtureNode::of(n)->kind; }
    int32_t contentVersion(ScriptThread* t) override { return FixtureNode::of(t)->version; }
    bool lockRoot(ScriptThread* t) override { return FixtureNode::of(t)->lockRoot; }
    int32_t levelOf(ScriptThread* t) override { return FixtureNode::of(t)->level; }
    int32_t nodeDepth(SObject* n) override { return FixtureNode::of(n)->depth; }
    SObject* rootNode(ScriptThread*) override { return stage_->node(); }
    ScriptThread* loadedLevel(int32_t level) override {
        for (FixtureNode* child : stage_->children)
            if (child->level == level) return child->timeline();
        return nullptr;
    }
    bool getDisplayProperty(ScriptThread* t, int32_t index, ScriptAtom* out) override {
        *out = ScriptAtom::fromInt(FixtureNode::of(t)->properties[index], player_->collector());
        return true;
    }
    void setDisplayProperty(ScriptThread* t, int32_t index, ScriptAtom value) override {
        FixtureNode::of(t)->properties[index] = player_->atomToInt32(value);
        propertiesSet.push_back(index);
    }
    SObject* firstChild(SObject* n) override {
        for (FixtureNode* child : FixtureNode::of(n)->children)
            if (!child->removed) return child->node();
        return nullptr;
    }
    SObject* nextSibling(SObject* n) override {
        FixtureNode* node = FixtureNode::of(n);
        if (!node->parent) return nullptr;
        auto& siblings = node->parent->children;
        bool after = false;
        for (FixtureNode* s : siblings) {
            if (after && !s->removed) return s->node();
            after |= s == node;
        }
        return nullptr;
    }
    StringRep16* instanceName(SObject* n) override {
        const std::string& name = FixtureNode::of(n)->name;
        return name.empty() ? nullptr : player_->nameToAtom(name.c_str()).asString();
    }
    void setInstanceName(SObject* n, StringRep16* name) override {
        std::string text;
        for (int i = 0; i < name->length(); ++i) text.push_back(char(name->chars()[i]));
        FixtureNode::of(n)->name = text;
    }
    bool isContentRoot(ScriptThread* t) override { return FixtureNode::of(t)->kind == 98; }
    int32_t currentFrame(ScriptThread* t) override { return FixtureNode::of(t)->frame; }
    int32_t totalFrames(ScriptThread* t) override { return FixtureNode::of(t)->frames; }
    int32_t framesLoaded(ScriptThread* t) override { return FixtureNode::of(t)->loaded; }
    int32_t frameOfLabel(ScriptThread* t, const std::string& label) override {
        auto& labels = FixtureNode::of(t)->labels;
        auto it = labels.find(label);
        return it == labels.end() ? -1 : it->second;
    }
    std::string dropTargetPath(SObject* n) override { return FixtureNode::of(n)->dropTarget; }
    std::string linkageName(ScriptThread* t) override { return FixtureNode::of(t)->linkage; }
    std::string contentUrl(ScriptThread* t, bool& isProtected, const SecurityContext*& owner) override {
        isProtected = FixtureNode::of(t)->protectedUrl;
        owner = FixtureNode::of(t)->owner;
        return FixtureNode::of(t)->url;
    }
    void duplicateTimeline(ScriptThread* t, StringRep16*, int32_t depth, ScriptObject*) override {
        duplicated.push_back({FixtureNode::of(t), depth});
    }
    void removeTimeline(ScriptThread* t, int32_t, ScriptObject*) override {
        FixtureNode::of(t)->removed = true;
    }
    void unloadLevel(int32_t level) override { unloaded.push_back(level); }
    void dropCachedPaths(ScriptThread* t) override { pathsDropped.push_back(FixtureNode::of(t)); }
    void refreshTextFieldBinding(SObject* n) override { fieldsRefreshed.push_back(FixtureNode::of(n)); }
    void updateViewSize(int32_t mode) override { viewUpdates.push_back(mode); }
    bool rootFloatMatrices() override { return floatMatrices; }

    // One display list: the tree itself.
    DisplayList* list() { return reinterpret_cast<DisplayList*>(this); }
    DisplayList* displayListOf(SObject* n) override { return FixtureNode::of(n)->removed ? nullptr : list(); }
    SObject* focusedNode(DisplayList*) override { return focus ? focus->node() : nullptr; }
    void setFocusedNode(DisplayList*, SObject* n) override { focus = n ? FixtureNode::of(n) : nullptr; }
    void setPreviousFocus(DisplayList*, SObject* n) override {
        previousFocus = n ? FixtureNode::of(n) : nullptr;
    }
    void setFocusRect(DisplayList*, SObject* n) override { focusRectNode = n ? FixtureNode::of(n) : nullptr; }
    bool focusRectFlag(DisplayList*) override { return listFocusRect; }
    int32_t focusRectState(SObject* n) override { return FixtureNode::of(n)->focusRect; }
    void setFocusRectState(SObject* n, int32_t state) override {
        FixtureNode::of(n)->focusRect = state < 0 ? 2 : state;
    }
    uintptr_t weakNode(SObject* n) override { return reinterpret_cast<uintptr_t>(n); }
    SObject* resolveWeakNode(uintptr_t reference) override {
        auto* node = reinterpret_cast<FixtureNode*>(reference);
        return node->removed ? nullptr : node->node();
    }
    bool isLegacyContent(SObject* n) override { return FixtureNode::of(n)->legacyContent; }
    void broadcastSelectionFocus(DisplayList* l, ScriptAtom oldFocus, ScriptAtom newFocus) override {
        events.push_back("Selection.onSetFocus(" + nameOf(oldFocus) + "," + nameOf(newFocus) + ")" +
                         (l ? "" : " without list"));
    }
    void dispatchFocusEvent(SObject* n, const char* type, SObject* related, int32_t) override {
        events.push_back(FixtureNode::of(n)->name + "." + type + "(" +
                         (related ? FixtureNode::of(related)->name : "null") + ")");
    }
    // The fixture name of the node an object or handle atom stands for.
    std::string nameOf(ScriptAtom atom) {
        ScriptObject* object = atom.asObject();
        if (!object && atom.asHandle()) object = atom.asHandle()->resolve(player_, true);
        if (!object || !object->displayTimeline()) return atom.isNull() ? "null" : "?";
        return FixtureNode::of(object->displayTimeline())->name;
    }

    std::vector<std::pair<FixtureNode*, int32_t>> duplicated;
    std::vector<int32_t> unloaded;
    std::vector<FixtureNode*> pathsDropped;
    std::vector<FixtureNode*> fieldsRefreshed;
    std::vector<int32_t> viewUpdates;
    std::vector<std::string> events;
    FixtureNode* focus = nullptr;
    FixtureNode* previousFocus = nullptr;
    FixtureNode* focusRectNode = nullptr;
    bool listFocusRect = false;
    bool floatMatrices = false;

    // The slash form: "/" and the names below level 0's root, "_levelN"
    // and the names below another level's.
    bool targetPathOf(ScriptThread* t, char separator, bool fromLockedRoot, std::string& path) override {
        if (separator != '/') return targetPath(t, path);
        lastFromLockedRoot = fromLockedRoot;
        path.clear();
        FixtureNode* n = FixtureNode::of(t);
        for (; n && n->kind != 98; n = n->parent) path = "/" + n->name + path;
        const int32_t level = n ? n->level : 0;
        if (level != 0) path = "_level" + std::to_string(level) + path;
        if (path.empty()) path = "/";
        return true;
    }
    bool lastFromLockedRoot = false;

    bool targetPath(ScriptThread* t, std::string& path) override {
        path.clear();
        for (FixtureNode* n = FixtureNode::of(t); n && n != root_; n = n->parent)
            path = n->name + (path.empty() ? "" : "." + path);
        path = "_level0" + (path.empty() ? "" : "." + path);
        return true;
    }
    int32_t textFieldScroll(EditText* field) override { return scrolls[field]; }
    int32_t textFieldMaxScroll(EditText* field) override { return scrolls[field] + 10; }
    void setTextFieldScroll(EditText* field, int32_t scroll) override { scrolls[field] = scroll; }
    void updateBoundValue(EditText* field) override { updated.push_back(field); }

private:
    static bool same(const std::string& a, const std::string& b, bool caseSensitive) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (!caseSensitive && x >= 'A' && x <= 'Z') x = char(x + 32);
            if (!caseSensitive && y >= 'A' && y <= 'Z') y = char(y + 32);
            if (x != y) return false;
        }
        return true;
    }

    LegacyPlayer* player_;
    std::vector<std::unique_ptr<FixtureNode>> nodes_;
    FixtureNode* stage_;
    FixtureNode* root_;
};

class LegacyTestPlayer : public LegacyPlayer {
public:
    explicit LegacyTestPlayer(HXgc::GC* gc) : LegacyPlayer(gc) { internCommonNames(); }
    ~LegacyTestPlayer() override { tree_.reset(); }

    int32_t rootContentVersion() const override { return version; }
    const SecurityContext* currentSecurityContext() const override { return context; }
    int32_t contentVersionOf(const SecurityContext*) const override { return contextVersion; }
    const SecurityContext* exchangeSecurityContext(const SecurityContext* next) override {
        contextsEntered.push_back(next);
        const SecurityContext* previous = context;
        context = next;
        return previous;
    }
    // Refuses denied. Under the context rule an object of a context is
    // scriptable exactly while its context is the current one.
    bool canScriptAccess(const ScriptObject* object) const override {
        ++accessChecks;
        if (contextRule && object && object->securityContext())
            return context && object->securityContext() == context;
        return object != denied;
    }
    // The context rule, with its objects of the current context answered
    // without asking canScriptAccess.
    void useContextRule() {
        contextRule = true;
        setSameContextAccess(&context);
    }
    size_t internedNames() { return nameTable().used(); }
    bool targetPathOf(const ScriptObject* object, std::string& path) const override {
        return tree_ && object->displayTimeline() && tree_->targetPath(object->displayTimeline(), path);
    }

    // ---- Running code

    struct Context {
        bool executing = true;
        int32_t version = 10;
        uint8_t compatibility = 0;
        ScopeChainLink* links = nullptr;
    };
    bool hasActionContext() const override { return !contexts.empty(); }
    bool actionContextExecuting() const override { return contexts.back().executing; }
    int32_t actionContextVersion() const override { return contexts.back().version; }
    uint8_t actionContextCompatibilityMode() const override { return contexts.back().compatibility; }
    ScopeChainLink* actionContextScopeLinks() const override { return contexts.back().links; }

    // Native function objects run through callNative (a construction on a
    // new object with the function's "prototype", which it answers);
    // anything else gives undefined.
    int32_t callLegacyFunction(ScriptObject* thisObject, ScriptThread* caller, ScriptAtom name,
                               int32_t argumentCount, bool construct, ScriptObject* function, int32_t,
                               int32_t) override {
        ++calls;
        QuillonStack& stack = operandStack();
        if (!function) {
            StringRep16* text = name.unboxed().tag() == ScriptAtom::kNameTag ? name.asString() : nullptr;
            if (!text || text->isEmpty())
                function = thisObject;
            else if (ScriptVariable* slot = thisObject ? thisObject->findVariable(name) : nullptr)
                function = atomToObject(slot->value.unboxed());
        }
        std::vector<ScriptAtom> arguments;
        for (int32_t i = 0; i < argumentCount; ++i) arguments.push_back(stack.pop());
        LegacyNativeCall call;
        call.caller = caller;
        call.argumentCount = argumentCount;
        call.arguments = arguments.data();
        call.construct = construct;
        RCScriptAtom self;
        if (construct && function) {
            ScriptObject* made = createScriptObject(4);
            self = ScriptAtom::fromObjectPointer(made);
            if (ScriptVariable* prototype = function->findVariable(prototypeAtom()))
                made->setProtoVariable(prototype->value.unboxed());
            call.thisAtom = self.get();
        } else {
            call.thisAtom = thisObject ? ScriptAtom::fromObjectPointer(thisObject) : ScriptAtom::undefined();
        }
        if (function && function->isFunction()) callNative(function, call);
        stack.push(construct && function ? call.thisAtom : call.result);
        return 0;
    }
    int32_t callContextMode() const override { return modes.empty() ? 0 : modes.back(); }
    // The mode bytes of the running call contexts (a test pushes them).
    std::vector<int32_t> modes;
    NativeBlock::NativeFunction argumentsHook() override { return hook; }

    LegacyDisplayView* displayView() override { return viewOverride ? viewOverride : tree_.get(); }
    // A test's own view in place of the fixture tree.
    LegacyDisplayView* viewOverride = nullptr;
    bool contextMayAccess(const SecurityContext* a, const SecurityContext* b) const override {
        return a == b || crossAccess;
    }
    bool levelsHidden(const SecurityContext*) const override { return hideLevels; }
    LegacyInputMethodHost* inputMethodHost() override { return imeHost; }
    LegacyTextFocus& textFocus() override { return fields ? *fields : LegacyPlayer::textFocus(); }

    bool crossAccess = false;
    bool hideLevels = false;
    LegacyInputMethodHost* imeHost = nullptr;
    LegacyTextFocus* fields = nullptr;
    // The fixture tree, made on first use.
    FixtureTree& tree() {
        if (!tree_) tree_ = std::make_unique<FixtureTree>(this);
        return *tree_;
    }

    int32_t version = 10;
    int32_t contextVersion = 10;
    const SecurityContext* context = nullptr;
    const ScriptObject* denied = nullptr;
    bool contextRule = false;
    mutable int32_t accessChecks = 0;
    std::vector<const SecurityContext*> contextsEntered;
    std::vector<Context> contexts;
    NativeBlock::NativeFunction hook = nullptr;
    int32_t calls = 0;

private:
    std::unique_ptr<FixtureTree> tree_;
};

} // namespace player
