// An extension context that nobody disposed, taken by the collector: its
// context finalizer does not run inside the collection but afterwards, from
// the player's messages on the main thread, and its handle then leaves the
// table of live contexts.
#include <gtest/gtest.h>

#include <cstring>

#include "api/services/ExtensionContextObject.h"
#include "api/services/ExtensionInterface.h"
#include "api/system/tests/SystemTestSupport.h"
#include "gc/GC.h"
#include "player/foundation/NativeExtension.h"

namespace player::testing {
namespace {

// An initialised extension without functions that counts its context
// finalizations and notes one made while the collector runs.
class CountingExtension : public NativeExtension {
public:
    void initializeContext(const char*, void*, uint32_t* count,
                           const NativeFunctionEntry** functions) override {
        *count = 0;
        *functions = nullptr;
    }
    void finalizeContext(void*) override {
        ++finalized;
        if (gc && gc->collecting) finalizedInCollector = true;
    }
    bool initialize() override { return true; }
    bool finalize() override { return true; }
    void destroy() override {}
    void* initializerSymbol() override { return nullptr; }
    void* finalizerSymbol() override { return nullptr; }
    const char* folderText() override { return "/extensions/counting"; }
    bool ensureInitialized() override { return true; }
    bool isInitialized() override { return true; }

    HXgc::GC* gc = nullptr;
    int finalized = 0;
    bool finalizedInCollector = false;
};

CountingExtension counting;

class ExtensionContextTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
        counting = CountingExtension();
        counting.gc = gc;
        setNativeExtensionFinder([](CTGlobals*, const char* id) -> NativeExtension* {
            return std::strcmp(id, "counting") == 0 ? &counting : nullptr;
        });
    }
    void TearDown() override {
        setNativeExtensionFinder(nullptr);
        SystemApiTest::TearDown();
    }
};

TEST_F(ExtensionContextTest, ACollectedContextIsFinalizedAfterTheCollection) {
    void* handle = nullptr;
    inContent("app:/contexts.qvf", [&] {
        auto* cls = static_cast<qvmplus::ExtensionContextClass*>(
            core->playerClass(toplevel, "vantel.external:ExtensionContext"));
        ASSERT_NE(nullptr, cls);
        EXPECT_EQ(nullptr, cls->_createExtensionContext(str("absent"), str("t")));
        auto* context = static_cast<qvmplus::ExtensionContextObject*>(
            cls->_createExtensionContext(str("counting"), str("t")));
        ASSERT_NE(nullptr, context);
        handle = context->nativeContext();
        EXPECT_EQ(1, nneIsLiveContext(handle));
    });
    EXPECT_EQ(1, nneIsLiveContext(handle));
    // Nothing keeps the context: the collector takes it (its zero-count
    // reaper, or this full collection).
    inCore([&] { gc->collect(false, true); });
    EXPECT_EQ(0, counting.finalized);
    EXPECT_EQ(1, nneIsLiveContext(handle));
    inCore([&] { player()->async().pumpMessages(1000); });
    EXPECT_EQ(1, counting.finalized);
    EXPECT_FALSE(counting.finalizedInCollector);
    EXPECT_EQ(0, nneIsLiveContext(handle));
}

TEST_F(ExtensionContextTest, ADisposedContextIsNotFinalizedAgainWhenCollected) {
    void* handle = nullptr;
    inContent("app:/contexts.qvf", [&] {
        auto* cls = static_cast<qvmplus::ExtensionContextClass*>(
            core->playerClass(toplevel, "vantel.external:ExtensionContext"));
        auto* context = static_cast<qvmplus::ExtensionContextObject*>(
            cls->_createExtensionContext(str("counting"), str("t")));
        handle = context->nativeContext();
        context->dispose();
        context->dispose();
    });
    EXPECT_EQ(1, counting.finalized);
    EXPECT_EQ(0, nneIsLiveContext(handle));
    inCore([&] { gc->collect(false, true); });
    inCore([&] { player()->async().pumpMessages(1000); });
    EXPECT_EQ(1, counting.finalized);
}

} // namespace
} // namespace player::testing
