// A script RegExp: its pattern text, the shared compiled pattern, the option
// bits and flags read from the flags text, and lastIndex. Matching runs on a
// UTF-8 copy of the subject; positions reported to scripts are UTF-16 indexes
// (a character outside the basic plane counts two). A pattern that does not
// compile raises nothing and never matches.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/classes/CompiledRegExp.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ArrayObject;
class Toplevel;

class RegExpObject : public ScriptObject {
public:
    // Option bits of the options word.
    static constexpr uint32_t kCaseless = 0x1;
    static constexpr uint32_t kMultiline = 0x2;
    static constexpr uint32_t kDotAll = 0x4;
    static constexpr uint32_t kExtended = 0x8;
    static constexpr uint32_t kUtf8 = 0x800;
    // The deepest nesting of groups a pattern may have; deeper ones end in
    // the core's stack-overflow handler.
    static constexpr uint32_t kMaxNesting = 1000;

    // What a construction's pattern and flags arguments ask for: a copy of a
    // RegExp (whose flags must be undefined: TypeError 1100 otherwise), or a
    // pattern text with its flags (null for undefined flags).
    struct Arguments {
        RegExpObject* copyOf = nullptr;
        String* pattern = nullptr;
        String* flags = nullptr;
    };
    static Arguments readArguments(Toplevel* toplevel, Atom pattern, Atom flags);
    // The RegExp a value is, or null.
    static RegExpObject* fromAtom(Atom a);

    // flags null: the flags are read from the pattern after its second
    // unescaped slash, if any.
    static RegExpObject* create(VTable* ivtable, ScriptObject* delegate, String* pattern, String* flags);
    // A copy of other sharing its pattern and options, lastIndex 0.
    static RegExpObject* createCopy(VTable* ivtable, ScriptObject* delegate, RegExpObject* other);
    RegExpObject(VTable* ivtable, ScriptObject* delegate, String* pattern, String* flags);
    RegExpObject(VTable* ivtable, ScriptObject* delegate, RegExpObject* other);
    ~RegExpObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // exec on the first argument as a String (the empty string without one).
    Atom call(int32_t argc, Atom* argv) override;

    // The match Array or null; a global RegExp starts at lastIndex and moves
    // it to the end of the match (0 when none).
    Atom exec(String* subject);
    // Not global: as exec from 0. Global: the Array of every match text.
    Atom match(String* subject);
    // The index of the first match from 0, -1 when none; lastIndex unchanged.
    int32_t search(String* subject);
    // The subject with the first (global: every) match replaced by the text
    // with its $ forms expanded, or by what the function returns for it.
    String* replace(String* subject, String* replacement);
    String* replace(String* subject, ScriptObject* function);
    // The pieces between matches with the captured groups between them, at
    // most limit entries. The caller answers an empty subject and limit 0.
    ArrayObject* split(String* subject, uint32_t limit);

    String* source() const { return source_; }
    CompiledRegExp* compiled() const { return compiled_; }
    uint32_t options() const { return options_; }
    bool global() const { return global_; }
    bool ignoreCase() const { return options_ & kCaseless; }
    bool multiline() const { return options_ & kMultiline; }
    bool dotall() const { return options_ & kDotAll; }
    bool extended() const { return options_ & kExtended; }
    bool hasNamedGroups() const { return hasNamedGroups_; }
    int32_t lastIndex() const { return lastIndex_; }
    void setLastIndex(int32_t i) { lastIndex_ = i; }

    // The script half's native accessors.
    String* get_source() const { return source(); }
    bool get_global() const { return global(); }
    bool get_ignoreCase() const { return ignoreCase(); }
    bool get_multiline() const { return multiline(); }
    bool get_dotall() const { return dotall(); }
    bool get_extended() const { return extended(); }
    int32_t get_lastIndex() const { return lastIndex_; }
    void set_lastIndex(int32_t i) { lastIndex_ = i; }
    // A subclass's instance initializer: the instance (made as the empty
    // group) takes the pattern and flags as a construction would.
    void _setPattern(Atom pattern, Atom flags);

private:
    class Subject;
    struct Match;
    // Reads the flags and compiles the pattern, in place of what the object
    // held; nestingOverflow_ reports a pattern nested too deeply.
    void setPattern(String* pattern, String* flags);
    // Shares other's pattern and options.
    void copyPattern(const RegExpObject* other);
    // Raises the stack overflow that setPattern recorded, if any.
    void reportNesting();
    // Takes the compiled pattern from the core's cache or compiles it.
    void compile(String* flagsKey);
    bool matchAt(Subject& s, int32_t byteOffset, Match& m);
    // The result Array of a match.
    Atom matchArray(Subject& s, const Match& m);
    template <class Emit>
    String* replaceWith(String* subject, Emit&& emit);

    HXgc::GCRCMember<String> source_;
    HXgc::GCRCMember<CompiledRegExp> compiled_;
    int32_t lastIndex_ = 0;
    uint32_t options_ = kUtf8;
    bool global_ = false;
    bool hasNamedGroups_ = false;
    // The pattern nested too deeply to compile; create reports it.
    bool nestingOverflow_ = false;
};

} // namespace qvmplus
