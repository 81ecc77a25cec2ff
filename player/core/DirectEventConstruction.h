// Events built the way a compiled construction site builds them once it
// has recorded the class: the instance made by the class's creator and the
// class's compiled initializer called with the arguments in their compiled
// forms (a String, an int32_t for a Boolean or an int, a uint32_t, a double
// for a Number, an object pointer for a typed object, an atom for an
// untyped value), so that none of them is boxed into an atom and unboxed
// and coerced again. This is taken when the initializer is compiled and
// every one of its parameters has the type the argument record
// (EventConstructors.def) declares; otherwise the event is built through
// the class's construct, as constructTypedEvent builds it. Both ways give
// the same event and raise the same errors: an object that is not of a
// typed parameter's class is the same TypeError, before anything is made.
#pragma once

#include <cstdint>
#include <type_traits>

#include "player/core/TypedEvents.h"

namespace qvmplus {

class ClassClosure;
class MethodEnv;
class MethodSignature;
class Traits;

namespace directevent {

// The form compiled code passes each kind of argument in.
template <class T>
struct CompiledForm;
template <>
struct CompiledForm<EventStringArg> {
    using Type = String*;
};
template <>
struct CompiledForm<bool> {
    using Type = int32_t;
};
template <>
struct CompiledForm<int32_t> {
    using Type = int32_t;
};
template <>
struct CompiledForm<uint32_t> {
    using Type = uint32_t;
};
template <>
struct CompiledForm<double> {
    using Type = double;
};
template <>
struct CompiledForm<ScriptObject*> {
    using Type = ScriptObject*;
};
template <>
struct CompiledForm<EventAnyArg> {
    using Type = Atom;
};

// The class's initializer when it can be called directly with count
// arguments (compiled, no rest or arguments object, exactly count
// parameters); env null otherwise, or when the library has no such class.
struct Initializer {
    ClassClosure* cls = nullptr;
    MethodEnv* env = nullptr;
    const MethodSignature* signature = nullptr;
};
Initializer initializerOf(player::PlayerQvmCore* core, Toplevel* toplevel, const char* className,
                          int32_t count);

// Puts each argument in its compiled form for the parameter it goes to
// (numbered from 1); false when that parameter's type is not the kind the
// record declares. A typed object parameter coerces the object as the
// construct would, raising its TypeError.
class ArgConverter {
public:
    ArgConverter(player::PlayerQvmCore* core, const Initializer& init)
        : core_(core), init_(init.env), signature_(init.signature) {}
    bool operator()(const EventStringArg& a, uint32_t param, String*& out) const;
    bool operator()(bool a, uint32_t param, int32_t& out) const;
    bool operator()(int32_t a, uint32_t param, int32_t& out) const;
    bool operator()(uint32_t a, uint32_t param, uint32_t& out) const;
    bool operator()(double a, uint32_t param, double& out) const;
    bool operator()(ScriptObject* a, uint32_t param, ScriptObject*& out) const;
    bool operator()(const EventAnyArg& a, uint32_t param, Atom& out) const;

private:
    uint8_t builtinOf(uint32_t param, Traits** type) const;

    player::PlayerQvmCore* core_;
    MethodEnv* init_;
    const MethodSignature* signature_;
};

// The instance, made by the class's creator, and the initializer's entry
// for it.
ScriptObject* createInstance(const Initializer& init, const void** entry);
// The event the initializer filled in (null when the class makes no
// event), counted as typedEventsBuilt counts.
EventObject* builtEvent(ScriptObject* made);

// For each record: its arguments' compiled forms, their conversion, and
// the call of the initializer's entry with them.
template <class Args>
struct Words;
#define EVENT_PARAM(KIND, name, init) CompiledForm<decltype(Args::name)>::Type name{};
#define EVENT_CLASS(Id, qualifiedName, params)                                                               \
    template <>                                                                                              \
    struct Words<Id##Args> {                                                                                 \
        using Args = Id##Args;                                                                               \
        params                                                                                               \
    };
#include "player/core/EventConstructors.def"
#undef EVENT_CLASS
#undef EVENT_PARAM

#define EVENT_PARAM(KIND, name, init)                                                                        \
    if (!convert(args.name, ++param, words.name)) return false;
#define EVENT_CLASS(Id, qualifiedName, params)                                                               \
    inline bool convertArgs(const ArgConverter& convert, const Id##Args& args, Words<Id##Args>& words) {     \
        uint32_t param = 0;                                                                                  \
        params return true;                                                                                  \
    }
#include "player/core/EventConstructors.def"
#undef EVENT_CLASS
#undef EVENT_PARAM

template <class Args>
struct Entry;
#define EVENT_PARAM(KIND, name, init) , decltype(Words<Args>::name)
#define EVENT_CLASS(Id, qualifiedName, params)                                                               \
    template <>                                                                                              \
    struct Entry<Id##Args> {                                                                                 \
        using Args = Id##Args;                                                                               \
        using Fn = Atom (*)(ScriptObject * params, MethodEnv*);                                              \
    };
#include "player/core/EventConstructors.def"
#undef EVENT_CLASS
#undef EVENT_PARAM

#define EVENT_PARAM(KIND, name, init) , words.name
#define EVENT_CLASS(Id, qualifiedName, params)                                                               \
    inline void callEntry(const void* entry, ScriptObject* made, const Words<Id##Args>& words,               \
                          MethodEnv* env) {                                                                  \
        reinterpret_cast<Entry<Id##Args>::Fn>(const_cast<void*>(entry))(made params, env);                   \
    }
#include "player/core/EventConstructors.def"
#undef EVENT_CLASS
#undef EVENT_PARAM

} // namespace directevent

// A new event of Args's class, made directly when its initializer allows
// (above), else through its construct; null when the library has no such
// class or the construction made no event (a script error propagates).
template <class Args>
EventObject* constructTypedEventDirect(player::PlayerQvmCore* core, Toplevel* toplevel, const Args& args) {
    const directevent::Initializer init =
        directevent::initializerOf(core, toplevel, Args::kClassName, kEventArgCount<Args>);
    if (init.env) {
        directevent::Words<Args> words;
        if (directevent::convertArgs(directevent::ArgConverter(core, init), args, words)) {
            const void* entry = nullptr;
            ScriptObject* made = directevent::createInstance(init, &entry);
            directevent::callEntry(entry, made, words, init.env);
            return directevent::builtEvent(made);
        }
    }
    return constructTypedEvent(core, toplevel, args);
}

} // namespace qvmplus
