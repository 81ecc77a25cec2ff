// Raising errors by number, the throw path, the catch decision and the
// capture of stack traces.
#include <cstdio>

#include "vm/core/CallStackEntry.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCoreState.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/TryFrame.h"

namespace qvmplus {

String* QvmCoreState::errorMessageFor(int32_t id) {
    StringBuffer out(gc());
    out.writeCString("Error #").writeInt(id);
    if (debuggerAttached) {
        if (const char* text = ErrorMessages::find(id, messageLanguage()))
            out.writeCString(": ").writeCString(text);
    }
    return out.toString(this);
}

String* QvmCoreState::composeErrorMessage(int32_t id, String* a1, String* a2, String* a3) {
    String* text = errorMessageFor(id);
    if (!text) return emptyString();
    StringBuffer templ(gc());
    templ.writeString(text);
    StringBuffer out(gc());
    out.formatTemplate(templ.c_str(), a1, a2, a3);
    return out.toString(this);
}

bool QvmCoreState::debuggerException(ScriptException* e, bool caught) {
    (void)e;
    (void)caught;
    return false;
}

bool QvmCoreState::entryCatches(const CallStackEntry& entry, ScriptException* e) {
    (void)entry;
    (void)e;
    return false;
}

String* QvmCoreState::typeDisplayName(const Traits* type) {
    return type ? nullptr : charString('*');
}

const ExceptionHandlerTable::Handler* QvmCoreState::findExceptionHandler(const MethodInfo* method,
                                                                         const ExceptionHandlerTable* table,
                                                                         int32_t offset, ScriptException* e,
                                                                         int32_t* index) {
    if (!(e->flags & ScriptException::kNotCatchable) && table) {
        for (int32_t i = 0; i < table->count(); ++i) {
            const ExceptionHandlerTable::Handler& h = table->handler(i);
            if (h.from <= offset && offset < h.to && isAtomOfType(e->atom(), h.exceptionType)) {
                if (settings.verboseFlags) {
                    console.writeCString("enter ");
                    if (String* name = methodName(method))
                        console.writeString(name);
                    else
                        console.writeChar('?');
                    console.writeCString("() catch ")
                        .writeString(typeDisplayName(h.exceptionType))
                        .writeChar('\n');
                }
                *index = i;
                return &h;
            }
        }
    }
    *index = -1;
    return nullptr;
}

const ExceptionHandlerTable::Handler* QvmCoreState::findHandlerOrRethrow(const MethodInfo* method,
                                                                         const ExceptionHandlerTable* table,
                                                                         int32_t offset, ScriptException* e,
                                                                         int32_t* index) {
    const ExceptionHandlerTable::Handler* h = findExceptionHandler(method, table, offset, e, index);
    if (!h) throwException(e);
    return h;
}

String* QvmCoreState::methodName(const MethodInfo* method) {
    (void)method;
    return nullptr;
}

String* QvmCoreState::namespaceDisplayName(const Namespace* ns) {
    if (!ns) return emptyString();
    StringBuffer out(gc());
    out.writeString(ns->uri());
    return out.toString(this);
}

String* QvmCoreState::multinameDisplayName(const Multiname* m) {
    if (!m) return emptyString();
    StringBuffer out(gc());
    writeMultinameName(out, m);
    return out.toString(this);
}

void QvmCoreState::raiseErrorOfClass(ErrorClass errorClass, int32_t id, String* a1, String* a2, String* a3) {
    String* message = composeErrorMessage(id, a1, a2, a3);
    if (errorToplevel && errorObjectRaiser && !raisingErrorObject)
        errorObjectRaiser(errorToplevel, errorClass, id, message);
    // No error classes to construct: the exception carries class, id and
    // message, with the stack trace captured now.
    ScriptException* e = ScriptException::create(gc(), nullObjectAtom, captureStackTrace());
    e->setError(int32_t(errorClass), id, message);
    throwException(e);
}

void QvmCoreState::throwValue(Atom atom) {
    throwException(ScriptException::create(gc(), atom, captureStackTrace()));
}

void QvmCoreState::writeThrownValue(PrintWriter& out, Atom atom) {
    if (atom <= 3 && atom != undefinedAtom) {
        out.writeCString("null");
        return;
    }
    switch (atomKind(atom)) {
    case kSpecialType:
        out.writeCString("undefined");
        return;
    case kBooleanType:
        out.writeCString(atom == trueAtom ? "true" : "false");
        return;
    case kStringType:
        out.writeString(static_cast<const String*>(atomPtr(atom)));
        return;
    default:
        break;
    }
    if (atomIsIntptr(atom)) {
        out.writeInt64(int64_t(intptr_t(atom) >> 3));
        return;
    }
    if (atomKind(atom) == kDoubleType) {
        out.writeDouble(atomGetDouble(atom));
        return;
    }
    // Objects and namespaces are named by the object model's printers (their
    // type, their URI); until it exists their kind stands here.
    out.writeCString(atomKind(atom) == kObjectType ? "[object]" : "[namespace]");
}

void QvmCoreState::throwException(ScriptException* e) {
    if (debuggerAttached && !(e->flags & ScriptException::kSeenByDebugger)) {
        e->flags |= ScriptException::kSeenByDebugger;
        bool caught = willBeCaught(e);
        if (caught && !reportCaughtExceptions)
            e->flags &= ~ScriptException::kSeenByDebugger;
        else if (!debuggerException(e, caught))
            e->flags &= ~ScriptException::kSeenByDebugger;
    }
    if (!(e->flags & ScriptException::kSuppressTelemetry) && telemetry) {
        StringBuffer out(gc());
        if (e->errorId() != 0 && e->message())
            out.writeString(e->message());
        else
            writeThrownValue(out, e->atom());
        out.writeChar('\n');
        auto writeMethod = [&](MethodInfo* method) {
            if (!method) return;
            if (String* name = methodName(method))
                out.writeString(name);
            else
                out.writeChar('?');
            out.writeChar('\n');
        };
        if (debuggerAttached)
            forEachCall([&](const CallStackEntry*, MethodInfo* method) { writeMethod(method); });
        else
            for (CallStackEntry* entry = callStack; entry; entry = entry->next())
                writeMethod(entry->method());
        telemetry->writeException(out.c_str());
    }
    TryFrame::unwindTo(this, tryFrames, e);
}

bool QvmCoreState::willBeCaught(ScriptException* e) {
    // The methods on the call stack are asked once: every script frame asks
    // the same question of them, and asking it again at each of a deep
    // recursion's frames made one throw quadratic in the depth.
    bool methodsAsked = false;
    for (TryFrame* frame = tryFrames; frame; frame = frame->previous()) {
        switch (frame->kind()) {
        case TryFrame::kCatchAll:
        case TryFrame::kCatchAllToo:
            return true;
        case TryFrame::kOutermost:
            return false;
        case TryFrame::kCleanup:
            break;
        case TryFrame::kScript:
            if (methodsAsked) break;
            methodsAsked = true;
            for (CallStackEntry* entry = callStack; entry; entry = entry->next())
                if (entry->method() && entryCatches(*entry, e)) return true;
            break;
        }
    }
    return false;
}

void QvmCoreState::forEachCall(const std::function<void(const CallStackEntry*, MethodInfo*)>& visit) {
    // The frames linked after an entry are the calls made since it; the
    // first of them, of the entry's own method environment, is the call
    // the entry stands for (linked by its caller) and shows once.
    std::vector<const ScriptCallFrame*> since;
    const ScriptCallFrame* frame = callFrames;
    for (CallStackEntry* entry = callStack;; entry = entry->next()) {
        const ScriptCallFrame* const stop = entry ? entry->framesAtLink() : nullptr;
        since.clear();
        for (; frame && frame != stop; frame = frame->previous)
            if (frame->isMethodFrame()) since.push_back(frame);
        if (entry && !entry->isNative() && !since.empty() && since.back()->methodEnv() == entry->methodEnv())
            since.pop_back();
        for (const ScriptCallFrame* f : since) visit(nullptr, methodOfEnv(f->methodEnv()));
        if (!entry) return;
        visit(entry, entry->method());
    }
}

StackTrace* QvmCoreState::captureStackTrace() {
    // Under a debugger compiled calls link no entries of their own (their
    // frames stand for them): the trace has both.
    if (debuggerAttached && callFrames) {
        int32_t depth = 0;
        forEachCall([&](const CallStackEntry*, MethodInfo*) { ++depth; });
        StackTrace* trace = StackTrace::create(gc(), depth);
        int32_t i = 0;
        forEachCall([&](const CallStackEntry* entry, MethodInfo* method) {
            if (!entry)
                trace->setFrame(i, {uintptr_t(method), 0, 0, 0});
            else if (entry->isNative())
                trace->setFrame(i, {StackTrace::kNativeMarker, uintptr_t(intptr_t(entry->line())),
                                    entry->identity(0), entry->identity(1)});
            else
                trace->setFrame(i, {uintptr_t(entry->method()), uintptr_t(intptr_t(entry->line())),
                                    uintptr_t(entry->pseudoName()), uintptr_t(entry->fileName())});
            ++i;
        });
        return trace;
    }
    if (CallStackEntry* head = callStack) {
        StackTrace* trace = StackTrace::create(gc(), head->depth());
        int32_t i = 0;
        for (CallStackEntry* entry = head; entry && i < trace->depth(); entry = entry->next(), ++i) {
            if (entry->isNative()) {
                trace->setFrame(i, {StackTrace::kNativeMarker, uintptr_t(intptr_t(entry->line())),
                                    entry->identity(0), entry->identity(1)});
            } else {
                trace->setFrame(i, {uintptr_t(entry->method()), uintptr_t(intptr_t(entry->line())),
                                    uintptr_t(entry->pseudoName()), uintptr_t(entry->fileName())});
            }
        }
        return trace;
    }
    if (!stackTracesFromCallFrames()) return nullptr;
    int32_t depth = 0;
    for (ScriptCallFrame* frame = callFrames; frame; frame = frame->previous)
        if (frame->isMethodFrame()) ++depth;
    StackTrace* trace = StackTrace::create(gc(), depth);
    int32_t i = 0;
    for (ScriptCallFrame* frame = callFrames; frame; frame = frame->previous)
        if (frame->isMethodFrame())
            trace->setFrame(i++, {uintptr_t(methodOfEnv(frame->methodEnv())), 0, 0, 0});
    return trace;
}

} // namespace qvmplus
