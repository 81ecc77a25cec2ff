#include "tools/qaot/BlockEmitter.h"

#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "tools/qbcfile/BlockDigest.h"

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
        if (i % 16 == 0) out += i ? std::string("\n") + indent : std::string(indent);
        std::snprintf(buf, sizeof buf, "0x%02x,", bytes[i]);
        out += buf;
    }
    return out;
}

} // namespace

std::string BlockEmitter::declarations() {
    return "// The block's descriptor (its bytes, digest and compiled code) and the\n"
           "// 24 bytes content carries in its place.\n"
           "extern const AotBlockInfo blockInfo;\n"
           "extern const uint8_t blockReference[24];\n";
}

std::string BlockEmitter::descriptor(const std::string& header, const std::string& ns,
                                     const std::vector<uint8_t>& bytes, uint32_t methodCount,
                                     const std::vector<CompiledMethod>& methods) {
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
            out += "// " + k + "\n";
            out += "uintptr_t " + name + "(MethodEnv* env, int32_t, uint64_t* args) {\n";
            out += "    auto const f = reinterpret_cast<" + fn +
                   ">(const_cast<void*>(env->method()->entry()));\n";
            out += "    return " + toWord(s.result, "f(" + call + "env)") + ";\n}\n\n";
        }
        invokerFor[m.index] = it->second;
    }

    const std::array<uint8_t, 20> digest = qbc::blockDigest(bytes.data(), bytes.size());
    out += "alignas(8) const uint8_t kBytecode[] = {\n" + hexBytes(bytes.data(), bytes.size(), "    ") +
           "\n};\n\n";
    out += "const AotMethodCode kMethodCode[] = {\n";
    std::vector<bool> compiled(methodCount);
    for (const CompiledMethod& m : methods) compiled[m.index] = true;
    for (uint32_t i = 0; i < methodCount; i++)
        out += compiled[i] ? "    {reinterpret_cast<const void*>(&m" + std::to_string(i) + "), &" +
                                 invokerFor[i] + "},\n"
                           : "    {}, // " + std::to_string(i) + ": no compiled code\n";
    if (methodCount == 0) out += "    {},\n";
    out += "};\n\n} // namespace\n\n";
    out += "const AotBlockInfo blockInfo{\n";
    out += "    .digest = {" + hexBytes(digest.data(), digest.size(), "") + "},\n";
    out += "    .bytecode = kBytecode,\n";
    out += "    .bytecodeLength = sizeof kBytecode,\n";
    out += "    .debugRecords = {},\n";
    out += "    .methodCode = std::span<const AotMethodCode>(kMethodCode, " + std::to_string(methodCount) +
           "),\n";
    out += "    .interfaceLookups = {},\n";
    out += "    .activationInits = {},\n";
    out += "    .staticMultinameIndices = {},\n";
    out += "};\n\n";
    out += "const uint8_t blockReference[24] = {0x00,0x00,0x00,0x00," +
           hexBytes(digest.data(), digest.size(), "") + "};\n\n";
    out += "} // namespace " + ns + "\n";
    return out;
}

} // namespace qvmplus::qaot
