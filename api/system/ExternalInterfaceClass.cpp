#include "api/system/ExternalInterfaceClass.h"

#include <string>

#include "api/system/ExternalCallbackNode.h"
#include "api/system/ExternalInterfaceGlobalData.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/TraitsBindingsCursor.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/FunctionObject.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kOverwriteError = 2059;

// The legacy handler's row is filled before any player exists.
[[maybe_unused]] const bool kLegacyRowFilled = player::legacyExternalInterfaceRegistered();

std::string utf8Of(String* text) {
    UTF8StringCopy copy(text);
    return std::string(copy.c_str(), size_t(copy.length));
}

String* stringOf(QvmCore* core, const std::optional<std::string>& text) {
    return text ? core->stringFromUTF8(text->data(), int32_t(text->size())) : nullptr;
}

} // namespace

ExternalInterfaceClass::ExternalInterfaceClass(VTable* cvtable)
    : ClassClosure(cvtable, player::refuseScriptInstance) {
    makePlainPrototype();
}

player::CorePlayer* ExternalInterfaceClass::player() {
    auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

bool ExternalInterfaceClass::get_available() {
    player::CorePlayer* p = player();
    return p && p->hostContainer();
}

bool ExternalInterfaceClass::get_activeX() {
    player::CorePlayer* p = player();
    return p && p->hostContainer() && p->hostContainer()->isActiveX();
}

String* ExternalInterfaceClass::get_objectID() {
    player::CorePlayer* p = player();
    return p && p->hostContainer() ? stringOf(core(), p->hostContainer()->elementId()) : nullptr;
}

void ExternalInterfaceClass::_initJS() {
    player::CorePlayer* p = player();
    if (!p) return;
    player::installSupportScript(p, player::currentSecurityContext(toplevel()), toplevel());
}

ArrayObject* ExternalInterfaceClass::_getPropNames(Atom obj) {
    ArrayObject* names = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    if (!atomIsObject(obj)) return names;
    ScriptObject* object = QvmCore::atomToScriptObject(obj);
    player::TraitsBindingsCursor cursor(object->traits());
    String* name = nullptr;
    Namespace* ns = nullptr;
    uint32_t b = 0;
    while (cursor.next(&name, &ns, &b)) {
        const uint32_t kind = binding::kindOf(b);
        if (!ns || !ns->isPublicNamespace()) continue;
        if (kind != binding::kVarSlot && !binding::hasGetter(b)) continue;
        const Atom value = name->atom();
        names->push(&value, 1);
    }
    if (!object->isDynamic()) return names;
    for (int32_t i = object->enumNextIndex(0); i > 0; i = object->enumNextIndex(i)) {
        const Atom value = object->enumValue(i);
        if (atomIsObject(value) && dynamic_cast<FunctionObject*>(QvmCore::atomToScriptObject(value)))
            continue;
        const Atom key = object->enumName(i);
        const Atom text = atomIsString(key) ? key : core()->atomToString(key)->atom();
        names->push(&text, 1);
    }
    return names;
}

void ExternalInterfaceClass::_addCallback(String* functionName, ScriptObject* closure, bool hasNullCallback) {
    player::checkNullArgumentForClass(this, functionName, "name");
    player::CorePlayer* p = player();
    if (!p) return;
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    auto* node =
        new player::ScriptExternalCallback(p, utf8Of(functionName), caller, closure, hasNullCallback);
    player::SecurityContext* holder = nullptr;
    if (player::ExternalInterfaceGlobalData::of(p)->add(node, &holder) !=
        player::ExternalInterfaceGlobalData::Registration::kRefused)
        return;
    auto text = [&](player::SecurityContext* context) {
        const std::string url = context ? context->urlText() : std::string();
        return core()->stringFromUTF8(url.data(), int32_t(url.size()));
    };
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kOverwriteError, text(caller), text(holder));
}

String* ExternalInterfaceClass::_evalJS(String* expression) {
    player::checkNullArgumentForClass(this, expression, "expression");
    player::CorePlayer* p = player();
    if (!p || expression->length() == 0) return nullptr;
    return stringOf(core(), player::evaluateInHost(p, player::currentSecurityContext(toplevel()),
                                                   utf8Of(expression), toplevel()));
}

String* ExternalInterfaceClass::_callOut(String* request) {
    player::checkNullArgumentForClass(this, request, "request");
    player::CorePlayer* p = player();
    if (!p || request->length() == 0) return nullptr;
    return stringOf(core(),
                    player::callOutToHost(p, player::currentSecurityContext(toplevel()), utf8Of(request)));
}

} // namespace qvmplus
