// The runner behind the player library's script cases: every case is a
// class whose static main traces lines that must equal the case's .out
// file. The cases of one folder are one compiled block; a suite reads it
// into a domain of its own choosing and calls one class's main per test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/TraceCapture.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {

// The case names the build lists, comma-separated.
inline std::vector<std::string> scriptCaseNames(const char* list) {
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');) names.push_back(name);
    return names;
}

// The text of DIR/NAME.out; an empty text and a failure when there is none.
inline std::string expectedCaseOutput(const char* dir, const std::string& name) {
    std::ifstream in(std::string(dir) + "/" + name + ".out", std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "no " << name << ".out";
        return std::string();
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The class of that name among the block's, as its script defines it.
inline qvmplus::ClassClosure* caseClassNamed(qvmplus::ScriptEnv* entry, qvmplus::PoolObject* pool,
                                             const std::string& name) {
    for (qvmplus::Traits* t : pool->classes) {
        if (!t || !t->itraits || qvmplus::UTF8StringCopy(t->itraits->name.get()).c_str() != name) continue;
        qvmplus::Multiname m(t->itraits->name.get(), t->itraits->ns.get());
        qvmplus::ScriptObject* global = entry->findDefinition(&m);
        const qvmplus::Atom value =
            entry->toplevel()->getPropertyByMultiname(global->atom(), m, global->vtable());
        if (qvmplus::ScriptObject* o = qvmplus::QvmCore::atomToScriptObject(value))
            return o->asClassClosure();
    }
    return nullptr;
}

// Reads the cases' block into ENV's domain under CONTEXT, runs its entry
// script and answers the class NAME; a missing class is a failure (null).
// Called inside a TryFrame of the player.
inline qvmplus::ClassClosure* loadCaseClass(PlayerQvmCore* core, qvmplus::Toplevel* toplevel,
                                            qvmplus::DomainEnv* env, qvmplus::CodeContext* context,
                                            const qvmplus::AotBlockInfo& info, const std::string& name) {
    qvmplus::BlockNativeInfo record(&info);
    qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
        core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel, env->domain(),
        &record, core->apiVersion());
    qvmplus::ScriptEnv* entry =
        qvmplus::CoreStartup::makeScriptEnvs(core, toplevel, qvmplus::QbcEnv::create(core, pool, context));
    qvmplus::CoreStartup::runEntryScript(core, entry);
    qvmplus::ClassClosure* cls = caseClassNamed(entry, pool, name);
    if (!cls) ADD_FAILURE() << "no class " << name;
    return cls;
}

// A case's uncaught throw, caught by FRAME: a failure naming the thrown value.
inline void failUncaught(PlayerQvmCore* core, qvmplus::TryFrame& frame, const qvmplus::ScriptThrow& e) {
    frame.resumeAfterThrow();
    ADD_FAILURE() << "uncaught: " << qvmplus::UTF8StringCopy(core->atomToString(e.exception->atom())).c_str();
}

// Loads the class NAME as loadCaseClass does and calls its static main;
// answers what was traced meanwhile. A missing class or an uncaught throw
// is a failure. Called inside the player.
inline std::string runScriptCase(PlayerQvmCore* core, qvmplus::Toplevel* toplevel, qvmplus::DomainEnv* env,
                                 qvmplus::CodeContext* context, const qvmplus::AotBlockInfo& info,
                                 const std::string& name, TraceCapture& capture) {
    qvmplus::TryFrame frame(core);
    try {
        qvmplus::ClassClosure* cls = loadCaseClass(core, toplevel, env, context, info, name);
        if (!cls) return std::string();
        const qvmplus::Atom main = toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1("main"));
        qvmplus::Atom argv[1] = {cls->atom()};
        qvmplus::QvmCore::atomToScriptObject(main)->call(0, argv);
        return capture.text();
    } catch (const qvmplus::ScriptThrow& e) {
        failUncaught(core, frame, e);
        return std::string();
    }
}

} // namespace player::testing
