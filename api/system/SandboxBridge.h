// Values crossing between the toplevels of two security domains. Nothing of
// one toplevel ever reaches code of the other: values travel as copies
// through the object encoding (written in the source toplevel, read in the
// destination's, one set of reference tables per call so shared references
// stay shared), functions as proxies that copy their arguments in and their
// result out, and errors as errors rebuilt from the destination's classes.
// A content file exposes an object to its parent or child content through
// a bridge object, which forwards reads, tests, calls and enumeration to the
// exposed object and copies what comes back; writes and deletes do nothing.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/core/Atom.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {
class QvmCore;
class ScriptException;
class Toplevel;
} // namespace qvmplus

namespace player {

// The toplevel of the domain of the innermost running content code; null
// when no content code runs.
qvmplus::Toplevel* callingToplevel(qvmplus::QvmCore* core);

// Copies count values that live in from into out, made in to: functions
// become proxies (with no receiver) that call back into from; an Error or a
// RegExp is rebuilt from to's class with the properties its copy
// enumerates; every other value is what the encoding reads back. out must
// be memory the collector scans (the machine stack or its temporary
// stack). Values nested too deep raise the encoding's stack-overflow error;
// other failures of the copy raise too.
void copyAcrossToplevels(int32_t count, const qvmplus::Atom* source, qvmplus::Toplevel* from,
                         qvmplus::Toplevel* to, qvmplus::Atom* out);

// A new exception carrying a copy (made in to) of what e threw.
qvmplus::ScriptException* copyExceptionAcross(qvmplus::ScriptException* e, qvmplus::Toplevel* from,
                                              qvmplus::Toplevel* to);

// Throws e's value to code of to: as a copy, or, when the copy itself
// fails, as an Error of to with e's message. An exception no script may
// catch goes on unchanged.
[[noreturn]] void throwAcross(qvmplus::ScriptException* e, qvmplus::Toplevel* from, qvmplus::Toplevel* to);

// A function of functionSide as a function of callingSide, made by the
// calling side's Security class with thisObject as the receiver of every
// call; null for a value that is no function or when making fails.
qvmplus::Atom makeBridgeProxy(qvmplus::Atom function, qvmplus::Atom thisObject,
                              qvmplus::Toplevel* functionSide, qvmplus::Toplevel* callingSide);

class SandboxBridgeObject : public qvmplus::ScriptObject {
public:
    // A bridge in toplevel to target, an object of another toplevel.
    static SandboxBridgeObject* create(qvmplus::Toplevel* toplevel, qvmplus::ScriptObject* target);
    // What a loader's sandbox-bridge property answers to code of caller:
    // null when nothing is exposed, the exposed object itself to code of its
    // own toplevel, otherwise a new bridge to it.
    static qvmplus::Atom bridgeFor(qvmplus::Toplevel* caller, qvmplus::ScriptObject* exposed);

    SandboxBridgeObject(qvmplus::VTable* vtable, qvmplus::ScriptObject* target);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    qvmplus::ScriptObject* target() const { return target_.get(); }

    qvmplus::Atom callPropertyByMultiname(const qvmplus::Multiname& m, int32_t argc,
                                          qvmplus::Atom* argv) override;
    qvmplus::Atom getPropertyByName(qvmplus::Atom name) override;
    void setPropertyByName(qvmplus::Atom name, qvmplus::Atom value) override;
    bool deletePropertyByName(qvmplus::Atom name) override;
    bool hasPropertyByName(qvmplus::Atom name) override;
    qvmplus::Atom getPropertyByMultiname(const qvmplus::Multiname& m) override;
    void setPropertyByMultiname(const qvmplus::Multiname& m, qvmplus::Atom value) override;
    bool deletePropertyByMultiname(const qvmplus::Multiname& m) override;
    bool hasPropertyByMultiname(const qvmplus::Multiname& m) override;
    qvmplus::Atom getPropertyByIndex(uint32_t index) override;
    void setPropertyByIndex(uint32_t index, qvmplus::Atom value) override;
    bool deletePropertyByIndex(uint32_t index) override;
    bool hasPropertyByIndex(uint32_t index) override;
    qvmplus::Atom enumName(int32_t index) override;
    qvmplus::Atom enumValue(int32_t index) override;
    int32_t enumNextIndex(int32_t index) override;

private:
    // A value read from the target: a function as a proxy bound to the
    // target, anything else copied into this bridge's toplevel.
    qvmplus::Atom deliver(qvmplus::Atom value);
    // The public multiname of a property name given by value.
    qvmplus::Multiname publicName(qvmplus::Atom name);

    HXgc::GCRCMember<qvmplus::ScriptObject> target_;
};

} // namespace player
