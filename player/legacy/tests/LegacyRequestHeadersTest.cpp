// The header text of script loads: the merge by name ignoring case, the
// denied names and "Sec-", the byte checks of names, values and the content
// type, '_' checked as '-' but sent as written, newest first, and the two
// callers' ways of refusing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "player/legacy/RequestHeaders.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

struct Raised : std::runtime_error {
    Raised(int32_t c, const std::string& t) : std::runtime_error(t), code(c) {}
    int32_t code;
};

class ThrowingTarget : public HeaderErrorTarget {
public:
    void raiseHeaderError(int32_t code, const std::string& text) override { throw Raised(code, text); }
};

class OnlyFooDenied : public HeaderFilter {
public:
    bool isDenied(const std::string& name) const override { return name == "Foo"; }
};

class LegacyRequestHeadersTest : public LegacyPlayerTest {
protected:
    ScriptObject* list(const std::vector<const char*>& items) {
        ScriptObject* array = player->createArray(4);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(array));
        for (const char* item : items)
            array->appendElement(ScriptAtom::fromCString(item, &*player, player->version));
        return array;
    }
    // The text for the legacy caller, or "2096:<text>" for the current one.
    std::string build(const char* type, const std::vector<const char*>& items, bool current, int32_t* flag,
                      const HeaderFilter* filter = nullptr) {
        ThrowingTarget target;
        try {
            return buildRequestHeaders(type, list(items), current ? &target : nullptr, filter, flag);
        } catch (const Raised& raised) {
            return std::to_string(raised.code) + ":" + raised.what();
        }
    }
};

TEST_F(LegacyRequestHeadersTest, CasesOfBothCallers) {
    struct Case {
        const char* what;
        const char* type;
        std::vector<const char*> items;
        std::string legacy;
        std::string current;
        int32_t flag;
    };
    const std::string form = "application/x-www-form-urlencoded";
    const Case cases[] = {
        {"no list", nullptr, {}, form, form, 0},
        {"merged ignoring case",
         nullptr,
         {"X_My", "1", "x_my", "2"},
         form + "\r\nX_My: 2",
         form + "\r\nX_My: 2",
         0},
        {"newest first",
         nullptr,
         {"A", "1", "B", "2"},
         form + "\r\nB: 2\r\nA: 1",
         form + "\r\nB: 2\r\nA: 1",
         0},
        {"denied", nullptr, {"Content-Length", "5", "A", "1"}, form + "\r\nA: 1", "2096:Content-Length", 0},
        {"denied through '_'", nullptr, {"Content_Length", "5"}, form, "2096:Content_Length", 0},
        {"Sec- any case", nullptr, {"sec-x", "1"}, form, "2096:sec-x", 0},
        {"denied ignoring case", nullptr, {"user-agent", "x"}, form, "2096:user-agent", 0},
        {"Content-Type header", nullptr, {"Content-Type", "text/xml"}, "text/xml", "text/xml", 1},
        {"content type argument", "text/plain", {"A", "1"}, "text/plain\r\nA: 1", "text/plain\r\nA: 1", 1},
        {"header over argument", "text/plain", {"content-type", "text/xml"}, "text/xml", "text/xml", 1},
        {"tab in a value", nullptr, {"A", "x\ty"}, form, "2096:x\ty", 0},
        {"byte above 0x7E in a value", nullptr, {"A", "caf\xC3\xA9"}, form, "2096:caf\xC3\xA9", 0},
        {"space in a name", nullptr, {"A B", "1"}, form, "2096:A B", 0},
        {"colon in a name", nullptr, {"A:B", "1"}, form, "2096:A:B", 0},
        {"empty value skipped", nullptr, {"A", ""}, form, form, 0},
        {"unpaired last element", nullptr, {"A", "1", "B"}, form + "\r\nA: 1", form + "\r\nA: 1", 0},
        {"bad content type", "text/\x01", {}, form, "2096:text/\x01", 0},
    };
    for (const Case& c : cases) {
        int32_t flag = -1;
        EXPECT_EQ(c.legacy, build(c.type, c.items, false, &flag)) << c.what;
        EXPECT_EQ(c.flag, flag) << c.what;
        EXPECT_EQ(c.current, build(c.type, c.items, true, &flag)) << c.what << " (current caller)";
    }
    // No list at all and no flag wanted.
    EXPECT_EQ(form, buildRequestHeaders(nullptr, nullptr, nullptr, nullptr, nullptr));
    // A non-string element skips its pair.
    ScriptObject* mixed = list({"A"});
    mixed->appendElement(ScriptAtom::fromInt(1, gc));
    EXPECT_EQ(form, buildRequestHeaders(nullptr, mixed, nullptr, nullptr, nullptr));
}

TEST_F(LegacyRequestHeadersTest, FilterReplacesTheDeniedList) {
    OnlyFooDenied filter;
    int32_t flag = 0;
    const std::string form = "application/x-www-form-urlencoded";
    EXPECT_EQ(form + "\r\nReferer: r", build(nullptr, {"Referer", "r"}, true, &flag, &filter));
    EXPECT_EQ("2096:Foo", build(nullptr, {"Foo", "1"}, true, &flag, &filter));
    EXPECT_TRUE(isDeniedRequestHeader("SEC-WEBSOCKET-KEY"));
    EXPECT_TRUE(isDeniedRequestHeader("x-vantel-version"));
    EXPECT_FALSE(isDeniedRequestHeader("X-Custom"));
}

} // namespace
} // namespace player
