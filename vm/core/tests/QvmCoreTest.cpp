// The VM core's construction and teardown: constant strings, the shared
// one-character and empty strings, the public namespaces of every API
// version, the caches, the compatibility records and the frame walks.
#include <cmath>
#include <cstring>

#include "vm/core/CallStackEntry.h"
#include "vm/core/CodeContext.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/QCache.h"
#include "vm/core/QvmCoreAutoEnter.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

TEST_F(QvmCoreTest, ConstantStringsAreInternedStaticStringsOfTheirTexts) {
    const std::pair<String*, const char*> constants[] = {
        {core->kstr_constructor, "constructor"},
        {core->kstr_empty, ""},
        {core->kstr_undefined, "undefined"},
        {core->kstr_anonymous, "<anonymous>"},
        {core->kstr_processing_instruction, "processing-instruction"},
        {core->kstr_xml_uri, "http://www.w3.org/XML/1998/namespace"},
        {core->kstr_vector_object, "Vector.<*>"},
        {core->kstr_ExecPolicy, "ExecPolicy"},
        {core->kstr_OSR, "OSR"},
    };
    for (auto [s, expected] : constants) {
        ASSERT_NE(s, nullptr) << expected;
        EXPECT_EQ(text(s), expected);
        EXPECT_TRUE(s->isInterned()) << expected;
        EXPECT_EQ(core->internStaticLatin1(expected), s) << expected;
    }
    EXPECT_TRUE(core->kstr_toString->isStatic());
    EXPECT_EQ(core->booleanString(false), core->kstr_false);
    EXPECT_EQ(core->booleanString(true), core->kstr_true);
    EXPECT_EQ(text(core->workerStateName(0)), "none");
    EXPECT_EQ(text(core->workerStateName(9)), "exception");
    EXPECT_TRUE(std::isnan(atomGetDouble(core->nanAtom())));
    EXPECT_EQ(QvmCore::currentCore(), core);
}

TEST_F(QvmCoreTest, TinyStringsComeFromTheCoresSlots) {
    for (uint32_t code = 0; code < 128; ++code) {
        String* one = core->oneCharString(code);
        ASSERT_EQ(one->length(), 1);
        EXPECT_EQ(one->codeUnitAt(0), code);
        EXPECT_TRUE(one->isInterned());
        char c = char(code);
        EXPECT_EQ(core->stringFromLatin1(&c, 1), one);
    }
    // A constant of one character is that character's string.
    EXPECT_EQ(core->oneCharString('*'), core->kstr_asterisk);
    EXPECT_EQ(core->oneCharString('0'), core->kstr_zero);
    EXPECT_EQ(core->stringFromLatin1("", 0), core->kstr_empty);
    EXPECT_EQ(core->stringFromUTF8("", 0), core->kstr_empty);
    const char16_t q = u'q';
    EXPECT_EQ(core->stringFromUTF16(&q, 1), core->oneCharString('q'));
    EXPECT_EQ(core->textOfInt(7), core->oneCharString('7'));
    EXPECT_NE(core->stringFromLatin1("\xE9", 1), nullptr);
}

TEST_F(QvmCoreTest, PublicNamespacesOfEveryVersion) {
    Namespace* pub = core->publicNamespace();
    EXPECT_TRUE(pub->isPublicNamespace());
    EXPECT_EQ(pub->prefix(), core->kstr_empty->atom());
    EXPECT_EQ(pub->apiVersion(), 0);
    NamespaceSet* set = core->publicNamespaces();
    ASSERT_EQ(set->count(), QvmCore::kApiVersionCount);
    EXPECT_TRUE(set->containsAnyPublicNamespace());
    EXPECT_EQ(set->nsAt(0), pub);
    for (int32_t k = 0; k < QvmCore::kApiVersionCount; ++k) {
        EXPECT_EQ(set->nsAt(k)->apiVersion(), QvmCore::apiVersionFor(k, 0)) << k;
        EXPECT_EQ(core->findCanonicalNamespace(set->nsAt(k)->uriWord(), set->nsAt(k)->apiVersion()),
                  set->nsAt(k));
    }
    // Rows of one version share one canonical namespace: 2 and 3 are both 3.
    EXPECT_EQ(set->nsAt(2), set->nsAt(3));
    EXPECT_TRUE(core->isVersionedUri(core->kstr_empty));
    EXPECT_FALSE(core->isVersionedUri(core->internStaticLatin1("other")));
}

TEST_F(QvmCoreTest, CachesAndCompatibilityRecords) {
    EXPECT_EQ(core->bindingsCache()->capacity(), 32u);
    EXPECT_EQ(core->metadataCache()->capacity(), 1u);
    EXPECT_EQ(core->signatureCache()->capacity(), 32u);
    core->setCacheSize(8, 0, 64);
    EXPECT_EQ(core->bindingsCache()->capacity(), 8u);
    EXPECT_EQ(core->metadataCache()->capacity(), QCache::kUnbounded);
    EXPECT_EQ(core->signatureCache()->capacity(), 64u);
    EXPECT_EQ(core->makeCompatibilityFlags(1)->bits, 0u);
    EXPECT_EQ(core->makeCompatibilityFlags(11)->bits, (1u << 20) - 1);
    EXPECT_EQ(core->makeCompatibilityFlags(12)->bits, CompatibilityFlags::kAllBits);
    EXPECT_EQ(core->makeCompatibilityFlags(13)->bits, CompatibilityFlags::kAllBits);
    EXPECT_EQ(core->makeCompatibilityFlags(4)->bits, 0xEEDFu | (1u << 8) | (1u << 12) | (1u << 16));
    EXPECT_EQ(core->defaultCompatibilityFlags()->bits, CompatibilityFlags::kAllBits);
    EXPECT_EQ(core->messageLanguage(), 0);
    EXPECT_EQ(core->integerQuery(), -1);
}

TEST_F(QvmCoreTest, FrameWalksFindCodeContextsAndNativeFrameNamespaces) {
    EXPECT_EQ(core->currentCodeContext(), nullptr);
    EXPECT_EQ(core->currentCompatibilityFlags(), core->defaultCompatibilityFlags());
    EXPECT_EQ(core->currentDefaultXmlNamespace(), core->publicNamespace());

    CompatibilityFlags* old = core->makeCompatibilityFlags(3);
    CodeContext context(nullptr, old);
    ScriptCallFrame outer{nullptr, reinterpret_cast<uintptr_t>(&context) | ScriptCallFrame::kCodeContextBit,
                          nullptr};
    core->callFrames = &outer;
    EXPECT_EQ(core->currentCodeContext(), &context);
    EXPECT_EQ(core->currentCompatibilityFlags(), old);
    // Frames that are all code-context frames give no default namespace.
    EXPECT_EQ(core->currentDefaultXmlNamespace(), nullptr);

    Namespace* dxns = core->newNamespace(core->internStaticLatin1("urn:x"), Namespace::kPublic);
    ScriptCallFrame native{&outer, reinterpret_cast<uintptr_t>(&context) | 3, dxns};
    core->callFrames = &native;
    EXPECT_EQ(core->currentDefaultXmlNamespace(), dxns);
    core->callFrames = nullptr;
}

// The count and the two versions of their own come from the table: every
// row has a name, none past the count, and the ends are the table's.
TEST(QvmCoreApiVersions, CountsAndSpecialVersionsComeFromTheTable) {
    for (int32_t k = 0; k < QvmCore::kApiVersionCount; ++k)
        EXPECT_NE(QvmCore::apiVersionName(k), nullptr) << k;
    EXPECT_EQ(QvmCore::apiVersionName(QvmCore::kApiVersionCount), nullptr);
    EXPECT_STREQ(QvmCore::apiVersionName(QvmCore::kApiAllVersions), "VM_ALLVERSIONS");
    EXPECT_STREQ(QvmCore::apiVersionName(QvmCore::kApiVmInternal), "VM_INTERNAL");
    EXPECT_STREQ(QvmCore::apiVersionName(QvmCore::kApi_QVF_12), "QVF_12");
    // Outside the table a version maps to the VM's own.
    EXPECT_EQ(QvmCore::apiVersionFor(QvmCore::kApiVersionCount, 0), QvmCore::kApiVmInternal);
}

TEST_F(QvmCoreTest, ApiVersionNamesAndTheSeriesTable) {
    int32_t version = -1, series = -1;
    EXPECT_TRUE(QvmCore::apiVersionFromName("NIMBRA_3_9", &version, &series));
    EXPECT_EQ(version, 33);
    EXPECT_EQ(series, 0);
    EXPECT_TRUE(QvmCore::apiVersionFromName("QVF_12", &version, &series));
    EXPECT_EQ(version, 12);
    EXPECT_EQ(series, 1);
    EXPECT_TRUE(QvmCore::apiVersionFromName("VM_INTERNAL", &version, &series));
    EXPECT_EQ(version, QvmCore::kApiVmInternal);
    EXPECT_EQ(series, 0);
    EXPECT_FALSE(QvmCore::apiVersionFromName("NIMBRA_9_9", &version, &series));
    EXPECT_FALSE(QvmCore::apiVersionFromName("nimbra_1_0", &version, &series));
    // The two columns follow the masks: the Nimbra column holds the first
    // Nimbra version at or after the row, the VP column the row itself when
    // it is a VP version and the VM's own version otherwise.
    for (int32_t k = 0; k < QvmCore::kApiVersionCount; ++k) {
        int32_t j = k;
        while (!(QvmCore::apiVersionSeriesMask(j) & QvmCore::kSeriesNimbra)) ++j;
        EXPECT_EQ(QvmCore::apiVersionFor(k, 0), j) << k;
        EXPECT_EQ(QvmCore::apiVersionFor(k, 1),
                  (QvmCore::apiVersionSeriesMask(k) & QvmCore::kSeriesVp) ? k : QvmCore::kApiVmInternal)
            << k;
    }
    EXPECT_EQ(QvmCore::apiVersionFor(1, 1), QvmCore::kApiVmInternal);
    EXPECT_EQ(QvmCore::apiVersionFor(2, 0), 3);
    EXPECT_STREQ(QvmCore::apiVersionName(7), "VP_10_1");
}

// The player's series: its public namespaces carry the VP column.
class VpSeriesCoreTest : public QvmCoreTest {
protected:
    int32_t series() override { return 1; }
};

TEST_F(VpSeriesCoreTest, PublicNamespacesFollowTheVpColumn) {
    EXPECT_EQ(core->apiSeriesBit(), 2u);
    NamespaceSet* set = core->publicNamespaces();
    EXPECT_EQ(set->nsAt(1)->apiVersion(), QvmCore::kApiVmInternal);
    EXPECT_EQ(set->nsAt(2)->apiVersion(), 2);
    EXPECT_EQ(set->nsAt(1), set->nsAt(QvmCore::kApiVmInternal));
    EXPECT_EQ(core->newNamespaceForApi(core->internStaticLatin1("p"), Namespace::kPublic, 1)->apiVersion(),
              QvmCore::kApiVmInternal);
}

TEST_F(QvmCoreTest, AnAbortUnwindRestoresTheCallStackHead) {
    CallStackEntry entries[2];
    core->callStack = &entries[0];
    {
        QvmCoreAutoEnter outer(core);
        EXPECT_EQ(frame->unwindList, &outer);
        core->callStack = &entries[1];
        // An abort runs the frame's unwind objects, newest first (the whole
        // list would also leave the test's collector).
        frame->unwindList->unwind();
        EXPECT_EQ(core->callStack, &entries[0]);
    }
    HXgc::AbortUnwindObject* before = frame->unwindList;
    {
        QvmCoreAutoEnter scope(core);
        QvmCoreAutoEnter inner(core);
        EXPECT_EQ(frame->unwindList, &inner);
    }
    EXPECT_EQ(frame->unwindList, before); // both unlinked at their ends
    core->callStack = nullptr;
}

// Teardown gives back everything construction took outside the collected
// heap (the core's own fixed-size memory, the intern tables, the callback);
// LeakSanitizer covers the system allocations.
TEST_F(QvmCoreTest, TeardownReturnsTheCoresFixedSizeMemory) {
    HXgc::FixedHeap& fixed = heap->fixedHeap();
    size_t requested = 0, before = 0, after = 0;
    fixed.usage(&requested, &before);
    for (int i = 0; i < 3; ++i) {
        auto* another = new TestCore(gc, i & 1);
        another->internFromLatin1("a name of its own", -1);
        EXPECT_EQ(QvmCore::currentCore(), another);
        delete another;
    }
    // The fixture's core is the collector's core again only by its own
    // registration; restore it as the collector's core for the teardown.
    gc->core = core;
    fixed.usage(&requested, &after);
    EXPECT_EQ(after, before);
}

// Several cores, each on its own collector, live side by side.
TEST_F(QvmCoreTest, TwoCoresKeepTheirOwnTables) {
    HXgc::GC* other = new HXgc::GC(heap, collectorConfig());
    {
        HXgc::GCAutoEnter enter(other);
        auto* second = new TestCore(other, 1);
        EXPECT_EQ(QvmCore::currentCore(), second);
        EXPECT_NE(second->kstr_length, core->kstr_length);
        EXPECT_EQ(second->internStaticLatin1("length"), second->kstr_length);
        EXPECT_EQ(second->publicNamespaces()->nsAt(1)->apiVersion(), QvmCore::kApiVmInternal);
        delete second;
    }
    delete other;
    EXPECT_EQ(QvmCore::currentCore(), core);
    EXPECT_EQ(core->internStaticLatin1("length"), core->kstr_length);
}

} // namespace
} // namespace qvmplus
