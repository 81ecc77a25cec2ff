// The end of a streamed load, compatibility levels, code contexts and the
// records a content file keeps.
#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/RequestRecord.h"
#include "tools/qvfbuild/QvfBuilder.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/QvmCore.h"

using namespace contenttest;
using player::ScriptPlayer;

namespace {

class TestCore : public qvmplus::QvmCore {
public:
    explicit TestCore(HXgc::GC* gc) : QvmCore(gc, 0) {}
    qvmplus::Toplevel* createToplevel(qvmplus::QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return 0; }
    void interrupt(qvmplus::Toplevel*, int32_t) override {}
    void stackOverflow(qvmplus::Toplevel*) override {}
};

struct CoreHost : FakeHost {
    qvmplus::QvmCore* core = nullptr;
    std::vector<std::string> calls;
    qvmplus::QvmCore* vmCore() override { return core; }
};

// Records its completions.
class RecordingPlayer : public ScriptPlayer {
public:
    explicit RecordingPlayer(CoreHost* host) : ScriptPlayer(host), host_(host) {}
    void loadComplete(bool success, int version) override {
        host_->calls.push_back("complete " + std::to_string(success) + " " + std::to_string(version));
        ScriptPlayer::loadComplete(success, version);
    }

private:
    CoreHost* host_;
};

std::vector<uint8_t> movieOfVersion(uint8_t version) {
    std::vector<uint8_t> f = readFixture("movie.uqv");
    f[3] = version;
    return f;
}

class ContentStreaming : public HXgc::CollectorTest {
protected:
    // What a test's counted objects record their deaths in: a member, since
    // the collector finalizes those still alive in TearDown.
    int destroyed = 0;
};

} // namespace

TEST_F(ContentStreaming, CompatibilityLevels) {
    // A core is a root of its collector: made with new, as roots are.
    std::unique_ptr<TestCore> core(new TestCore(gc));
    struct Case {
        uint8_t version;
        int level;
    };
    for (Case c : {Case{9, 0}, Case{10, 1}, Case{21, 12}, Case{22, 13}, Case{30, 13}}) {
        SCOPED_TRACE(int(c.version));
        EXPECT_EQ(ScriptPlayer::compatibilityLevelFor(c.version), c.level);
        std::vector<uint8_t> f = movieOfVersion(c.version);
        for (bool withCore : {false, true}) {
            CoreHost host;
            host.core = withCore ? core.get() : nullptr;
            ScriptPlayer p(&host);
            p.pushData(f.data(), int32_t(f.size()), 0);
            qvmplus::CompatibilityFlags* flags = p.compatibilityLevel();
            ASSERT_NE(flags, nullptr);
            EXPECT_EQ(flags->bits, qvmplus::CompatibilityFlags::bitsForVersion(c.level));
            EXPECT_EQ(p.compatibilityLevel(), flags); // made once
            EXPECT_EQ(gc->pageType(flags) != HXgc::kPageNone, withCore);
        }
    }
    // Before any header the version rules answer 22: level 13.
    CoreHost host;
    ScriptPlayer p(&host);
    EXPECT_EQ(p.compatibilityLevel()->bits, qvmplus::CompatibilityFlags::bitsForVersion(13));
}

TEST_F(ContentStreaming, CodeContext) {
    std::unique_ptr<TestCore> core(new TestCore(gc));
    CoreHost host;
    host.core = core.get();
    ScriptPlayer p(&host);
    auto* security = reinterpret_cast<player::SecurityContext*>(&host);
    p.setSecurityContext(security);
    std::unique_ptr<player::PlayerCodeContext> context(p.newCodeContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->player, &p);
    EXPECT_EQ(context->securityContext, security);
    EXPECT_EQ(context->compatibilityFlags, p.compatibilityLevel());
    EXPECT_EQ(context->domainEnv, nullptr);
}

namespace {

[[gnu::noinline]] void attachCounted(ScriptPlayer& p, HXgc::GC* gc, int* destroyed) {
    p.setAttachedObject(new (gc->allocate(sizeof(HXgc::Counted), 0x17)) HXgc::Counted(destroyed));
}

} // namespace

TEST_F(ContentStreaming, AttachedObjectLivesWithTheFile) {
    std::unique_ptr<TestCore> core(new TestCore(gc));
    CoreHost host;
    host.core = core.get();
    ScriptPlayer p(&host);
    attachCounted(p, gc, &destroyed);
    HXgc::graph::wipeStack();
    gc->collect(false, true);
    gc->collect(false, true);
    EXPECT_EQ(destroyed, 0);
    ASSERT_NE(p.attachedObject(), nullptr);
    EXPECT_NE(gc->pageType(p.attachedObject()), HXgc::kPageNone);
}

namespace {

// A counted object that records its death, as the script objects a host
// makes for a content file are.
struct CountedObject : HXgc::RCObject {
    explicit CountedObject(int* deaths) : deaths(deaths) {}
    ~CountedObject() override { ++*deaths; }
    int* deaths;
};

[[gnu::noinline]] void* makeCountedObject(HXgc::GC* gc, int* deaths) {
    return new (gc->allocate(sizeof(CountedObject),
                             HXgc::GC::kReferenceCounted | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize))
        CountedObject(deaths);
}

} // namespace

// Only script-version-3 content has a parameters object; it is made once
// and lives with the file. It is a counted script object: the file's slot
// counts it, so that neither a zero-count reap nor a collection frees it
// while the file holds it, and the file releases it when it goes.
TEST_F(ContentStreaming, ParametersObject) {
    std::unique_ptr<TestCore> core(new TestCore(gc));
    struct Host : CoreHost {
        HXgc::GC* gc = nullptr;
        int made = 0;
        int destroyed = 0;
        void* newParametersObject(ScriptPlayer*) override {
            ++made;
            return makeCountedObject(gc, &destroyed);
        }
    };
    qvfbuild::TagWriter attributes;
    attributes.u32(0x08);
    qvfbuild::QvfBuilder b;
    b.setVersion(10);
    b.addTag(69, attributes);
    b.addTag(1, std::vector<uint8_t>{});
    const std::vector<uint8_t> ql3 = b.build();
    const std::vector<uint8_t> legacy = movieOfVersion(10);
    for (bool usesQL3 : {false, true}) {
        SCOPED_TRACE(usesQL3);
        Host host;
        host.core = core.get();
        host.gc = gc;
        {
            ScriptPlayer p(&host);
            const std::vector<uint8_t>& f = usesQL3 ? ql3 : legacy;
            p.pushData(f.data(), int32_t(f.size()), 0);
            void* object = p.parametersObject();
            EXPECT_EQ(object != nullptr, usesQL3);
            EXPECT_EQ(p.parametersObject(), object);
            EXPECT_EQ(host.made, usesQL3 ? 1 : 0);
            if (object) {
                EXPECT_EQ(static_cast<HXgc::RCObject*>(object)->refCount(), 1u);
            }
            object = nullptr;
            HXgc::graph::wipeStack();
            gc->reapZeroCountTable(false);
            gc->collect(false, true);
            gc->reapZeroCountTable(false);
            EXPECT_EQ(host.destroyed, 0);
            EXPECT_EQ(p.parametersObject() != nullptr, usesQL3);
            EXPECT_EQ(host.made, usesQL3 ? 1 : 0); // still the first one
        }
        // Gone with the file: it is released and dies at the next reap.
        gc->reapZeroCountTable(false);
        EXPECT_EQ(host.destroyed, usesQL3 ? 1 : 0);
    }
}

TEST_F(ContentStreaming, FinishStream) {
    std::vector<uint8_t> file = readFixture("movie.uqv");
    std::vector<uint8_t> root9 = movieOfVersion(9);
    {
        // Held data is pushed, then the pending completion reported with
        // the root's version.
        CoreHost host;
        ScriptPlayer root(&host);
        root.pushData(root9.data(), int32_t(root9.size()), 0);
        host.root = &root;
        RecordingPlayer p(&host);
        p.setHoldMode(4);
        p.pushData(file.data(), int32_t(file.size()), 0);
        EXPECT_EQ(p.heldBytes().size(), file.size());
        EXPECT_EQ(p.dataLimit(), 0);
        p.setCompletionPending(true);
        p.finishStream(true);
        EXPECT_TRUE(p.heldBytes().empty());
        EXPECT_EQ(p.dataLimit(), int32_t(file.size()));
        EXPECT_EQ(p.framesLoaded(), ScriptPlayer::kAllFramesLoaded);
        EXPECT_FALSE(p.completionPending());
        EXPECT_EQ(host.calls, std::vector<std::string>{"complete 1 9"});
    }
    {
        // No header was read: the version without a root player is the
        // file's own.
        CoreHost host;
        RecordingPlayer p(&host);
        p.setCompletionPending(true);
        p.finishStream(true);
        EXPECT_EQ(host.calls, (std::vector<std::string>{"complete 1 22"}));
        // Nothing pending any more: a second end reports nothing.
        p.finishStream(true);
        EXPECT_EQ(host.calls.size(), 1u);
    }
    {
        CoreHost host;
        RecordingPlayer p(&host);
        p.finishStream(false);
        EXPECT_EQ(host.calls, std::vector<std::string>{"complete 0 22"});
    }
    {
        CoreHost host;
        RecordingPlayer p(&host);
        p.setHoldMode(4);
        p.pushData(file.data(), int32_t(file.size()), 0);
        p.setCompletionPending(true);
        p.markClosed();
        p.finishStream(true);
        p.finishStream(false);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(p.dataLimit(), 0);
    }
}

TEST_F(ContentStreaming, ReplacedRequestRecordIsDeleted) {
    struct Record : player::RequestRecord {
        explicit Record(int* deleted) : deleted(deleted) {}
        ~Record() override { ++*deleted; }
        int* deleted;
    };
    int deleted = 0;
    {
        CoreHost host;
        ScriptPlayer p(&host);
        p.setRequestRecord(new Record(&deleted));
        auto* second = new Record(&deleted);
        p.setRequestRecord(second);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(p.requestRecord(), second);
    }
    EXPECT_EQ(deleted, 2);
}
