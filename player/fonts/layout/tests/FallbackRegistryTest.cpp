// The fallback registry's order: defaults, the script along the locale
// chain, then the character group.
#include "player/fonts/layout/FallbackRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "player/fonts/layout/UnicodeData.h"
#include "player/fonts/layout/tests/LayoutTestSupport.h"

namespace fonts {
namespace {

using test::CountingAllocator;

void* tag(intptr_t n) {
    return reinterpret_cast<void*>(n);
}

std::vector<intptr_t> order(FallbackRegistry* r, int32_t script, uint32_t c, const char* locale) {
    int32_t err = 0;
    const LocaleRecord* record = locale ? parseLocale(locale, static_cast<int32_t>(strlen(locale))) : nullptr;
    FallbackIteration* it = r->begin(script, c, record, nullptr, &err);
    std::vector<intptr_t> out;
    while (it && it->hasNext()) out.push_back(reinterpret_cast<intptr_t>(it->nextValue()));
    if (it) it->release();
    return out;
}

TEST(FallbackRegistry, OrderOfLocalesScriptsAndGroups) {
    CountingAllocator allocator;
    int32_t err = 0;
    FallbackRegistry* r = FallbackRegistry::create(&allocator, &err, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    const LocaleRecord* zh = parseLocale("zh", 2);
    const LocaleRecord* zhTW = parseLocale("zh-TW", 5);
    r->addForScript(kScriptHan, zh, tag(1));
    r->addForScript(kScriptHan, zhTW, tag(2));
    r->addForScript(kScriptHan, defaultLocale(), tag(3));
    r->addForScript(kScriptHan, zhTW, tag(4)); // after 2 under the same key
    r->addForGroup(characterGroup(0x4E00), defaultLocale(), tag(5));
    r->addForScript(kScriptLatin, nullptr, tag(6));
    r->addForScript(200, zh, tag(99)); // ignored
    EXPECT_EQ(err, 0);

    EXPECT_EQ(order(r, kScriptHan, 0x4E00, "zh-TW"), (std::vector<intptr_t>{2, 4, 1, 3, 5}));
    EXPECT_EQ(order(r, kScriptHan, 0x4E00, "zh"), (std::vector<intptr_t>{1, 3, 5}));
    EXPECT_EQ(order(r, kScriptHan, 0x4E00, "ja"), (std::vector<intptr_t>{3, 5}));
    EXPECT_EQ(order(r, kScriptHan, 0x4E00, nullptr), (std::vector<intptr_t>{3, 5}));
    // The default-locale values serve every element of the script.
    EXPECT_EQ(order(r, kScriptLatin, 'a', "fr"), (std::vector<intptr_t>{6}));
    // A script code above 77 goes straight to the group bucket.
    EXPECT_EQ(order(r, 78, 0x4E00, "zh-TW"), (std::vector<intptr_t>{5}));
    r->addDefault(tag(7));
    EXPECT_EQ(order(r, kScriptLatin, 'a', nullptr), (std::vector<intptr_t>{7, 6}));

    int released = 0;
    static int* counter;
    counter = &released;
    r->destroy([](void*) { ++*counter; });
    EXPECT_EQ(released, 7);
    EXPECT_EQ(allocator.live, 0);
}

TEST(FallbackRegistry, FacesComeFromTheOwnerAndFailuresAreReported) {
    CountingAllocator allocator;
    int32_t err = 0;
    struct Owner {
        int calls = 0;
    } owner;
    FallbackRegistry* r = FallbackRegistry::create(
        &allocator, &err, &owner,
        [](void* o, FontAllocator*, int32_t*, void* value, const void*) -> FontFace* {
            ++static_cast<Owner*>(o)->calls;
            return reinterpret_cast<intptr_t>(value) == 2 ? reinterpret_cast<FontFace*>(value) : nullptr;
        });
    r->addForScript(kScriptLatin, nullptr, tag(1));
    r->addForScript(kScriptLatin, nullptr, tag(2));
    FallbackIteration* it = r->begin(kScriptLatin, 'a', nullptr, nullptr, &err);
    EXPECT_EQ(it->next(), nullptr); // the provider has no face for 1
    EXPECT_EQ(it->next(), reinterpret_cast<FontFace*>(2));
    EXPECT_FALSE(it->hasNext());
    EXPECT_EQ(owner.calls, 2);
    it->release();

    allocator.failAfter = 0;
    r->addForScript(kScriptLatin, parseLocale("fr", 2), tag(3), &err);
    EXPECT_EQ(fontErrorModule(err), 54);
    EXPECT_EQ(fontErrorKind(err), FontErrOutOfMemory);
    int32_t beginErr = 0;
    EXPECT_EQ(r->begin(kScriptLatin, 'a', nullptr, nullptr, &beginErr), nullptr);
    EXPECT_EQ(fontErrorModule(beginErr), 54);
    allocator.failAfter = -1;
    EXPECT_EQ(order(r, kScriptLatin, 'a', "fr"), (std::vector<intptr_t>{1, 2}));
    r->destroy(nullptr);
    EXPECT_EQ(allocator.live, 0);
}

} // namespace
} // namespace fonts
