// Error texts of the player's VM core and the reporting of exceptions that
// no script caught.
#include <string>
#include <vector>

#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/PlayerErrorTexts.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTGlobals.h"
#include "vm/core/ScriptException.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

using qvmplus::Atom;
using qvmplus::String;

String* PlayerQvmCore::errorMessageFor(int32_t number) {
    if (!debuggerAttached) return QvmCore::errorMessageFor(number);
    const char* text = PlayerErrorTexts::find(number, messageLanguage());
    if (!text) return QvmCore::errorMessageFor(number);
    qvmplus::StringBuffer out(gc());
    out.writeCString("Error #").writeInt(number);
    if (*text) out.writeCString(": ").writeCString(text);
    return out.toString(this);
}

String* PlayerQvmCore::formatErrorMessage(int32_t number, String* const* args, int32_t argc) {
    String* message = errorMessageFor(number);
    if (!message) return emptyString();
    // Without a debugger the message holds no argument places.
    if (!debuggerAttached) return message;
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    for (int32_t i = 0; i < argc && i < 8; i++)
        texts.push_back(args[i] ? qvmplus::UTF8StringCopy(args[i]).c_str() : "");
    for (int32_t i = 0; i < argc && i < 8; i++)
        pointers.push_back(args[i] ? texts[size_t(i)].c_str() : nullptr);
    const std::string out = PlayerErrorTexts::expand(qvmplus::UTF8StringCopy(message).c_str(),
                                                     pointers.data(), int32_t(pointers.size()));
    return stringFromUTF8(out.data(), int32_t(out.size()));
}

void PlayerQvmCore::raiseErrorWithArgs(qvmplus::ClassClosure* errorClass, int32_t number, String* const* args,
                                       int32_t argc) {
    String* message = formatErrorMessage(number, args, argc);
    Atom argv[3] = {qvmplus::nullObjectAtom, message->atom(), intToAtom(number)};
    throwValue(errorClass->construct(2, argv));
}

void PlayerQvmCore::reportUnhandledText(String* text) {
    // An error report: once, on the error display, never among the trace
    // lines of the console.
    if (!player_) return;
    if (debuggerAttached && player_->globals()->suppressDebuggerExceptionDialogs()) return;
    std::string report = qvmplus::UTF8StringCopy(text).c_str();
    report += '\n';
    player_->showErrorReport(report.c_str());
}

void PlayerQvmCore::deliverUncaughtError(qvmplus::ScriptException* e, SecurityContext* context,
                                         qvmplus::Toplevel* toplevel, ScriptPlayer* file) {
    if (uncaughtDepth_ > 0 || (e && (e->flags & qvmplus::ScriptException::kNotCatchable))) return;
    struct Depth {
        int32_t& depth;
        explicit Depth(int32_t& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(uncaughtDepth_);
    const Atom thrown = e ? e->atom() : qvmplus::undefinedAtom;
    // Listeners of the content's uncaught-error events may take it.
    if (e && toplevel && context && uncaughtErrorListeners > 0 &&
        !qvmplus::EventDispatcherObject::dispatchUncaughtErrorEvent(this, toplevel, context, thrown, file))
        return;
    auto isA = [&](uint32_t classIndex) {
        if (!toplevel || !qvmplus::atomIsObject(thrown) || qvmplus::atomIsNull(thrown)) return false;
        qvmplus::ScriptObject* object = atomToScriptObject(thrown);
        qvmplus::Toplevel* own = object->toplevel() ? object->toplevel() : toplevel;
        qvmplus::ClassClosure* c =
            own->builtinClasses() ? own->builtinClasses()->classAt(classIndex) : nullptr;
        return c && own->isInstanceOf(thrown, c->atom()) == qvmplus::trueAtom;
    };
    if (isA(qvmplus::Toplevel::kClassVerifyError)) {
        verifyErrorSeen_ = true;
        if (!(nativeApplication_ && launchFlag_) && player_) player_->quitting().flagContentError();
    }

    // The report: one block of text, written once to the error display;
    // never among the trace lines.
    std::string report;
    {
        qvmplus::TryFrame frame(this);
        frame.setKind(qvmplus::TryFrame::kCatchAllToo);
        try {
            if (!debuggerAttached || !e || !(e->flags & qvmplus::ScriptException::kSeenByDebugger)) {
                String* text = e && e->errorId() && qvmplus::atomIsNull(thrown) && e->message()
                                   ? e->message()
                                   : atomToString(thrown);
                report += qvmplus::UTF8StringCopy(text).c_str();
                report += '\n';
            }
            if (debuggerAttached && e && e->stackTrace()) {
                report += qvmplus::UTF8StringCopy(e->stackTrace()->renderText(this)).c_str();
                report += '\n';
            }
        } catch (const qvmplus::ScriptThrow&) {
            // An error while printing the value is swallowed.
            frame.resumeAfterThrow();
        }
    }
    if (report.empty() || !player_) return;
    if (debuggerAttached && player_->globals()->suppressDebuggerExceptionDialogs()) return;
    player_->showErrorReport(report.c_str());
}

void PlayerQvmCore::reportUncaughtError(qvmplus::ScriptException* e, SecurityContext* context,
                                        qvmplus::Toplevel* toplevel) {
    deliverUncaughtError(e, context, toplevel, nullptr);
}

void PlayerQvmCore::reportUncaughtErrorFor(qvmplus::ScriptException* e, qvmplus::ScriptObject* target) {
    qvmplus::Toplevel* toplevel = target ? target->toplevel() : nullptr;
    auto* dispatcher = dynamic_cast<qvmplus::EventDispatcherObject*>(target);
    SecurityContext* context = dispatcher ? dispatcher->securityContextOf() : nullptr;
    auto* creation =
        dispatcher ? dynamic_cast<PlayerCodeContext*>(dispatcher->creationCodeContext()) : nullptr;
    auto* caller = dynamic_cast<PlayerCodeContext*>(currentCodeContext());
    ScriptPlayer* file = creation && creation->player ? creation->player : caller ? caller->player : nullptr;
    deliverUncaughtError(e, context, toplevel, file);
}

} // namespace player
