// The player's text fields: the engine of every edit-text node.
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/InputPaths.h"
#include "player/core/PlayerCompatibilityFlags.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/SamplerMarkerScope.h"
#include "player/core/TypedEvents.h"
#include "player/core/URLRequest.h"
#include "player/core/View.h"
#include "player/core/ViewClient.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/ActionList.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyTextFocus.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditImageHooks.h"
#include "vm/core/QvmCore.h"

namespace player {

namespace {
// The action kinds of the legacy scroll and change notifications of a text
// field.
constexpr int32_t kLegacyScrollAction = 20;
constexpr int32_t kLegacyChangeAction = 19;
// The width and height of a node as display properties.
constexpr int32_t kImageWidthProperty = 8;
constexpr int32_t kImageHeightProperty = 9;

// The timeline a field's variable is named from: its parent's.
ScriptThread* fieldTimeline(const SObject* node) {
    return node && node->parent ? dynamic_cast<ScriptThread*>(node->parent->timeline) : nullptr;
}

// Paths are UTF-8 in the field and UTF-16 in the edit-text table.
std::u16string widePath(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

// What the edit-text table holds for a field: its node.
EditText* tableEntry(SObject* node) {
    return reinterpret_cast<EditText*>(node);
}

// The view of the display list that holds node, or null.
View* viewFor(const SObject* node) {
    DisplayList* list = node ? node->displayList() : nullptr;
    return list ? PlayerViews::viewOf(list) : nullptr;
}
} // namespace

RichEdit* PlayerDisplayHost::createRichEdit(SObject* node) {
    if (!node || !node->character || node->character->kind != kEditTextChar) return nullptr;
    return new richtext::RichEdit(&player_.textFields_, node);
}

void PlayerTextFields::fieldScrolled(SObject* node, bool legacy) {
    if (!node) return;
    if (!legacy) {
        // Not a display-list event: it goes whoever listens on the path.
        qvmplus::EventDispatcherObject* target = inputDispatcherOf(node);
        PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
        if (!core) return;
        SamplerMarkerScope frame(core, "[textScrollEvent]");
        qvmplus::dispatchSimpleEvent(target, core->internStaticLatin1("scroll"), false, false);
        return;
    }
    // The legacy notification: an action of its kind queued for the node's
    // movie while the node is on a display list.
    DisplayList* list = node->displayList();
    ScriptPlayer* movie = node->character ? node->character->owner : nullptr;
    if (list && list->actionList && movie)
        list->actionList->queueAction(&player_.displayHost_, nullptr, 0,
                                      node->parent ? node->parent->timeline : nullptr, kLegacyScrollAction,
                                      movie->securityContext(), node);
}

bool PlayerTextFields::fieldHasScriptObject(SObject* node) const {
    return node && inputDispatcherOf(node);
}

bool PlayerTextFields::fieldMaskPassword(SObject* node, char16_t* units, int32_t count) {
    // The view client of the field's view masks, or "*" stands in; a field
    // off every display list is measured as the player's view would show it.
    View* view = viewFor(node);
    if (!view) {
        CoreListIterator lists;
        lists.init(&player_.displayLists_, true);
        while (DisplayList* list = lists.next())
            if ((view = PlayerViews::viewOf(list))) break;
    }
    ViewClient* client = view ? view->client() : nullptr;
    if (!client || !client->masksPasswordText()) return false;
    client->maskPasswordCharacters(units, count);
    return true;
}

bool PlayerTextFields::fieldHearsScroll(SObject* node) {
    qvmplus::EventDispatcherObject* target = inputDispatcherOf(node);
    PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
    return !core || target->willTrigger(core->internStaticLatin1("scroll"));
}

bool PlayerTextFields::fieldTextInput(SObject* node, const std::string& text) {
    qvmplus::EventDispatcherObject* target = inputDispatcherOf(node);
    PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
    if (!core) return false;
    qvmplus::TextEventArgs args;
    args.type = core->internStaticLatin1("textInput");
    args.bubbles = true;
    args.cancelable = true;
    args.text = core->stringFromUTF8(text.data(), int32_t(text.size()));
    // The answer is whether a listener prevented the default action.
    return qvmplus::dispatchTypedEvent(target, args);
}

void PlayerTextFields::fieldChanged(SObject* node) {
    qvmplus::EventDispatcherObject* target = inputDispatcherOf(node);
    PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
    if (!core) return;
    SamplerMarkerScope frame(core, "[textChangeEvent]");
    qvmplus::dispatchSimpleEvent(target, core->internStaticLatin1("change"), true, false);
}

void PlayerTextFields::fieldChangedLegacy(SObject* node) {
    DisplayList* list = node ? node->displayList() : nullptr;
    ScriptPlayer* movie = node && node->character ? node->character->owner : nullptr;
    if (list && list->actionList && movie)
        list->actionList->queueAction(&player_.displayHost_, nullptr, 0,
                                      node->parent ? node->parent->timeline : nullptr, kLegacyChangeAction,
                                      movie->securityContext(), node);
}

bool PlayerTextFields::fieldsLegacyCode(ScriptPlayer* movie) const {
    return movie && !movie->usesQL3();
}

bool PlayerTextFields::fieldsAllowLargeSizes(int32_t version) const {
    const qvmplus::CompatibilityFlags* flags =
        player_.vmCore_ ? player_.vmCore_->currentCompatibilityFlags() : nullptr;
    return flags ? flags->isSet(PlayerCompatibilityFlags::kLargeFontSizes)
                 : version >= contentversion::kLargeFontSizes;
}

bool PlayerTextFields::fieldIsFocused(SObject* node) const {
    DisplayList* list = node ? node->displayList() : nullptr;
    return list && list->textFocus == node && PlayerViews::viewOf(list);
}

void PlayerTextFields::fieldEditableChanged(SObject* node, bool editable) {
    DisplayList* list = node ? node->displayList() : nullptr;
    View* view = list && list->textFocus == node ? PlayerViews::viewOf(list) : nullptr;
    ViewClient* client = view ? view->client() : nullptr;
    if (!client || !client->hasTextInputController()) return;
    if (client->textInputEditable() != editable) client->setTextInputEditable(editable);
}

void PlayerTextFields::fieldSelectionChanged(SObject* node, int32_t flag) {
    if (View* view = viewFor(node)) view->onEditTextSelectionChanged(flag != 0);
}

void PlayerTextFields::fieldFocusChanged(SObject* node, bool focused) {
    if (View* view = viewFor(node)) view->onFocusEditText(focused);
}

bool PlayerTextFields::fieldNeedsGlobalBounds(SObject* node) {
    View* view = viewFor(node);
    return view && node && view->editTextNeedsNewGlobalBounds(node->richEdit()) != 0;
}

bool PlayerTextFields::fieldGlobalBounds(SObject* node, SRECT& out) {
    if (!node || !node->displayList()) return false;
    out = node->subtreeBounds(player_.coordinates().nodeToStageMatrix(node->parent), false, false, false,
                              false);
    return !out.isEmpty();
}

void PlayerTextFields::fieldGlobalBoundsChanged(SObject* node, const SRECT& bounds) {
    if (View* view = viewFor(node)) view->onEditTextGlobalBoundsChanged(node->richEdit(), bounds);
}

bool PlayerTextFields::fieldHasViewClient(SObject* node) const {
    View* view = viewFor(node);
    return view && view->client();
}

bool PlayerTextFields::fieldPointerSelectsByDrag(SObject* node) const {
    View* view = viewFor(node);
    return !view || !view->client() || view->client()->pointerSelectsByDrag();
}

bool PlayerTextFields::fieldHandlesRelease(SObject* node) const {
    View* view = viewFor(node);
    return !view || !view->client() || view->client()->handlesReleaseInField();
}

void PlayerTextFields::fieldLink(SObject* node, const std::string& text) {
    qvmplus::EventDispatcherObject* target = inputDispatcherOf(node);
    PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
    if (!core) return;
    qvmplus::TextEventArgs args;
    args.type = core->internStaticLatin1("link");
    args.bubbles = true;
    args.cancelable = false;
    args.text = core->stringFromUTF8(text.data(), int32_t(text.size()));
    qvmplus::dispatchTypedEvent(target, args);
}

void PlayerTextFields::fieldNavigate(SObject* node, const std::string& url, const std::string& target) {
    // A link is followed as any navigation of the field's movie is: the
    // queue classifies it against that movie's context, and the platform's
    // opener takes only the schemes it knows.
    ScriptPlayer* movie = node && node->character ? node->character->owner : nullptr;
    if (!movie || url.empty()) return;
    auto* request = new URLRequest(&player_, url);
    request->target = target;
    request->securityContext = movie->securityContext();
    request->flags |= URLRequest::kTextFieldLink;
    if (player_.urlRequests().queueUrlRequest(request) == 0) return;
}

void PlayerTextFields::fieldInteractionModeChanged(SObject* node) {
    qvmplus::EventDispatcherObject* target = inputDispatcherOf(node);
    PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
    if (!core) return;
    qvmplus::dispatchSimpleEvent(target, core->internStaticLatin1("textInteractionModeChange"), true, false);
}

SObject* PlayerTextFields::fieldImageFromClass(SObject* node, const std::string& className,
                                               const std::string& id, int32_t width, int32_t height) {
    // The field's script object makes the image (its class is looked up in
    // the field's own application domain).
    auto* hooks = dynamic_cast<richtext::RichEditImageHooks*>(inputDispatcherOf(node));
    return hooks ? hooks->makeImageFromClass(className, id, width, height) : nullptr;
}

SObject* PlayerTextFields::fieldImageMask(SObject* node, int32_t width, int32_t height) {
    auto* hooks = dynamic_cast<richtext::RichEditImageHooks*>(inputDispatcherOf(node));
    return hooks ? hooks->makePlaceholderImage(width, height) : nullptr;
}

SObject* PlayerTextFields::fieldImageFromURL(SObject* node, const std::string& url, const std::string& id,
                                             bool checkPolicyFile) {
    auto* hooks = dynamic_cast<richtext::RichEditImageHooks*>(inputDispatcherOf(node));
    return hooks ? hooks->makeImageFromURL(url, id, checkPolicyFile) : nullptr;
}

bool PlayerTextFields::fieldImageSize(SObject* image, double& width, double& height) {
    if (!image) return false;
    width = player_.legacy().displayProperty(image, kImageWidthProperty);
    height = player_.legacy().displayProperty(image, kImageHeightProperty);
    return true;
}

void PlayerTextFields::fieldSetImageProperty(SObject* image, int32_t index, double value) {
    if (image) player_.legacy().setDisplayProperty(image, index, value);
}

void PlayerTextFields::fieldRemoveImage(SObject* image) {
    if (!image || !image->parent) return;
    // A script field takes its own child out; a legacy one has no object.
    if (auto* hooks = dynamic_cast<richtext::RichEditImageHooks*>(inputDispatcherOf(image->parent)))
        hooks->removeImageChild(image);
    else
        DisplayList::removeChild(image, true);
}

namespace {

// The policy check of a legacy image loaded with checkPolicyFile: the load
// is queued once the file's policy allows it; refused, or with the player
// gone first, the request goes with the check.
class LegacyImageCheck : public SecurityCheckRequest {
public:
    LegacyImageCheck(CorePlayer* player, SecurityContext* context, const std::string& url,
                     URLRequest* request)
        : SecurityCheckRequest(securityOf(player), context, completed, context->urlText(), url,
                               context->effectiveUrlText(), url, context->usesCurrentDomain() ? 1 : 2, true,
                               false),
          request_(request) {}
    ~LegacyImageCheck() override { delete request_; }
    static void completed(SecurityCheckRequest* check, int result) {
        auto* self = static_cast<LegacyImageCheck*>(check);
        auto* player = PlayerSecurity::playerOf(self->player());
        if (result != 1 || !player) return;
        URLRequest* request = self->request_;
        self->request_ = nullptr;
        player->urlRequests().queueUrlRequest(request);
    }

private:
    URLRequest* request_;
};

} // namespace

SObject* PlayerTextFields::fieldLegacyImage(SObject* node, const std::string& source, const std::string& id,
                                            bool isFile, bool checkPolicyFile) {
    ScriptPlayer* movie = node && node->character ? node->character->owner : nullptr;
    ScriptThread* root = movie ? movie->rootTimeline() : nullptr;
    SObject* rootNode = root ? root->node() : nullptr;
    if (!rootNode || !node->displayList() || source.empty()) return nullptr;
    // The first depth none of the field's children takes.
    int32_t depth = 1;
    for (SObject* child = node->firstChild; child;) {
        if (child->depth == depth) {
            ++depth;
            child = node->firstChild;
            continue;
        }
        child = child->nextSibling;
    }
    SObject* image = placeLegacyClip(player_, node, isFile ? std::string() : source, depth,
                                     id.empty() ? ScriptAtom::fromWord(kUndefinedAtom)
                                                : player_.legacy().nameToAtom(id.c_str()));
    if (!image || !isFile) return image;
    // The file is loaded into the clip as a legacy load into a clip is (the
    // clip that shows it takes the empty one's place and name), by the
    // clip's path from its file's root: a file that a script loader holds
    // has no path from the stage.
    std::string path;
    for (SObject* n = image; n && n != rootNode; n = n->parent) {
        const ScriptAtom name = ScriptAtom::fromWord(n->name);
        if (!name.isStringLike() || !n->parent) return image;
        path = player_.legacy().atomToText(name) + (path.empty() ? "" : "/") + path;
    }
    // The names come from the text (an id such as "_parent" or "a/b" reads
    // as a path of its own): a path that names another clip than the image's
    // loads nothing.
    ScriptThread* named =
        player_.legacy().resolveTargetPath(rootNode, path.c_str(), movie->securityContext());
    if (!named || named->node() != image) return image;
    auto* request = new URLRequest(&player_, source);
    request->target = path;
    request->flags = URLRequest::kTargetAsText | URLRequest::kTargetIsClip;
    request->securityContext = movie->securityContext();
    request->setTargetBase(movie);
    if (checkPolicyFile && request->securityContext)
        player_.urlChecks().checkUrlSecurity(new LegacyImageCheck(
            &player_, request->securityContext,
            player_.urlChecks().resolveUrl(source, request->securityContext).url(), request));
    else
        player_.urlRequests().queueUrlRequest(request);
    return image;
}

void PlayerTextFields::forEachFocusedField(const std::function<void(richtext::RichEdit&)>& step) {
    CoreListIterator lists;
    lists.init(&player_.displayLists(), true);
    while (DisplayList* list = lists.next())
        if (SObject* node = list->textFocus)
            if (auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit())) step(*field);
}

void PlayerTextFields::autoScrollTextFields() {
    forEachFocusedField([](richtext::RichEdit& field) { field.autoScrollDrag(); });
}

void PlayerTextFields::updateFocusedInputRects() {
    forEachFocusedField([](richtext::RichEdit& field) { field.updateInputRect(); });
}

namespace {

// The fields behind nodes as the legacy focus sees them.
class FieldFocus final : public LegacyTextFocus {
public:
    bool hasField(SObject* node) override { return node && node->kind == kEditTextChar && node->richEdit(); }
    void setFocused(SObject* node, bool on) override {
        DisplayList* list = node ? node->displayList() : nullptr;
        if (!list) return;
        if (on)
            list->setTextFocus(node, 1);
        else if (list->textFocus == node)
            list->setTextFocus(nullptr, 1);
    }
    bool isStyleLocked(SObject* node) override {
        return node->richEdit() && node->richEdit()->isStyleLocked();
    }
    // A password field takes no input-method text.
    bool refusesInputMethod(SObject* node) override {
        auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit());
        return field && field->isPasswordField();
    }
};

} // namespace

LegacyTextFocus& PlayerLegacy::textFocus() {
    static FieldFocus fields;
    return fields;
}

SObject* PlayerDisplayHost::focusedTextField() const {
    return player_.stage_ ? player_.stage_->textFocus : nullptr;
}

void PlayerTextFields::applyMouseToTextFields(DisplayList* list, SPOINT point, bool buttonDown) {
    SObject* root = list ? list->rootNode() : nullptr;
    if (!root) return;
    std::vector<SObject*> fields;
    auto collect = [&](auto&& self, SObject* node) -> void {
        if (!(node->flags & kNodeVisible)) return;
        if (node->kind == kEditTextChar)
            if (auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit());
                field && field->styleSheet())
                fields.push_back(node);
        for (SObject* child = node->firstChild; child; child = child->nextSibling) self(self, child);
    };
    collect(collect, root);
    // A hover style lays its field out again and changes no tree.
    for (SObject* node : fields) {
        SPOINT local{point.x * 20, point.y * 20};
        player_.coordinates().globalToLocalPoint(node, local, 1);
        if (auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit()))
            field->updateLinkHover(local, buttonDown);
    }
}

} // namespace player

namespace player {

bool PlayerTextFields::resolveFieldVariable(SObject* node, const std::string& reference, std::string& path) {
    return !reference.empty() && variablePathOf(fieldTimeline(node), reference, path);
}

bool PlayerTextFields::variablePathOf(ScriptThread* timeline, const std::string& name, std::string& path) {
    std::string target;
    if (!timeline || !player_.legacy().targetPathOf(target, timeline, '/', 0)) return false;
    // A variable v of the root timeline is _level0/:v.
    if (!target.empty() && target[0] == '/') target = "_level0" + target;
    path = target + ":" + name;
    return true;
}

void PlayerTextFields::registerFieldVariable(const std::string& path, SObject* node) {
    player_.legacy().editTextTable().add(widePath(path), tableEntry(node));
    player_.legacy().setVariableHooks(true);
}

void PlayerTextFields::unregisterFieldVariable(const std::string& path, SObject* node) {
    player_.legacy().editTextTable().remove(widePath(path), tableEntry(node));
}

bool PlayerTextFields::readFieldVariable(SObject* node, const std::string& path, std::string& text) {
    (void)path;
    auto* field = node ? dynamic_cast<richtext::RichEdit*>(node->richEdit()) : nullptr;
    ScriptThread* timeline = fieldTimeline(node);
    return field && timeline &&
           player_.legacy().getVariableTextNamed(timeline, field->variableSpec.c_str(), text);
}

void PlayerTextFields::writeFieldVariable(SObject* node, const std::string& path, const std::string& text) {
    (void)path;
    auto* field = node ? dynamic_cast<richtext::RichEdit*>(node->richEdit()) : nullptr;
    ScriptThread* timeline = fieldTimeline(node);
    if (field && timeline)
        player_.legacy().setVariableTextNamed(timeline, field->variableSpec.c_str(), text.c_str());
}

} // namespace player
