// The natives of InteractiveObject beyond the mouse and tab settings: the
// focus rectangle, the soft keyboard, the edit texts and commands behind
// the default edit menu, and the context-menu owner.
#include "api/display/EditStrings.h"

#include <atomic>

#include "api/display/DisplayObject.h"
#include "api/display/StageObject.h"
#include "player/core/PlayerViews.h"
#include "player/core/View.h"
#include "player/core/ViewClient.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/RichEdit.h"
#include "player/display/SObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace player {

namespace {

std::atomic<EditStringTable*> editStringTable{nullptr};

} // namespace

void setEditStringTable(EditStringTable* table) {
    editStringTable.store(table);
}

std::string editString(const std::string& key) {
    std::string text;
    if (EditStringTable* table = editStringTable.load(); table && table->text(key, &text)) return text;
    static const struct {
        const char* key;
        const char* text;
    } kBuiltIn[] = {{"EDIT__CUT", "Cut"},
                    {"EDIT__COPY", "Copy"},
                    {"EDIT__PASTE", "Paste"},
                    {"EDIT__DELETE", "Delete"},
                    {"EDIT__SELECT_ALL", "Select All"}};
    for (const auto& entry : kBuiltIn)
        if (key == entry.key) return entry.text;
    return key;
}

} // namespace player

namespace qvmplus {

bool InteractiveObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = DisplayObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        accessibility_.trace(gc);
        softKeyboardArea_.trace(gc);
        for (const auto& field : menuFields_) field.trace(gc);
    }
    return more;
}

Atom InteractiveObject::get_focusRect() {
    const int32_t value = node() ? node()->focusRect() : -1;
    if (value < 0) return nullObjectAtom;
    return value ? trueAtom : falseAtom;
}

void InteractiveObject::set_focusRect(Atom value) {
    player::SObject* n = node();
    if (!n) return;
    if (atomIsNull(value) || atomIsUndefined(value))
        n->setFocusRect(-1);
    else
        n->setFocusRect(value == trueAtom ? 1 : 0);
}

bool InteractiveObject::requestSoftKeyboard() {
    if (!get_needsSoftKeyboard()) return false;
    player::SObject* n = node();
    player::DisplayList* list = n ? n->displayList() : nullptr;
    player::View* view = list ? player::PlayerViews::viewOf(list) : nullptr;
    player::ViewClient* client = view ? view->client() : nullptr;
    if (!client) return false;
    // Script moves the focus for this reason; the focus is given again
    // after the keyboard, whose showing may have moved it.
    constexpr int32_t kScriptFocusReason = 3;
    list->setTabFocus(n, kScriptFocusReason);
    const bool shown = client->supportsSoftKeyboard() && view->activateSoftKeyboard(true);
    list->setTabFocus(n, kScriptFocusReason);
    return shown;
}

String* InteractiveObject::_getEditString(String* name) {
    std::string key;
    if (name) key = UTF8StringCopy(name).c_str();
    const std::string text = player::editString(key);
    return core()->stringFromUTF8(text.data(), int32_t(text.size()));
}

int32_t InteractiveObject::editCommandCode(QvmCore* core, String* name) {
    static const struct {
        const char* name;
        int32_t code;
    } kCommands[] = {{"cut", 9}, {"copy", 10}, {"paste", 11}, {"clear", 6}, {"selectAll", 12}};
    if (!name) return 0;
    String* interned = core->internStringObject(name);
    for (const auto& command : kCommands)
        if (interned == core->internStaticLatin1(command.name)) return command.code;
    return 0;
}

void InteractiveObject::_doCommand(String* name) {
    // A known command goes to the view of the active window's stage, where
    // the focused text field carries it out. Content here never has an
    // active window (NativeApplication.activeWindow is null), so no
    // command reaches a view.
    (void)editCommandCode(core(), name);
}

void InteractiveObject::_setContextMenuOwner() {
    if (StageObject* stage = StageObject::ofPlayerOf(this)) stage->setContextMenuOwner(this);
}

bool InteractiveObject::_isRichTextEditor() {
    player::SObject* n = node();
    player::RichEdit* field = n && n->kind == player::kEditTextChar ? n->richEdit() : nullptr;
    return field && field->isRichTextEditor();
}

bool InteractiveObject::focusFieldCan(const char* command) {
    player::SObject* n = node();
    player::DisplayList* list = n ? n->displayList() : nullptr;
    player::SObject* focus = list ? list->textFocus : nullptr;
    player::RichEdit* field = focus ? focus->richEdit() : nullptr;
    return field && field->canPerformCommand(command);
}

} // namespace qvmplus
