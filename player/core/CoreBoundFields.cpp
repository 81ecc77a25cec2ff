// The text fields bound to legacy variables, as the variables' sets and
// deletes reach them (PlayerBoundFields).
#include "bytes/AsciiCase.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerBoundFields.h"
#include "player/display/SObject.h"
#include "player/legacy/ScriptObject.h"
#include "player/text/richedit/RichEdit.h"

namespace player {

bool PlayerBoundFields::hasBoundTextFields() const {
    return !player_.legacy().editTextTable().empty();
}

std::u16string PlayerBoundFields::variablePath(ScriptObject* object, ScriptAtom name) const {
    // The form the fields are registered under (resolveFieldVariable).
    std::string path;
    if (!object || !player_.textFields().variablePathOf(object->displayTimeline(),
                                                        player_.legacy().atomToText(name), path))
        return std::u16string();
    return std::u16string(path.begin(), path.end());
}

std::vector<SObject*> PlayerBoundFields::fieldsOf(ScriptObject* object, ScriptAtom name) const {
    std::vector<SObject*> nodes;
    const std::u16string path = variablePath(object, name);
    if (path.empty()) return nodes;
    player_.legacy().editTextTable().setCaseSensitive(player_.legacy().rootCaseSensitive());
    // The table holds the fields' nodes.
    for (EditText* entry : player_.legacy().editTextTable().fieldsFor(path))
        nodes.push_back(reinterpret_cast<SObject*>(entry));
    return nodes;
}

ScriptAtom PlayerBoundFields::boundTextFieldPath(ScriptObject* object, ScriptAtom name) {
    const std::u16string path = variablePath(object, name);
    if (path.empty()) return ScriptAtom::undefined();
    player_.legacy().editTextTable().setCaseSensitive(player_.legacy().rootCaseSensitive());
    if (!player_.legacy().editTextFor(path)) return ScriptAtom::undefined();
    return player_.legacy().internName16(path.data(), int32_t(path.size()));
}

std::string PlayerBoundFields::key(ScriptAtom path) const {
    std::string text = player_.legacy().atomToText(path);
    if (!player_.legacy().rootCaseSensitive())
        for (char& c : text) c = char(bytes::asciiLower(static_cast<unsigned char>(c)));
    return text;
}

bool PlayerBoundFields::hasBinding(ScriptAtom path) {
    return bindings_.count(key(path)) != 0;
}

void PlayerBoundFields::recordBinding(ScriptAtom path, BoundValueBox*) {
    bindings_.insert(key(path));
}

void PlayerBoundFields::removeBinding(ScriptAtom path) {
    bindings_.erase(key(path));
}

void PlayerBoundFields::refreshBoundTextFields(ScriptObject* object, ScriptAtom name) {
    // The frame step gives each the variable's text when it differs from
    // the one the field last took or wrote (a field writing its own text
    // keeps its caret).
    for (SObject* node : fieldsOf(object, name))
        if (auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit()))
            field->variableUpdatePending = true;
}

void PlayerBoundFields::clearBoundTextFields(ScriptObject* object, ScriptAtom name) {
    for (SObject* node : fieldsOf(object, name)) {
        auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit());
        if (!field) continue;
        // Nothing to read until the variable is set again.
        field->variableTextSeen.clear();
        field->variableTextKnown = false;
        field->variableUpdatePending = false;
        if (field->setHtmlText(std::string(), true)) node->invalidate(kNodeChanged);
    }
}

} // namespace player
