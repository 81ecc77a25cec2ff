// The input-method bridge of interactive objects: the view's soft-keyboard
// and input-method code calls these on the object that has the focus, and
// they call the view's IME client (a script object) or send "textInput".
#include "api/display/DisplayObject.h"

#include <cmath>

#include "api/geom/RectangleClass.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerViews.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/core/ViewClient.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/geometry/GeometryMath.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::View* viewOfObject(DisplayObject* object) {
    player::SObject* n = object->node();
    player::DisplayList* list = n ? n->displayList() : nullptr;
    return list ? player::PlayerViews::viewOf(list) : nullptr;
}

ScriptObject* imeClientOf(player::View* view) {
    return view ? static_cast<ScriptObject*>(view->imeClient()) : nullptr;
}

String* stringOf(QvmCore* core, const std::u16string& text) {
    return core->stringFromUTF16(text.data(), int32_t(text.size()));
}

// Runs body inside an exception frame; false when the client threw.
template <class Body>
bool caught(QvmCore* core, Body&& body) {
    TryFrame frame(core);
    try {
        body();
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        return false;
    }
    return true;
}

Atom readClient(ScriptObject* client, const char* name) {
    return client->toplevel()->getPublicProperty(client->atom(), client->core()->internStaticLatin1(name));
}

// The client's method of that name called with argv[1..argc]; a missing
// method raises TypeError 1006 like any call of a non-function.
Atom callClient(ScriptObject* client, const char* name, int32_t argc, Atom* argv) {
    ScriptObject* method = QvmCore::atomToScriptObject(readClient(client, name));
    if (!method)
        client->toplevel()->raiseTypeError1(kNotAFunctionError, client->core()->internStaticLatin1(name));
    argv[0] = client->atom();
    return method->call(argc, argv);
}

// Sets the guard for the scope of a dispatch.
struct GuardScope {
    bool& guard;
    explicit GuardScope(bool& g) : guard(g) { guard = true; }
    ~GuardScope() { guard = false; }
};

} // namespace

bool InteractiveObject::imeInsertText(const std::u16string& text) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    if (!core || core->imeInsertionInProgress) return false;
    GuardScope guard(core->imeInsertionInProgress);
    const bool prevented =
        dispatchTypedEvent(this, TextEventArgs{.type = core->internStaticLatin1("textInput"),
                                               .bubbles = true,
                                               .cancelable = true,
                                               .text = stringOf(core, text)});
    return !prevented;
}

void InteractiveObject::imeUpdateComposition(const std::u16string& text, int32_t start, int32_t end) {
    player::View* view = viewOfObject(this);
    if (!view || view->client()->isImeUnavailable()) return;
    ScriptObject* client = imeClientOf(view);
    if (!client) {
        // No client is asked for through "imeStartComposition" until the
        // IME events exist: the composition is cancelled.
        view->client()->endImeComposition(false);
        return;
    }
    caught(core(), [&] {
        // No composition attributes are passed until their class exists.
        Atom argv[5] = {0, stringOf(core(), text)->atom(), nullObjectAtom, core()->intToAtom(start),
                        core()->intToAtom(end)};
        callClient(client, "updateComposition", 4, argv);
    });
}

void InteractiveObject::imeConfirmComposition(const std::u16string& text, bool preserveSelection) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    if (!core || core->imeConfirmationInProgress) return;
    player::View* view = viewOfObject(this);
    ScriptObject* client = imeClientOf(view);
    if (!client) return;
    caught(core, [&] {
        Atom argv[3] = {0, stringOf(core, text)->atom(), preserveSelection ? trueAtom : falseAtom};
        callClient(client, "confirmComposition", 2, argv);
    });
    {
        GuardScope guard(core->imeConfirmationInProgress);
        dispatchTypedEvent(this, TextEventArgs{.type = core->internStaticLatin1("textInput"),
                                               .bubbles = true,
                                               .cancelable = true,
                                               .text = stringOf(core, text)});
    }
    view->setImeClient(nullptr);
}

void InteractiveObject::takeComposition(const std::u16string& text, bool commit) {
    if (commit) {
        imeConfirmComposition(text, false);
        return;
    }
    // The caret stays at the end of the text being composed.
    const int32_t end = int32_t(text.size());
    imeUpdateComposition(text, end, end);
}

bool InteractiveObject::softKeyboardInputArea(player::SRECT& twips) {
    auto* rect = dynamic_cast<RectangleObject*>(softKeyboardArea_.get());
    if (!rect) return false;
    const double left = rect->x(), top = rect->y();
    twips = player::SRECT{player::saturateToInt32(std::round(left * 20)),
                          player::saturateToInt32(std::round((left + rect->width()) * 20)),
                          player::saturateToInt32(std::round(top * 20)),
                          player::saturateToInt32(std::round((top + rect->height()) * 20))};
    return true;
}

bool InteractiveObject::imeTextBounds(int32_t start, int32_t end, player::SRECT* out) {
    ScriptObject* client = imeClientOf(viewOfObject(this));
    if (!client) return false;
    bool got = false;
    caught(core(), [&] {
        Atom argv[3] = {0, core()->intToAtom(start), core()->intToAtom(end)};
        const Atom bounds = callClient(client, "getTextBounds", 2, argv);
        if (auto* rect = dynamic_cast<RectangleObject*>(QvmCore::atomToScriptObject(bounds))) {
            rect->toSRECT(*out);
            got = true;
        }
    });
    return got;
}

bool InteractiveObject::imeCompositionRange(int32_t* start, int32_t* end) {
    *start = *end = -1;
    ScriptObject* client = imeClientOf(viewOfObject(this));
    if (!client) return false;
    int32_t s = -1, e = -1;
    const bool ok = caught(core(), [&] {
        s = core()->atomToInt32(readClient(client, "compositionStartIndex"));
        e = core()->atomToInt32(readClient(client, "compositionEndIndex"));
    });
    if (!ok) return false;
    *start = s;
    *end = e;
    return s >= 0 && s < e;
}

bool InteractiveObject::imeIsVerticalLayout() {
    ScriptObject* client = imeClientOf(viewOfObject(this));
    if (!client) return false;
    bool vertical = false;
    caught(core(), [&] { vertical = readClient(client, "verticalTextLayout") != falseAtom; });
    return vertical;
}

bool InteractiveObject::imeSelectionRange(int32_t* low, int32_t* high, bool* hasClient) {
    *low = *high = -1;
    *hasClient = false;
    player::View* view = viewOfObject(this);
    if (!view || view->client()->isImeUnavailable()) return false;
    // Without a client none is asked for until the IME events exist.
    ScriptObject* client = imeClientOf(view);
    if (!client) return false;
    *hasClient = true;
    int32_t anchor = -1, active = -1;
    if (!caught(core(), [&] {
            anchor = core()->atomToInt32(readClient(client, "selectionAnchorIndex"));
            active = core()->atomToInt32(readClient(client, "selectionActiveIndex"));
        }))
        return false;
    *low = anchor < active ? anchor : active;
    *high = anchor < active ? active : anchor;
    return *low >= 0;
}

void InteractiveObject::imeSelectRange(int32_t anchor, int32_t active) {
    ScriptObject* client = imeClientOf(viewOfObject(this));
    if (!client) return;
    caught(core(), [&] {
        Atom argv[3] = {0, core()->intToAtom(anchor), core()->intToAtom(active)};
        callClient(client, "selectRange", 2, argv);
    });
}

bool InteractiveObject::imeTextInRange(int32_t start, int32_t end, std::u16string* out) {
    out->clear();
    player::View* view = viewOfObject(this);
    ScriptObject* client = imeClientOf(view);
    if (!client) return false;
    caught(core(), [&] {
        Atom argv[3] = {0, core()->intToAtom(start), core()->intToAtom(end)};
        const Atom text = callClient(client, "getTextInRange", 2, argv);
        if (atomIsString(text))
            if (String* s = core()->atomToString(text))
                for (int32_t i = 0; i < s->length(); ++i) out->push_back(s->codeUnitAt(i));
    });
    if (!out->empty()) return true;
    view->setImeClient(nullptr);
    return false;
}

} // namespace qvmplus
