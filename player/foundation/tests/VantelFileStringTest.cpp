// The file-path string: its shared empty form, the lazily made and cached
// forms, copies, and path building and splitting.
#include <gtest/gtest.h>

#include <string>

#include "player/foundation/VantelFileString.h"

namespace player {
namespace {

TEST(VantelFileStringTest, EmptyPathUsesTheSharedConstantUntilWritten) {
    VantelFileString path = VantelFileString::fromUtf8("");
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(path.utf8(), VantelFileString::sharedEmpty());
    char* buffer = path.masterBuffer();
    EXPECT_NE(buffer, VantelFileString::sharedEmpty());
    EXPECT_STREQ(buffer, "");
    VantelFileString fresh;
    EXPECT_TRUE(fresh.isEmpty());
    VantelFileString copy(fresh); // a copy holds its own empty text
    EXPECT_NE(copy.cachedUtf8(), VantelFileString::sharedEmpty());
    EXPECT_TRUE(copy.isEmpty());
}

TEST(VantelFileStringTest, FormsAreMadeOnceAndDroppedOnChange) {
    VantelFileString path = VantelFileString::fromUtf8("/caf\xC3\xA9/x");
    EXPECT_EQ(path.cachedNative(), nullptr);
    EXPECT_EQ(path.cachedUtf16(), nullptr);
    const char* native = path.nativeForm();
    EXPECT_STREQ(native, "/caf\x8E/x"); // Mac Roman
    EXPECT_EQ(path.nativeForm(), native);
    const char16_t* wide = path.utf16();
    EXPECT_EQ(std::u16string(wide), u"/caf\u00E9/x");
    EXPECT_EQ(path.utf16(), wide);

    VantelFileString copy(path); // copies every form: no conversion again
    EXPECT_NE(copy.cachedUtf16(), nullptr);
    EXPECT_NE(copy.cachedUtf16(), wide);
    EXPECT_EQ(std::u16string(copy.cachedUtf16()), u"/caf\u00E9/x");
    EXPECT_TRUE(copy.equals(path));

    path.assignUtf8("/new");
    EXPECT_EQ(path.cachedNative(), nullptr);
    EXPECT_EQ(path.cachedUtf16(), nullptr);

    char16_t given[] = u"/d\u00E9j\u00E0";
    path.assignUtf16(given);
    EXPECT_STREQ(path.utf8(), "/d\xC3\xA9j\xC3\xA0");
    EXPECT_EQ(path.cachedUtf16(), nullptr); // the given units are not kept
    EXPECT_NE(path.utf16(), given);
    EXPECT_EQ(std::u16string(path.utf16()), given);

    // A text that decodes to nothing has no UTF-16 form, and is tried again.
    path.assignUtf8("\xC3");
    EXPECT_EQ(path.utf16(), nullptr);
    EXPECT_EQ(path.utf16(), nullptr);
}

TEST(VantelFileStringTest, NativeMasterMakesUtf8OnDemand) {
    VantelFileString a = VantelFileString::fromUtf8("x");
    VantelFileString b = VantelFileString::fromUtf8("/caf\xC3\xA9");
    VantelFileString native = VantelFileString::concatConstruct(a, b, 0);
    EXPECT_FALSE(native.utf8IsMaster());
    EXPECT_STREQ(native.nativeForm(), "x/caf\x8E");
    EXPECT_EQ(native.cachedUtf8(), nullptr);
    EXPECT_STREQ(native.utf8(), "x/caf\xC3\xA9");
    native.setMasterText("other");
    EXPECT_FALSE(native.utf8IsMaster());
    EXPECT_STREQ(native.nativeForm(), "other");
    native.appendPathText("f");
    EXPECT_FALSE(native.utf8IsMaster());
    EXPECT_STREQ(native.utf8(), "other/f");
}

TEST(VantelFileStringTest, PathBuilding) {
    struct Case {
        const char* folder;
        const char* expected;
    } cases[] = {{"/docs", "/docs/a.txt"}, {"/docs/", "/docs/a.txt"}, {"", "/a.txt"}};
    for (const Case& c : cases) {
        VantelFileString path = VantelFileString::fromUtf8(c.folder);
        path.appendPathText("a.txt");
        EXPECT_STREQ(path.utf8(), c.expected) << c.folder;
    }
    VantelFileString p = VantelFileString::fromUtf8("dir");
    EXPECT_EQ(p.ensureTrailingChar('/'), 1);
    EXPECT_EQ(p.ensureTrailingChar('/'), 0);
    EXPECT_EQ(p.ensureTrailingChar(0), 0);
    VantelFileString root = VantelFileString::fromUtf8("/root/");
    p.prepend(root);
    EXPECT_STREQ(p.utf8(), "/root/dir/");
}

TEST(VantelFileStringTest, SplittingAtTheLastSeparator) {
    VantelFileString three = VantelFileString::fromUtf8("a/b/c"), last;
    EXPECT_TRUE(three.splitLast(&last));
    EXPECT_STREQ(three.utf8(), "a/b");
    EXPECT_STREQ(last.utf8(), "c");

    VantelFileString rooted = VantelFileString::fromUtf8("/name");
    EXPECT_TRUE(rooted.splitLast(&last));
    EXPECT_TRUE(rooted.isEmpty());
    EXPECT_STREQ(last.utf8(), "name");

    VantelFileString plain = VantelFileString::fromUtf8("plain");
    EXPECT_FALSE(plain.splitLast(&last));
    EXPECT_STREQ(plain.utf8(), "plain");
    EXPECT_STREQ(last.utf8(), "plain");
    EXPECT_FALSE(plain.splitLast(nullptr));
}

} // namespace
} // namespace player
