#include "tools/qaot/BlockEmitter.h"

#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "tools/qbcfile/Block.h"
#include "tools/qbcfile/BlockDigest.h"
#include "vm/qbcformat/QbcFormat.h"

namespace qvmplus::qaot {

namespace {

// A parameter or result of a compiled function's signature, by C++ type.
struct Shape {
    std::string result;
    std::vector<std::string> params; // receiver first; MethodEnv* not included
};

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    const size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Reads "R name(T1 a, T2 b, MethodEnv* env)" back into its types.
Shape shapeOf(const std::string& declaration) {
    Shape s;
    const size_t open = declaration.find('(');
    const size_t close = declaration.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        throw std::logic_error("not a function declaration: " + declaration);
    const std::string head = trim(declaration.substr(0, open));
    s.result = trim(head.substr(0, head.rfind(' ')));
    const std::string list = declaration.substr(open + 1, close - open - 1);
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        const std::string p = trim(list.substr(at, comma - at));
        const size_t space = p.rfind(' ');
        s.params.push_back(trim(space == std::string::npos ? p : p.substr(0, space)));
        at = comma + 1;
    }
    if (s.params.empty() || s.params.back() != "MethodEnv*")
        throw std::logic_error("a compiled function without its environment: " + declaration);
    s.params.pop_back();
    return s;
}

// The slot of an invoker's area read as a parameter of C++ type t.
std::string fromSlot(const std::string& t, size_t i) {
    const std::string a = "args[" + std::to_string(i) + "]";
    if (t == "Atom") return "Atom(" + a + ")";
    if (t == "int32_t") return "int32_t(" + a + ")";
    if (t == "uint32_t") return "uint32_t(" + a + ")";
    if (t == "double") return "std::bit_cast<double>(" + a + ")";
    return "reinterpret_cast<" + t + ">(" + a + ")";
}

// A result of C++ type t as the invoker's one word.
std::string toWord(const std::string& t, const std::string& e) {
    if (t == "Atom") return "uintptr_t(" + e + ")";
    if (t == "int32_t") return "uintptr_t(uint32_t(" + e + "))";
    if (t == "uint32_t") return "uintptr_t(" + e + ")";
    if (t == "double") return "std::bit_cast<uintptr_t>(" + e + ")";
    return "reinterpret_cast<uintptr_t>(" + e + ")";
}

std::string key(const Shape& s) {
    std::string k = s.result + "(";
    for (const std::string& p : s.params) k += p + ",";
    return k + ")";
}

std::string hexBytes(const uint8_t* bytes, size_t size, const char* indent) {
    std::string out;
    char buf[8];
    for (size_t i = 0; i < size; i++) {
        // Lines of 16 for the block's bytes; a short list (no indent) on one line.
        if (*indent && i % 16 == 0) out += i ? std::string("\n") + indent : std::string(indent);
        std::snprintf(buf, sizeof buf, "0x%02x,", bytes[i]);
        out += buf;
    }
    return out;
}

} // namespace

std::string BlockEmitter::pointerTypeOf(const std::string& declaration) {
    const Shape s = shapeOf(declaration);
    std::string type = s.result + " (*)(";
    for (const std::string& p : s.params) type += p + ", ";
    return type + "MethodEnv*)";
}

std::string BlockEmitter::declarations(const std::string& ns) {
    return "// The block's descriptor (its bytes, digest and compiled code) and the\n"
           "// 24 bytes content carries in its place.\n"
           "extern const AotBlockInfo blockInfo;\n"
           "extern const uint8_t blockReference[24];\n"
           "// Its native tables (ended by an entry of index -1) and its record as a\n"
           "// class library.\n"
           "extern const AotNativeMethod nativeMethods[] asm(\"" +
           symbolOf(ns, "nativeMethods") +
           "\");\n"
           "extern const NativeClassEntry nativeClasses[];\n"
           "extern const AotLibraryBlock libraryBlock;\n";
}

std::string BlockEmitter::symbolOf(const std::string& ns, const std::string& name) {
    std::string out;
    for (size_t i = 0; i < ns.size(); i++) {
        if (ns.compare(i, 2, "::") == 0) {
            out += '.';
            i++;
        } else {
            out += ns[i];
        }
    }
    return out + "." + name;
}

namespace {

// A function's declaration with its assembler name.
std::string labelled(const std::string& ns, const std::string& declaration) {
    const size_t open = declaration.find('(');
    const size_t space = declaration.rfind(' ', open);
    if (open == std::string::npos || space == std::string::npos)
        throw std::logic_error("not a function declaration: " + declaration);
    return declaration + " asm(\"" +
           BlockEmitter::symbolOf(ns, declaration.substr(space + 1, open - space - 1)) + "\")";
}

// A function of the emitted file itself, declared with its assembler name
// (its tables name it so) and kept though no C++ code refers to it.
std::string ownFunction(const std::string& ns, const std::string& head) {
    return "[[gnu::used]] " + labelled(ns, head) + ";\n";
}

} // namespace

std::string BlockEmitter::named(const std::string& ns, const std::string& declaration) {
    return "[[gnu::visibility(\"hidden\")]] " + labelled(ns, declaration);
}

namespace {

// The metadata of a definition by its name: item key (empty for a bare
// value) to value.
using Items = std::vector<std::pair<std::string, std::string>>;

bool findMetadata(const qbc::Block& b, const std::vector<uint32_t>& list, const char* name, Items& out) {
    for (uint32_t m : list) {
        if (m >= b.metadata.size()) continue;
        const qbc::Metadata& md = b.metadata[m];
        if (md.name == 0 || b.string(md.name) != name) continue;
        out.clear();
        for (const qbc::MetadataItem& it : md.items)
            out.emplace_back(it.key ? b.string(it.key) : std::string(), it.value ? b.string(it.value) : "");
        return true;
    }
    return false;
}

std::string item(const Items& items, const std::string& key) {
    for (const auto& [k, v] : items)
        if (k == key) return v;
    return std::string();
}

// Tables of 32-bit words the assembler lays out in read-only data of their
// own: each word a number or a function's offset from the first table's
// start (base), differences the linker resolves. A table of addresses would
// be relocated, so written, at every start of a position-independent
// program. Each table has its symbol, global where other files name it.
struct WordTables {
    std::string base;
    std::string text;

    WordTables(const std::string& section, const std::string& baseSymbol) : base(baseSymbol) {
        text = "asm(\".pushsection " + section + ",\\\"a\\\"\\n\"\n    \"  .balign 4\\n\"\n";
    }
    void start(const std::string& symbol, bool global) {
        if (global) text += "    \"  .globl " + symbol + "\\n  .hidden " + symbol + "\\n\"\n";
        text += "    \"" + symbol + ":\\n\"\n";
    }
    // The offset of a function (by its assembler name) or 0 for none.
    std::string offset(const std::string& symbol) const { return symbol.empty() ? "0" : symbol + "-" + base; }
    void row(const std::vector<std::string>& words) {
        text += "    \"  .4byte ";
        for (size_t i = 0; i < words.size(); i++) text += (i ? "," : "") + words[i];
        text += "\\n\"\n";
    }
    std::string end() const { return text + "    \"  .popsection\");\n\n"; }
};

std::string nameOf(const qbc::Block& b, uint32_t multiname) {
    if (multiname == 0 || multiname > b.multinames.size()) return "*";
    const qbc::Multiname& m = b.multiname(multiname);
    // An applied type (Vector.<T>) is a class type: its values are object
    // pointers in the compiled form, as they are for any other class.
    if (m.kind == qbc::mnkind::TypeName) return (m.base ? nameOf(b, m.base) : std::string("*")) + ".<>";
    return m.name ? b.string(m.name) : "*";
}

// The native form of a declared type, by its name: a C++ type, or "" for a
// pointer to an object (passed through NativeArg, which converts to the
// pointer type the implementation takes).
std::string nativeType(const std::string& type) {
    if (type == "int" || type == "Boolean") return "int32_t";
    if (type == "uint") return "uint32_t";
    if (type == "Number") return "double";
    if (type == "*" || type == "Object") return "Atom";
    return "";
}

std::string argument(const std::string& type, size_t slot) {
    const std::string t = nativeType(type);
    const std::string a = "args[" + std::to_string(slot) + "]";
    if (t.empty()) return "NativeArg{" + a + "}";
    return fromSlot(t, slot);
}

// The compiled form's C++ type of a declared type, by its name (a result
// "void" is an atom, undefined).
std::string compiledType(const std::string& type) {
    if (type == "String") return "String*";
    if (type == "Namespace") return "Namespace*";
    if (type == "void") return "Atom";
    const std::string t = nativeType(type);
    return t.empty() ? "ScriptObject*" : t;
}

// The compiled form's receiver of an instance method of a class: the
// value itself for the primitive classes, an atom for Object's own.
std::string receiverType(const std::string& className) {
    if (className == "Object") return "Atom";
    if (className == "String" || className == "Namespace" || className == "Number" || className == "int" ||
        className == "uint" || className == "Boolean")
        return compiledType(className);
    return "ScriptObject*";
}

bool primitive(const std::string& cppType) {
    return cppType == "double" || cppType == "bool" || cppType == "int32_t" || cppType == "uint32_t";
}

// The native's entry in the compiled form, through which compiled code calls
// it directly as it calls compiled methods: the values go into their slots
// and through the thunk to the C++ half.
std::string directEntry(const std::string& ns, const qbc::Block& b, const qbc::MethodInfo& m, size_t index,
                        const std::string& ownerClass, const std::string& thunk) {
    const std::string result = compiledType(nameOf(b, m.returnType));
    std::string params =
        (ownerClass.empty() ? std::string("ScriptObject*") : receiverType(ownerClass)) + " receiver";
    std::string slots = "slotWord(receiver)";
    for (size_t k = 0; k < m.paramTypes.size(); k++) {
        params += ", " + compiledType(nameOf(b, m.paramTypes[k])) + " p" + std::to_string(k + 1);
        slots += ", slotWord(p" + std::to_string(k + 1) + ")";
    }
    if (m.flags & (qbc::methodflag::NeedRest | qbc::methodflag::NeedArguments)) {
        params += ", Atom* restArgv, int32_t restArgc, ScriptObject* restArray";
        slots += ", slotWord(restArgv), slotWord(restArgc), slotWord(restArray)";
    }
    const std::string head = result + " direct" + std::to_string(index) + "(" + params + ", MethodEnv* env)";
    std::string out = ownFunction(ns, head) + head + " {\n";
    out += "    uint64_t args[] = {" + slots + "};\n";
    out += "    return wordAs<" + result + ">(" + thunk + "(env, " + std::to_string(m.paramTypes.size()) +
           ", args));\n}\n\n";
    return out;
}

struct NativeClass {
    std::string cls, instance;
    bool autoMethods = false;
};

} // namespace

std::vector<uint32_t> BlockEmitter::classesWithOwnObject(const qbc::Block& b) {
    std::vector<uint32_t> out;
    for (const qbc::Script& s : b.scripts)
        for (const qbc::Trait& t : s.traits) {
            Items items;
            if (t.kind == qbc::TraitKind::Class && t.index < b.classes.size() &&
                findMetadata(b, t.metadata, "native", items) && !item(items, "cls").empty())
                out.push_back(t.index);
        }
    return out;
}

std::string BlockEmitter::natives(const std::string& header, const std::string& ns, const qbc::Block& b,
                                  const std::vector<std::string>& nativeHeaders,
                                  std::vector<std::string>& errors) {
    // Which class each method belongs to, and how: the traits that name it.
    struct Owner {
        int cls = -1; // class index, -1: a script's function
        bool isStatic = false;
        const qbc::Trait* trait = nullptr;
    };
    std::vector<Owner> owners(b.methods.size());
    auto own = [&](const std::vector<qbc::Trait>& traits, int cls, bool isStatic) {
        for (const qbc::Trait& t : traits)
            if ((t.kind == qbc::TraitKind::Method || t.kind == qbc::TraitKind::Getter ||
                 t.kind == qbc::TraitKind::Setter || t.kind == qbc::TraitKind::Function) &&
                t.index < owners.size())
                owners[t.index] = Owner{cls, isStatic, &t};
    };
    std::vector<NativeClass> classes(b.instances.size());
    std::vector<bool> nativeClass(b.instances.size());
    std::string out = "// The native tables and thunks of the block " + ns + ", written by qaot.\n";
    out += "#include <bit>\n#include <concepts>\n#include <type_traits>\n\n#include \"" + header + "\"\n";
    out += "#include \"vm/runtime/AotDispatch.h\"\n#include \"vm/runtime/ClassClosure.h\"\n";
    out += "#include \"vm/runtime/RestValues.h\"\n";
    for (const std::string& h : nativeHeaders) out += "#include \"" + h + "\"\n";
    out += "\nnamespace " + ns + " {\n\nnamespace {\n\n";
    out += "// An object pointer in its slot, for the pointer type the implementation takes,\n"
           "// or as its atom for one that takes an atom (null the null object).\n"
           "struct NativeArg {\n"
           "    uint64_t bits;\n"
           "    template <class T>\n"
           "    operator T*() const {\n"
           "        return reinterpret_cast<T*>(bits);\n"
           "    }\n"
           "    template <class T>\n"
           "        requires std::same_as<T, Atom>\n"
           "    operator T() const {\n"
           "        return bits ? Atom(bits) | kObjectType : nullObjectAtom;\n"
           "    }\n"
           "};\n\n"
           "// A native result as the thunk's one word.\n"
           "// A compiled-form value in its 8-byte slot, and a thunk's word as one.\n"
           "template <class T>\n"
           "uint64_t slotWord(T v) {\n"
           "    if constexpr (std::is_pointer_v<T>)\n"
           "        return reinterpret_cast<uintptr_t>(v);\n"
           "    else if constexpr (std::is_floating_point_v<T>)\n"
           "        return std::bit_cast<uint64_t>(v);\n"
           "    else\n"
           "        return uint64_t(std::make_unsigned_t<T>(v));\n"
           "}\n"
           "template <class T>\n"
           "T wordAs(uintptr_t w) {\n"
           "    if constexpr (std::is_pointer_v<T>)\n"
           "        return reinterpret_cast<T>(w);\n"
           "    else if constexpr (std::is_floating_point_v<T>)\n"
           "        return std::bit_cast<T>(w);\n"
           "    else\n"
           "        return T(std::make_unsigned_t<T>(w));\n"
           "}\n\n"
           "template <class T>\n"
           "uintptr_t nativeWord(T v) {\n"
           "    if constexpr (std::is_pointer_v<T>)\n"
           "        return reinterpret_cast<uintptr_t>(v);\n"
           "    else if constexpr (std::is_floating_point_v<T>)\n"
           "        return std::bit_cast<uintptr_t>(double(v));\n"
           "    else if constexpr (sizeof(T) <= 4)\n"
           "        return uintptr_t(uint32_t(v));\n"
           "    else\n"
           "        return uintptr_t(v);\n"
           "}\n\n"
           "// A native result for a declared class type: an atom a C++ half gives is\n"
           "// untagged (null and undefined are the null pointer).\n"
           "template <class T>\n"
           "uintptr_t objectWord(T v) {\n"
           "    if constexpr (std::is_pointer_v<T>)\n"
           "        return reinterpret_cast<uintptr_t>(v);\n"
           "    else\n"
           "        return Atom(v) < 5 ? 0 : reinterpret_cast<uintptr_t>(atomPtr(Atom(v)));\n"
           "}\n\n"
           "// A native result for * or Object: an object pointer a C++ half gives is\n"
           "// made its atom.\n"
           "template <class T>\n"
           "uintptr_t atomWord(T v) {\n"
           "    if constexpr (std::is_convertible_v<T, ScriptObject*>)\n"
           "        return v ? static_cast<ScriptObject*>(v)->atom() : nullObjectAtom;\n"
           "    else\n"
           "        return nativeWord(v);\n"
           "}\n\n"
           "// Where the script slots of a native type start: after it, unless the\n"
           "// type holds them itself (slotsOffset()).\n"
           "template <class T>\n"
           "constexpr uint16_t nativeSlotsOffset() {\n"
           "    if constexpr (requires { T::slotsOffset(); })\n"
           "        return uint16_t(T::slotsOffset());\n"
           "    else\n"
           "        return uint16_t(sizeof(T));\n"
           "}\n\n"
           "// The class object of a native class C whose instances are I: instances\n"
           "// are made by I's creation function when it has one (a plain script object\n"
           "// by the plain one), else as the class object's constructor chooses.\n"
           "template <class C, class I>\n"
           "ClassClosure* makeNativeClass(VTable* cvtable) {\n"
           "    static_assert(std::is_constructible_v<C, VTable*>,\n"
           "                  \"a native class object is made from its class VTable alone\");\n"
           "    if constexpr (requires {\n"
           "                      { &I::createInstance } -> "
           "std::convertible_to<ClassClosure::CreateInstanceProc>;\n"
           "                  })\n"
           "        cvtable->ivtable()->setCreateInstanceProc(&I::createInstance);\n"
           "    else if constexpr (std::is_same_v<I, ScriptObject>)\n"
           "        cvtable->ivtable()->setCreateInstanceProc(&ClassClosure::createPlainInstance);\n"
           "    return ClassClosure::make<C>(cvtable);\n"
           "}\n\n";
    // The Array of a native's rest values, made from the values when the
    // caller passed none and the C++ half takes one (RestValues.h).
    out +=
        "struct RestArg {\n"
        "    MethodEnv* env;\n"
        "    const uint64_t* triple;\n"
        "    operator UnreadRestArray() const { return {}; }\n"
        "    template <class T>\n"
        "    operator T*() const {\n"
        "        ScriptObject* a = reinterpret_cast<ScriptObject*>(triple[2]);\n"
        "        if (!a) a = aotRestArrayOf(env, reinterpret_cast<Atom*>(triple[0]), int32_t(triple[1]));\n"
        "        return reinterpret_cast<T*>(a);\n"
        "    }\n"
        "};\n\n";
    for (const qbc::Script& s : b.scripts) {
        own(s.traits, -1, false);
        for (const qbc::Trait& t : s.traits) {
            Items items;
            if (t.kind != qbc::TraitKind::Class || t.index >= classes.size() ||
                !findMetadata(b, t.metadata, "native", items))
                continue;
            nativeClass[t.index] = true;
            classes[t.index] =
                NativeClass{item(items, "cls"), item(items, "instance"), item(items, "methods") == "auto"};
        }
    }
    for (size_t c = 0; c < b.instances.size(); c++) {
        own(b.instances[c].traits, int(c), false);
        if (c < b.classes.size()) own(b.classes[c].traits, int(c), true);
    }

    const std::string tableSymbol = symbolOf(ns, "nativeMethods");
    WordTables methodTable(".rodata." + tableSymbol, tableSymbol);
    methodTable.start(tableSymbol, true);
    for (size_t i = 0; i < b.methods.size(); i++) {
        const qbc::MethodInfo& m = b.methods[i];
        if (!(m.flags & qbc::methodflag::Native)) continue;
        const std::string display = m.name ? b.string(m.name) : "method " + std::to_string(i);
        const Owner& o = owners[i];
        Items items;
        std::string callee; // a free function taking the receiver first
        std::string member; // or a member of the receiver's C++ type
        std::string self;
        if (o.trait && findMetadata(b, o.trait->metadata, "native", items) && !items.empty() &&
            items[0].first.empty()) {
            callee = items[0].second;
        } else if (o.cls >= 0 && nativeClass[size_t(o.cls)] && classes[size_t(o.cls)].autoMethods) {
            const NativeClass& nc = classes[size_t(o.cls)];
            self = o.isStatic ? nc.cls : nc.instance;
            const std::string base = nameOf(b, o.trait->name);
            member = o.trait->kind == qbc::TraitKind::Getter   ? "get_" + base
                     : o.trait->kind == qbc::TraitKind::Setter ? "set_" + base
                                                               : base;
            if (self.empty() || primitive(self)) {
                errors.push_back("native method " + display + ": its receiver has no C++ class (give it " +
                                 "native(\"Type::function\"))");
                continue;
            }
        } else {
            errors.push_back("native method " + display +
                             ": no C++ name (neither native(\"...\") on it nor " +
                             "methods=\"auto\" on a native class)");
            continue;
        }
        std::string args;
        size_t slot = 1;
        for (uint32_t p : m.paramTypes) {
            args += (args.empty() ? "" : ", ") + argument(nameOf(b, p), slot);
            slot++;
        }
        const bool rest = m.flags & (qbc::methodflag::NeedRest | qbc::methodflag::NeedArguments);
        if (rest) // the rest triple
            args += std::string(args.empty() ? "" : ", ") + "reinterpret_cast<Atom*>(args[" +
                    std::to_string(slot) + "]), uint32_t(args[" + std::to_string(slot + 1) +
                    "]), RestArg{env, args + " + std::to_string(slot) + "}";
        const std::string thunk = "thunk" + std::to_string(i);
        std::string call;
        if (!member.empty()) {
            const std::string check = "defines" + std::to_string(i);
            out += "template <class T>\nconcept " + check + " = requires { &T::" + member + "; };\n";
            out += "static_assert(" + check + "<" + self + ">, \"native method " + display +
                   " is not defined in C++: " + self + "::" + member + "\");\n";
            call = "reinterpret_cast<" + self + "*>(args[0])->" + member + "(" + args + ")";
        } else {
            call = callee + "(NativeArg{args[0]}" + (args.empty() ? "" : ", ") + args + ")";
        }
        out += "// " + display + "\n";
        const std::string thunkHead =
            "uintptr_t " + thunk + "(MethodEnv*" + (rest ? " env" : "") + ", int32_t, uint64_t* args)";
        out += ownFunction(ns, thunkHead) + thunkHead + " {\n";
        const std::string resultType = nameOf(b, m.returnType);
        if (resultType == "void")
            out += "    " + call + ";\n    return undefinedAtom;\n}\n\n";
        else if (nativeType(resultType).empty() && compiledType(resultType) == "ScriptObject*")
            out += "    return objectWord(" + call + ");\n}\n\n";
        else if (resultType == "*" || resultType == "Object")
            out += "    return atomWord(" + call + ");\n}\n\n";
        else
            out += "    return nativeWord(" + call + ");\n}\n\n";
        out += directEntry(
            ns, b, m, i, o.cls >= 0 && !o.isStatic ? nameOf(b, b.instances[size_t(o.cls)].name) : "", thunk);
        // {handler, thunk, method index, adjust}
        methodTable.row({methodTable.offset(symbolOf(ns, "direct" + std::to_string(i))),
                         methodTable.offset(symbolOf(ns, thunk)), std::to_string(i), "0"});
    }
    methodTable.row({"0", "0", "-1", "0"});

    std::string classTable = "const NativeClassEntry nativeClasses[] = {\n";
    for (size_t c = 0; c < classes.size(); c++) {
        if (!nativeClass[c]) continue;
        const NativeClass& nc = classes[c];
        Items items;
        std::string construct;
        for (const qbc::Script& s : b.scripts)
            for (const qbc::Trait& t : s.traits)
                if (t.kind == qbc::TraitKind::Class && t.index == c &&
                    findMetadata(b, t.metadata, "native", items))
                    construct = item(items, "construct");
        auto size = [](const std::string& t) {
            return t.empty() ? std::string("0") : "uint16_t(sizeof(" + t + "))";
        };
        // A type whose script slots lie inside it says where they start.
        auto slots = [](const std::string& t) {
            return t.empty() ? std::string("0") : "nativeSlotsOffset<" + t + ">()";
        };
        // Without a C++ class object the runtime makes a default one.
        const std::string instance = nc.instance.empty() || primitive(nc.instance) ? "void" : nc.instance;
        const std::string factory =
            nc.cls.empty() ? "nullptr"
                           : "&makeNativeClass<" + nc.cls + ", std::remove_pointer_t<" + instance + ">>";
        classTable += "    {" + factory + ", " + std::to_string(c) + ", " + size(nc.cls) + ", " +
                      slots(nc.cls) + ", " + size(nc.instance) + ", " + slots(nc.instance) + ", " +
                      (construct == "override" || construct == "instance" ? "1" : "0") + ", " +
                      (construct == "restricted-check" || construct == "abstract-restricted" ? "1" : "0") +
                      ", " + (construct == "abstract" || construct == "abstract-restricted" ? "1" : "0") +
                      ", " + (nc.cls.empty() ? "0" : "1") + "},\n";
    }
    classTable += "    {},\n};\n\n";
    out += "} // namespace\n\n" + methodTable.end() + classTable;
    out += "const AotLibraryBlock libraryBlock{&blockInfo, nullptr, nativeMethods, nativeClasses, " +
           std::to_string(b.methods.size()) + ", " + std::to_string(b.instances.size()) +
           ", nativeMethods};\n\n";
    out += "} // namespace " + ns + "\n";
    return out;
}

std::vector<uint16_t> BlockEmitter::runTable(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    std::vector<uint16_t> out;
    uint32_t runStart = 0; // first id of the run before
    for (size_t i = 0; i < pairs.size();) {
        size_t j = i + 1;
        while (j < pairs.size() && pairs[j].first == pairs[j - 1].first + 1) j++;
        out.push_back(uint16_t(j - i));
        out.push_back(uint16_t(pairs[i].first - runStart));
        runStart = pairs[i].first;
        for (size_t k = i; k < j; k++) out.push_back(uint16_t(pairs[k].second));
        i = j;
    }
    out.push_back(0);
    return out;
}

namespace {

std::string wordList(const std::vector<uint32_t>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); i++) out += (i ? ", " : "") + std::to_string(words[i]) + "u";
    return out;
}

} // namespace

std::string BlockEmitter::descriptor(const std::string& header, const std::string& ns,
                                     const std::vector<uint8_t>& bytes, uint32_t methodCount,
                                     const std::vector<CompiledMethod>& methods,
                                     const DescriptorTables& tables) {
    std::string out = "// The descriptor of the block " + ns + ", written by qaot.\n";
    out += "#include <bit>\n\n#include \"" + header + "\"\n\n";
    out += "namespace " + ns + " {\n\nnamespace {\n\n";

    // One invoker per shape; the method to call is the environment's.
    std::map<std::string, std::string> invokerOf;
    std::vector<std::string> invokerFor(methodCount);
    for (const CompiledMethod& m : methods) {
        if (m.index >= methodCount) throw std::logic_error("a method index beyond the block's methods");
        const Shape s = shapeOf(m.declaration);
        const std::string k = key(s);
        auto it = invokerOf.find(k);
        if (it == invokerOf.end()) {
            const std::string name = "invoke" + std::to_string(invokerOf.size());
            it = invokerOf.emplace(k, name).first;
            std::string fn = s.result + " (*)(";
            std::string call;
            for (size_t i = 0; i < s.params.size(); i++) {
                fn += s.params[i] + ", ";
                call += fromSlot(s.params[i], i) + ", ";
            }
            fn += "MethodEnv*)";
            const std::string head = "uintptr_t " + name + "(MethodEnv* env, int32_t, uint64_t* args)";
            out += "// " + k + "\n";
            out += ownFunction(ns, head) + head + " {\n";
            out += "    auto const f = reinterpret_cast<" + fn +
                   ">(const_cast<void*>(env->method()->entry()));\n";
            out += "    return " + toWord(s.result, "f(" + call + "env)") + ";\n}\n\n";
        }
        invokerFor[m.index] = it->second;
    }

    const std::array<uint8_t, 20> digest = qbc::blockDigest(bytes.data(), bytes.size());
    out += "alignas(8) const uint8_t kBytecode[] = {\n" + hexBytes(bytes.data(), bytes.size(), "    ") +
           "\n};\n\n";
    // The method code table and the activations' initializers, as offsets
    // from the method code table's start.
    const std::string codeSymbol = symbolOf(ns, "kMethodCode");
    WordTables codeTables(".rodata." + codeSymbol, codeSymbol);
    codeTables.start(codeSymbol, false);
    std::vector<bool> compiled(methodCount);
    for (const CompiledMethod& m : methods) compiled[m.index] = true;
    for (uint32_t i = 0; i < methodCount; i++)
        codeTables.row(
            compiled[i] ? std::vector<std::string>{codeTables.offset(symbolOf(ns, "m" + std::to_string(i))),
                                                   codeTables.offset(symbolOf(ns, invokerFor[i]))}
                        : std::vector<std::string>{"0", "0"});
    if (methodCount == 0) codeTables.row({"0", "0"});

    // Interface lookups: one function per distinct run table.
    std::map<std::vector<uint16_t>, std::string> lookupOf;
    std::vector<std::string> lookupFor(tables.interfaceLookups.size());
    for (size_t c = 0; c < tables.interfaceLookups.size(); c++) {
        if (tables.interfaceLookups[c].empty()) continue;
        const std::vector<uint16_t> runs = runTable(tables.interfaceLookups[c]);
        auto it = lookupOf.find(runs);
        if (it == lookupOf.end()) {
            const std::string name = "lookup" + std::to_string(lookupOf.size());
            it = lookupOf.emplace(runs, name).first;
            std::string list;
            for (size_t k = 0; k < runs.size(); k++) list += (k ? ", " : "") + std::to_string(runs[k]);
            out += "const uint16_t " + name + "Runs[] = {" + list + "};\n";
            out += "uint32_t " + name + "(uint32_t id) {\n    return sparseRunLookup(int32_t(id), " + name +
                   "Runs);\n}\n\n";
        }
        lookupFor[c] = it->second;
    }
    const bool anyLookup = !lookupOf.empty();
    if (anyLookup) {
        out += "const AotInterfaceLookup kInterfaceLookups[] = {\n";
        for (size_t c = 0; c < lookupFor.size(); c++)
            out += lookupFor[c].empty() ? "    nullptr, // class " + std::to_string(c) + "\n"
                                        : "    &" + lookupFor[c] + ", // class " + std::to_string(c) + "\n";
        out += "};\n\n";
    }
    const std::string initSymbol = symbolOf(ns, "kActivationInits");
    if (!tables.activationInits.empty()) {
        std::vector<int64_t> initOf(methodCount, -1);
        for (const auto& [m, init] : tables.activationInits)
            if (m < methodCount && init < methodCount) initOf[m] = init;
        codeTables.start(initSymbol, false);
        for (uint32_t i = 0; i < methodCount; i++)
            codeTables.row(initOf[i] < 0
                               ? std::vector<std::string>{"-1", "0"}
                               : std::vector<std::string>{
                                     std::to_string(initOf[i]),
                                     codeTables.offset(symbolOf(ns, "m" + std::to_string(initOf[i])))});
    }
    if (!tables.staticMultinames.empty())
        out += "const uint32_t kStaticMultinames[] = {" + wordList(tables.staticMultinames) + "};\n";
    if (!tables.definitionNames.empty())
        out += "const uint32_t kDefinitionNames[] = {" + wordList(tables.definitionNames) + "};\n";
    if (!tables.vectorTypes.empty()) {
        static const char* const kKeys[] = {"kAny", "kName", "kEntry"};
        out += "const AotVectorType kVectorTypes[] = {\n";
        for (const DescriptorTables::VectorType& v : tables.vectorTypes)
            out += std::string("    {AotVectorType::Key::") + kKeys[v.key < 3 ? v.key : 0] + ", " +
                   std::to_string(v.keyIndex) + ", " + std::to_string(v.typeName) + "}, // " + v.display +
                   "\n";
        out += "};\n";
    }
    if (!tables.stringPositions.empty())
        out += "const uint32_t kStringPositions[] = {" + wordList(tables.stringPositions) + "};\n";
    if (!tables.multinamePositions.empty())
        out += "const uint32_t kMultinamePositions[] = {" + wordList(tables.multinamePositions) + "};\n";
    if (!tables.methodHeaders.empty()) {
        out += "const AotMethodHeader kMethodHeaders[] = {\n";
        for (const auto& [position, nameAndFlags] : tables.methodHeaders)
            out += "    {" + std::to_string(position) + "u, " + std::to_string(nameAndFlags) + "u},\n";
        out += "};\n";
    }
    out += "\n} // namespace\n\n";
    out += "extern const AotMethodCode kMethodCode[] asm(\"" + codeSymbol + "\");\n";
    if (!tables.activationInits.empty())
        out += "extern const AotActivationInit kActivationInits[] asm(\"" + initSymbol + "\");\n";
    out += codeTables.end();
    out += "const AotBlockInfo blockInfo{\n";
    out += "    .digest = {" + hexBytes(digest.data(), digest.size(), "") + "},\n";
    out += "    .bytecode = kBytecode,\n";
    out += "    .bytecodeLength = sizeof kBytecode,\n";
    out += "    .debugRecords = {},\n";
    out += "    .methodCode = std::span<const AotMethodCode>(kMethodCode, " + std::to_string(methodCount) +
           "),\n";
    out += "    .codeBase = kMethodCode,\n";
    out += anyLookup ? "    .interfaceLookups = kInterfaceLookups,\n" : "    .interfaceLookups = {},\n";
    out += tables.activationInits.empty()
               ? "    .activationInits = {},\n"
               : "    .activationInits = std::span<const AotActivationInit>(kActivationInits, " +
                     std::to_string(methodCount) + "),\n";
    out += tables.staticMultinames.empty() ? "    .staticMultinameIndices = {},\n"
                                           : "    .staticMultinameIndices = kStaticMultinames,\n";
    out += tables.definitionNames.empty() ? "    .definitionNameIndices = {},\n"
                                          : "    .definitionNameIndices = kDefinitionNames,\n";
    out += tables.vectorTypes.empty() ? "    .vectorTypes = {},\n" : "    .vectorTypes = kVectorTypes,\n";
    out += "    .callSiteCount = " + std::to_string(tables.callSiteCount) + ",\n";
    out += "    .nameSiteCount = " + std::to_string(tables.nameSiteCount) + ",\n";
    out += "    .functionSiteCount = " + std::to_string(tables.functionSiteCount) + ",\n";
    out += "    .layoutRunCount = " + std::to_string(tables.layoutRunCount) + ",\n";
    auto table = [](bool empty, const char* name) { return empty ? std::string("{}") : std::string(name); };
    out += "    .layout = {.strings = " + table(tables.stringPositions.empty(), "kStringPositions") +
           ", .stringsEnd = " + std::to_string(tables.stringsEnd) +
           ", .multinames = " + table(tables.multinamePositions.empty(), "kMultinamePositions") +
           ", .multinamesEnd = " + std::to_string(tables.multinamesEnd) +
           ", .methods = " + table(tables.methodHeaders.empty(), "kMethodHeaders") +
           ", .methodsEnd = " + std::to_string(tables.methodsEnd) + "},\n";
    out += "};\n\n";
    out += "const uint8_t blockReference[24] = {0x00,0x00,0x00,0x00," +
           hexBytes(digest.data(), digest.size(), "") + "};\n\n";
    out += "} // namespace " + ns + "\n";
    return out;
}

} // namespace qvmplus::qaot
