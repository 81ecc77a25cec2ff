// The sampler package's natives over a player core with a sampler (and,
// for Trace, a debugger), called as code of a localTrusted file: samples
// made from records of each kind, and Trace's levels and listener.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "api/system/HeadlessToplevelHost.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "api/system/SamplerScript.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/LocalFileTest.h"
#include "lib/tests/ScriptCaseRunner.h"
#include "lib_system_cases.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/CTGlobals.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::Sampler;

class SamplerNativesTest : public LocalFileTest {
protected:
    void SetUp() override {
        LocalFileTest::SetUp();
        globals->samplingAllowed = 1;
    }

    static std::string text(PlayerQvmCore* core, Atom a) {
        return qvmplus::UTF8StringCopy(core->atomToString(a)).c_str();
    }
};

TEST_F(SamplerNativesTest, RecordsOfEachKindBecomeSampleObjects) {
    run(false, [&](PlayerQvmCore* core, qvmplus::Toplevel* t) {
        ASSERT_NE(core->sampler(), nullptr);
        core->sampler()->startSampling();
        qvmplus::ScriptObject* factory = core->playerClass(t, "vantel.sampler:ClassFactory");
        ASSERT_NE(factory, nullptr);
        // Any object of the toplevel stands for the caller.
        qvmplus::ScriptObject* global = factory;
        qvmplus::String* run = core->internStaticLatin1("run");
        qvmplus::String* mainFile = core->internStaticLatin1("Main");
        // A pseudo frame named run in Main at line 12, one without a file
        // and a native frame (its first word 1: a 64-bit id, no name).
        const Sampler::Frame frames[3] = {{0, 12, uintptr_t(run), uintptr_t(mainFile)},
                                          {0, 3, uintptr_t(run), 0},
                                          {qvmplus::StackTrace::kNativeMarker, 7, 5, 1}};
        Sampler::Record stack;
        stack.type = Sampler::kStackSample;
        stack.time = 1234;
        stack.depth = 3;
        stack.frames = frames;
        qvmplus::ScriptObject* sample = SamplerScript::makeSample(global, factory, stack);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(text(core, field(t, sample, "time")), "1234");
        qvmplus::ScriptObject* array = qvmplus::QvmCore::atomToScriptObject(field(t, sample, "stack"));
        ASSERT_NE(array, nullptr);
        auto frameText = [&](int i) {
            qvmplus::ScriptObject* f =
                qvmplus::QvmCore::atomToScriptObject(array->getPropertyByIndex(uint32_t(i)));
            if (!f) return std::string();
            Atom argv[1] = {f->atom()};
            qvmplus::ScriptObject* method = qvmplus::QvmCore::atomToScriptObject(field(t, f, "toString"));
            return method ? text(core, method->call(0, argv)) : std::string();
        };
        EXPECT_EQ(frameText(0), "run()[Main:12]");
        EXPECT_EQ(frameText(1), "run()");
        EXPECT_EQ(frameText(2), "null()");
        qvmplus::ScriptObject* native = qvmplus::QvmCore::atomToScriptObject(array->getPropertyByIndex(2));
        EXPECT_EQ(text(core, field(t, native, "scriptID")), std::to_string(5 + (uint64_t(1) << 32)));
        EXPECT_EQ(text(core, field(t, native, "line")), "7");

        // Depth 0: no stack.
        stack.depth = 0;
        sample = SamplerScript::makeSample(global, factory, stack);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(field(t, sample, "stack"), qvmplus::nullObjectAtom);

        Sampler::Record deleted;
        deleted.type = Sampler::kDeleteObjectSample;
        deleted.time = 9;
        deleted.id = 42;
        deleted.size = 96;
        sample = SamplerScript::makeSample(global, factory, deleted);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(text(core, field(t, sample, "id")) + " " + text(core, field(t, sample, "size")), "42 96");

        // A new object: the object itself, its class and its size.
        qvmplus::ScriptObject* point = core->playerClass(t, "vantel.geom:Point")->constructNoArgs();
        Sampler::Record made;
        made.type = Sampler::kNewObjectSample;
        made.id = 7;
        made.object = uintptr_t(point);
        made.kind = uintptr_t(point->vtable());
        made.size = 0;
        sample = SamplerScript::makeSample(global, factory, made);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(field(t, sample, "object"), point->atom());
        EXPECT_EQ(field(t, sample, "type"), core->playerClass(t, "vantel.geom:Point")->atom());
        EXPECT_EQ(text(core, field(t, sample, "size")), std::to_string(point->memorySize()));

        // An allocation never typed: no object, its size kept.
        Sampler::Record allocation;
        allocation.type = Sampler::kAllocationSample;
        allocation.id = 8;
        allocation.object = uintptr_t(point);
        allocation.kind = Sampler::kKindUntyped;
        allocation.size = 40;
        sample = SamplerScript::makeSample(global, factory, allocation);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(field(t, sample, "object"), qvmplus::undefinedAtom);
        EXPECT_EQ(text(core, field(t, sample, "size")), "40");

        Sampler::Record unknown;
        unknown.type = 0x12345678u;
        EXPECT_EQ(SamplerScript::makeSample(global, factory, unknown), nullptr);

        // Making a frame runs script, which may stop sampling: the buffer the
        // record lies in is gone, and the sample is abandoned. Here the frame
        // class's constructor stops sampling.
        const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_system_cases::blockInfo;
        qvmplus::BlockNativeInfo blockRecord(&info);
        auto* playerToplevel = static_cast<PlayerToplevel*>(t);
        qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
            core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), t,
            playerToplevel->codeContext()->domainEnv->domain(), &blockRecord, core->apiVersion());
        qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
            core, t, qvmplus::QbcEnv::create(core, pool, playerToplevel->codeContext()));
        qvmplus::CoreStartup::runEntryScript(core, entry);
        qvmplus::ClassClosure* stoppingFrame = caseClassNamed(entry, pool, "StoppingFrame");
        ASSERT_NE(stoppingFrame, nullptr);
        qvmplus::ScriptObject* stopping = t->objectClass()->constructNoArgs();
        t->setPublicProperty(stopping->atom(), core->internStaticLatin1("SampleClass"),
                             field(t, factory, "SampleClass"));
        t->setPublicProperty(stopping->atom(), core->internStaticLatin1("StackFrameClass"),
                             stoppingFrame->atom());
        stack.depth = 3;
        const uint64_t generation = core->sampler()->bufferGeneration();
        EXPECT_EQ(SamplerScript::makeSample(global, stopping, stack), nullptr);
        EXPECT_NE(core->sampler()->bufferGeneration(), generation);
        EXPECT_FALSE(core->sampler()->recording());
    });
}

TEST_F(SamplerNativesTest, TraceLevelsAndListenerWithADebugger) {
    run(true, [&](PlayerQvmCore* core, qvmplus::Toplevel* t) {
        ASSERT_NE(core->debugger(), nullptr);
        auto* trace = dynamic_cast<qvmplus::TraceClass*>(core->playerClass(t, "vantel.trace:Trace"));
        ASSERT_NE(trace, nullptr);
        trace->setLevel(3, 1);
        EXPECT_EQ(trace->getLevel(1), 3);
        EXPECT_EQ(trace->getLevel(2), 0);
        trace->setLevel(3, 2);
        EXPECT_EQ(trace->getLevel(2), 3);
        trace->setLevel(4, 0);
        EXPECT_EQ(trace->getLevel(1), 4);
        EXPECT_EQ(trace->getListener(), nullptr);
        int32_t errorId = 0;
        std::string message;
        qvmplus::TryFrame frame(core);
        try {
            trace->setListener(core->intToAtom(5));
        } catch (const qvmplus::ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            qvmplus::ScriptObject* e = qvmplus::QvmCore::atomToScriptObject(thrown.exception->atom());
            errorId = e ? qvmplus::atomGetInt(field(t, e, "errorID")) : 0;
            message = e ? text(core, field(t, e, "message")) : "";
        }
        EXPECT_EQ(errorId, 1508);
        EXPECT_EQ(message, "Error #1508: The value specified for argument Function is invalid.");
        trace->setListener(qvmplus::nullObjectAtom);
        EXPECT_EQ(trace->getListener(), nullptr);
    });
}

} // namespace
} // namespace player::testing
