// A small block compiled by hand, in the form the translator emits: its
// methods as C++ functions with native parameters (receiver first, MethodEnv*
// last) and per-shape invokers, its method code table, native method and
// native class tables, and its descriptor with the SHA-1 digest of its bytes.
// Shared by the tests of binding, call frames and exception frames until
// blocks come from the translator.
#pragma once

#include <vector>

#include "tools/qasm/Assembler.h"
#include "tools/qbcfile/BlockDigest.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/core/Atom.h"

namespace qvmplus {
class MethodEnv;
class ScriptObject;
class String;
} // namespace qvmplus

namespace qvmplus::aotfixture {

// Method indices of the block, in the order of its .method directives. A
// compiled block keeps no bodies (but those of methods with activations).
enum Method : uint32_t {
    kNative = 0,    // A.n, native
    kInterfaceM,    // I.m, no code
    kInterfaceInit, // I's constructor, no code
    kAInit,
    kACinit,
    kGetX, // A/get x
    kD1,   // d1 .. d4: d1 calls d2 calls d3 calls d4
    kD2,
    kD3,
    kD4,
    kMain,
    kFn2,    // function (a, b), unbound
    kFn0,    // function (), unbound
    kTyped,  // function (x:Number, y:int = 3):int, unbound
    kProbe,  // A.probe(b:Boolean, i:int, u:uint, n:Number, o:Object, s:String, a:A = null):Number
    kNoCode, // A.nc(x:int), a body but no compiled code
    kMix,    // A.mix(i:int, n:Number, s:String):String
    kOpt,    // A.opt(x:Number, y:int = 3):int
    kRest,   // A.rest(a:int, ...rest):int
    kArgs,   // A.args(a), uses arguments
    kBInit,  // B's constructor (k:int), a body but no compiled code
    kMethodCount
};

inline const char* kSource = R"(
.method @n
  flags native
.end
.method @im
.end
.method @ii
.end
.method @ai
.end
.method @ac
.end
.method @getx
.end
.method @d1
.end
.method @d2
.end
.method @d3
.end
.method @d4
.end
.method @main
.end
.method @fn2
  param *
  param *
.end
.method @fn0
.end
.method @typed
  returns "int"
  param "Number"
  param "int" = int 3
.end
.method @probe
  returns "Number"
  param "Boolean"
  param "int"
  param "uint"
  param "Number"
  param "Object"
  param "String"
  param "A" = null
.end
.method @nc
  param "int"
  .body
    returnvoid
.end
.method @mix
  returns "String"
  param "int"
  param "Number"
  param "String"
.end
.method @opt
  returns "int"
  param "Number"
  param "int" = int 3
.end
.method @rest
  returns "int"
  param "int"
  flags need_rest
.end
.method @args
  param *
  flags need_arguments
.end
.method @bi
  param "int"
  .body
    returnvoid
.end
.class @I "I"
  flags interface
  iinit @ii
  method "m" disp 1 @im
.end
.class @A "A"
  extends "Object"
  iinit @ai
  cinit @ac
  method "n" disp 1 @n
  getter "x" disp 2 @getx
  method "d1" disp 3 @d1
  method "d2" disp 4 @d2
  method "d3" disp 5 @d3
  method "d4" disp 6 @d4
  method "probe" disp 7 @probe
  method "nc" disp 8 @nc
  method "mix" disp 9 @mix
  method "opt" disp 10 @opt
  method "rest" disp 11 @rest
  method "args" disp 12 @args
.end
.class @B "B"
  extends "Object"
  iinit @bi
  slot "k" id 1 : "int" = int 5
.end
.script
  init @main
  class "I" id 1 @I
  class "A" id 2 @A
  class "B" id 3 @B
.end
)";

// The compiled methods (defined by the test that runs them; the binding
// test only takes their addresses).
Atom aotA_n(Atom receiver, MethodEnv* env);
Atom aotA_d1(Atom receiver, MethodEnv* env);
Atom aotA_d2(Atom receiver, MethodEnv* env);
Atom aotA_d3(Atom receiver, MethodEnv* env);
Atom aotA_d4(Atom receiver, MethodEnv* env);
void aotVoid(Atom receiver, MethodEnv* env);
double aotA_probe(ScriptObject* receiver, int32_t b, int32_t i, uint32_t u, double n, Atom o, String* s,
                  ScriptObject* a, MethodEnv* env);
// The one invoker shape these methods need: (receiver) → atom.
uintptr_t invokeAtomOfReceiver(MethodEnv* env, int32_t argc, uint64_t* args);
uintptr_t invokeVoidOfReceiver(MethodEnv* env, int32_t argc, uint64_t* args);
// probe's shape: seven typed parameters, the last optional; a Number result.
uintptr_t invokeProbe(MethodEnv* env, int32_t argc, uint64_t* args);
// The methods of the invoker tests and their invokers.
String* aotA_mix(ScriptObject* receiver, int32_t i, double n, String* s, MethodEnv* env);
int32_t aotA_opt(ScriptObject* receiver, double x, int32_t y, MethodEnv* env);
int32_t aotA_rest(ScriptObject* receiver, int32_t a, Atom* rest, uint32_t restCount, ScriptObject* restArray,
                  MethodEnv* env);
Atom aotA_args(ScriptObject* receiver, Atom a, Atom* rest, uint32_t restCount, ScriptObject* restArray,
               MethodEnv* env);
uintptr_t invokeMix(MethodEnv* env, int32_t argc, uint64_t* args);
uintptr_t invokeOpt(MethodEnv* env, int32_t argc, uint64_t* args);
uintptr_t invokeRest(MethodEnv* env, int32_t argc, uint64_t* args);
uintptr_t invokeArgs(MethodEnv* env, int32_t argc, uint64_t* args);

struct Block {
    std::vector<uint8_t> bytes = qasm::Assembler::assemble(kSource, "aot-fixture");
    AotMethodCode code[kMethodCount] = {
        {}, // native
        {}, // interface method
        {}, // interface constructor
        {reinterpret_cast<const void*>(&aotVoid), &invokeVoidOfReceiver},
        {reinterpret_cast<const void*>(&aotVoid), &invokeVoidOfReceiver},
        {reinterpret_cast<const void*>(&aotVoid), &invokeVoidOfReceiver},
        {reinterpret_cast<const void*>(&aotA_d1), &invokeAtomOfReceiver},
        {reinterpret_cast<const void*>(&aotA_d2), &invokeAtomOfReceiver},
        {reinterpret_cast<const void*>(&aotA_d3), &invokeAtomOfReceiver},
        {reinterpret_cast<const void*>(&aotA_d4), &invokeAtomOfReceiver},
        {reinterpret_cast<const void*>(&aotVoid), &invokeVoidOfReceiver},
        {}, // fn2
        {}, // fn0
        {}, // typed
        {reinterpret_cast<const void*>(&aotA_probe), &invokeProbe},
        {}, // nc
        {reinterpret_cast<const void*>(&aotA_mix), &invokeMix},
        {reinterpret_cast<const void*>(&aotA_opt), &invokeOpt},
        {reinterpret_cast<const void*>(&aotA_rest), &invokeRest},
        {reinterpret_cast<const void*>(&aotA_args), &invokeArgs},
        {}, // B's constructor
    };
    AotNativeMethod natives[2] = {
        {reinterpret_cast<const void*>(&aotA_n), 0, &invokeAtomOfReceiver, int32_t(kNative)},
        {},
    };
    // A's class object and instances have native types of no size of their
    // own: the instance size comes from the base.
    NativeClassEntry classes[2] = {
        {nullptr, 1, 0, 0, 0, 0, 1, 1, 0},
        {},
    };
    AotBlockInfo info;

    Block() {
        info.digest = qbc::blockDigest(bytes.data(), bytes.size());
        info.bytecode = bytes.data();
        info.bytecodeLength = bytes.size();
        info.methodCode = code;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // The 24 bytes content carries for this block.
    std::vector<uint8_t> reference() const {
        const AotBlockReference::Bytes r = AotBlockReference::of(info.digest);
        return std::vector<uint8_t>(r.begin(), r.end());
    }
};

} // namespace qvmplus::aotfixture
