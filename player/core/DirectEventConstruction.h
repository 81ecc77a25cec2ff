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

// The form compiled code passes each kind of argument in, and the kinds of
// parameter type that take it.
enum class Form : uint8_t { String, Boolean, Int, Uint, Number, Object, Any };
template <class T>
struct CompiledForm;
template <class C, Form F>
struct FormOf {
    using Type = C;
    static constexpr Form kForm = F;
};
template <>
struct CompiledForm<EventStringArg> : FormOf<String*, Form::String> {};
template <>
struct CompiledForm<bool> : FormOf<int32_t, Form::Boolean> {};
template <>
struct CompiledForm<int32_t> : FormOf<int32_t, Form::Int> {};
template <>
struct CompiledForm<uint32_t> : FormOf<uint32_t, Form::Uint> {};
template <>
struct CompiledForm<double> : FormOf<double, Form::Number> {};
template <>
struct CompiledForm<ScriptObject*> : FormOf<ScriptObject*, Form::Object> {};
template <>
struct CompiledForm<EventAnyArg> : FormOf<Atom, Form::Any> {};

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
// The signature of init when compiled code can call it directly with
// count parameters (compiled, no rest or arguments object); null otherwise.
const MethodSignature* directSignature(MethodEnv* init, int32_t count);

// The arguments of one initializer in their compiled forms, by the
// parameter they go to (numbered from 1). fits tells whether that
// parameter's type takes the form; a typed object parameter coerces the
// object as the construct would, raising its TypeError.
class ArgConverter {
public:
    ArgConverter(player::PlayerQvmCore* core, const Initializer& init)
        : core_(core), init_(init.env), signature_(init.signature) {}
    bool fits(uint32_t param, Form form) const;
    void operator()(const EventStringArg& a, uint32_t, String*& out) const {
        out = a.value ? a.value : a.text ? intern(a.text) : nullptr;
    }
    void operator()(bool a, uint32_t, int32_t& out) const { out = a ? 1 : 0; }
    void operator()(int32_t a, uint32_t, int32_t& out) const { out = a; }
    void operator()(uint32_t a, uint32_t, uint32_t& out) const { out = a; }
    void operator()(double a, uint32_t, double& out) const { out = a; }
    void operator()(ScriptObject* a, uint32_t param, ScriptObject*& out) const {
        out = a ? coerceObject(a, param) : nullptr;
    }
    void operator()(const EventAnyArg& a, uint32_t param, Atom& out) const {
        out = coerceAny(a.value, param);
    }

private:
    String* intern(const char* text) const;
    ScriptObject* coerceObject(ScriptObject* a, uint32_t param) const;
    Atom coerceAny(Atom a, uint32_t param) const;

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

// For each record: its arguments' compiled forms, whether an initializer
// takes them, their conversion, and the call of the initializer's entry
// with them.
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
    if (!convert.fits(++param, CompiledForm<decltype(Args::name)>::kForm)) return false;
#define EVENT_CLASS(Id, qualifiedName, params)                                                               \
    inline bool signatureFits(const ArgConverter& convert, const Id##Args*) {                                \
        using Args = Id##Args;                                                                               \
        uint32_t param = 0;                                                                                  \
        params return true;                                                                                  \
    }
#include "player/core/EventConstructors.def"
#undef EVENT_CLASS
#undef EVENT_PARAM

#define EVENT_PARAM(KIND, name, init) convert(args.name, ++param, words.name);
#define EVENT_CLASS(Id, qualifiedName, params)                                                               \
    inline void convertArgs(const ArgConverter& convert, const Id##Args& args, Words<Id##Args>& words) {     \
        uint32_t param = 0;                                                                                  \
        params                                                                                               \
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

// The initializer of Args's class when every parameter takes its record's
// kind of argument; env null otherwise.
template <class Args>
Initializer initializerFor(player::PlayerQvmCore* core, Toplevel* toplevel) {
    Initializer init = initializerOf(core, toplevel, Args::kClassName, kEventArgCount<Args>);
    if (init.env && !signatureFits(ArgConverter(core, init), static_cast<const Args*>(nullptr))) init = {};
    return init;
}

} // namespace directevent

// A new event of Args's class, made directly when its initializer allows
// (above), else through its construct; null when the library has no such
// class or the construction made no event (a script error propagates).
// With init, what initializerFor<Args> gave for toplevel.
template <class Args>
EventObject* constructTypedEventDirect(player::PlayerQvmCore* core, Toplevel* toplevel, const Args& args,
                                       const directevent::Initializer& init) {
    if (!init.env) return constructTypedEvent(core, toplevel, args);
    directevent::Words<Args> words;
    directevent::convertArgs(directevent::ArgConverter(core, init), args, words);
    const void* entry = nullptr;
    ScriptObject* made = directevent::createInstance(init, &entry);
    directevent::callEntry(entry, made, words, init.env);
    return directevent::builtEvent(made);
}

template <class Args>
EventObject* constructTypedEventDirect(player::PlayerQvmCore* core, Toplevel* toplevel, const Args& args) {
    return constructTypedEventDirect(core, toplevel, args, directevent::initializerFor<Args>(core, toplevel));
}

} // namespace qvmplus
