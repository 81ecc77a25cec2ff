// The events file: good lines parse into events released frame by frame; a
// bad line fails the file with its line number.
#include <gtest/gtest.h>

#include <string>

#include "host/uikit/ScriptedInput.h"

namespace hostuikit {
namespace {

using K = ScriptedEvent::Kind;

TEST(ScriptedInputTest, GoodLinesParseAndReleaseBeforeTheirFrame) {
    std::string error;
    auto input = ScriptedInput::parse("# a comment\n"
                                      "\n"
                                      "0 down 10 20\n"
                                      "0 move 12.5 20 3\r\n"
                                      "2 up 14 20\n"
                                      "2 key 49 1\n"
                                      "5 url http://example.org/a?b\n"
                                      "5 memory\n"
                                      "9 quit\n",
                                      &error);
    ASSERT_TRUE(input) << error;
    ASSERT_EQ(input->events().size(), 7u);
    auto mouse = ScriptedInput::parse("1 mousedown 100 50.5\n1 mouseup 3 4\n2 mousemove 0 0\n"
                                      "3 activate\n3 deactivate\n",
                                      &error);
    ASSERT_TRUE(mouse) << error;
    EXPECT_EQ(mouse->events()[0], (ScriptedEvent{1, K::MouseDown, 100, 50.5, 0, 0, "", 1}));
    EXPECT_EQ(mouse->events()[2].kind, K::MouseMove);
    EXPECT_EQ(mouse->events()[4].kind, K::Deactivate);
    auto touchAndKeys =
        ScriptedInput::parse("1 touchbegin 2 10 20.5\n1 touchmove 2 11 20\n1 touchend 2 11 21\n"
                             "2 keydown 65 97\n2 keyup 65 97\n2 keydown 9\n2 keyup 9\n",
                             &error);
    ASSERT_TRUE(touchAndKeys) << error;
    EXPECT_EQ(touchAndKeys->events()[0], (ScriptedEvent{1, K::TouchBegin, 10, 20.5, 2, 0, "", 1}));
    EXPECT_EQ(touchAndKeys->events()[2].kind, K::TouchEnd);
    EXPECT_EQ(touchAndKeys->events()[3], (ScriptedEvent{2, K::KeyDown, 0, 0, 0, 65, "", 4, 97}));
    EXPECT_EQ(touchAndKeys->events()[4], (ScriptedEvent{2, K::KeyUp, 0, 0, 0, 65, "97", 5, 97}));
    EXPECT_EQ(touchAndKeys->events()[5].charCode, 0);
    auto device = ScriptedInput::parse(
        "4 acceleration -0.5 2 9.75\n5 location -33.9 151.2\n5 locationdenied\n6 authorization denied\n",
        &error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->events()[0], (ScriptedEvent{4, K::Acceleration, -0.5, 2, 0, 0, "", 1, 0, 9.75}));
    EXPECT_EQ(device->events()[1], (ScriptedEvent{5, K::Location, -33.9, 151.2, 0, 0, "", 2}));
    EXPECT_EQ(device->events()[2].kind, K::LocationDenied);
    EXPECT_EQ(device->events()[3], (ScriptedEvent{6, K::Authorization, 0, 0, 0, 2, "denied", 4}));
    auto keyboard =
        ScriptedInput::parse("5 softkeyboard activate 0 200 320.5 80\n6 softkeyboard hidden\n", &error);
    ASSERT_TRUE(keyboard) << error;
    EXPECT_EQ(keyboard->events()[0],
              (ScriptedEvent{5, K::SoftKeyboard, 0, 200, 0, 1, "activate", 1, 0, 0, 320.5, 80}));
    EXPECT_EQ(keyboard->events()[1].code, 3);
    auto link = ScriptedInput::parse("7 webview link 2\n", &error);
    ASSERT_TRUE(link) << error;
    EXPECT_EQ(link->events()[0], (ScriptedEvent{7, K::WebView, 0, 0, 0, 2, "link", 1}));
    auto alert = ScriptedInput::parse("9 alert 2\n", &error);
    ASSERT_TRUE(alert) << error;
    EXPECT_EQ(alert->events()[0], (ScriptedEvent{9, K::Alert, 0, 0, 0, 2, "", 1}));
    EXPECT_EQ(input->events()[0], (ScriptedEvent{0, K::Down, 10, 20, 0, 0, "", 3}));
    EXPECT_EQ(input->events()[1], (ScriptedEvent{0, K::Move, 12.5, 20, 3, 0, "", 4}));
    EXPECT_EQ(input->events()[3], (ScriptedEvent{2, K::Key, 0, 0, 0, 49, "1", 6}));
    EXPECT_EQ(input->events()[4].text, "http://example.org/a?b");
    EXPECT_EQ(input->release(0).size(), 2u);
    EXPECT_EQ(input->release(1).size(), 0u);
    EXPECT_EQ(input->release(4).size(), 2u);
    auto rest = input->release(100);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest.back().kind, K::Quit);
    EXPECT_TRUE(input->finished());
}

TEST(ScriptedInputTest, BadLinesNameTheirLineNumber) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 down 1 2\n1 wiggle 3 4\n", "events line 2: unknown kind 'wiggle'"},
        {"0 down 1\n", "events line 1: missing argument to down"},
        {"0 mousedown 1\n", "events line 1: missing argument to mousedown"},
        {"0 mouseup 1 2 3\n", "events line 1: too many arguments to mouseup"},
        {"0 deactivate 1\n", "events line 1: too many arguments to deactivate"},
        {"0 key\n", "events line 1: missing argument to key"},
        {"0 url\n", "events line 1: missing argument to url"},
        {"0 quit now\n", "events line 1: too many arguments to quit"},
        {"3 down 1 2\n\n2 up 1 2\n", "events line 3: frame 2 goes back from 3"},
        {"-1 down 1 2\n", "events line 1: bad frame number '-1'"},
        {"x down 1 2\n", "events line 1: bad frame number 'x'"},
        {"0 down 1 nan\n", "events line 1: bad point"},
        {"0 down 1 2x\n", "events line 1: bad point"},
        {"0 down 1 2 f\n", "events line 1: bad finger 'f'"},
        {"0 key a\n", "events line 1: bad key code 'a'"},
        {"7\n", "events line 1: missing kind"},
        {"0 touchbegin 1 2\n", "events line 1: missing argument to touchbegin"},
        {"0 touchmove x 1 2\n", "events line 1: bad touch id 'x'"},
        {"0 touchend 1 2 inf\n", "events line 1: bad point"},
        {"0 keydown 65 a\n", "events line 1: bad character code 'a'"},
        {"0 keyup 65 97 1\n", "events line 1: too many arguments to keyup"},
        {"0 acceleration 1 2\n", "events line 1: missing argument to acceleration"},
        {"0 acceleration 1 2 nan\n", "events line 1: bad acceleration"},
        {"0 location 91 0\n", "events line 1: bad location"},
        {"0 location 0 -180.5\n", "events line 1: bad location"},
        {"0 location 1\n", "events line 1: missing argument to location"},
        {"0 locationdenied now\n", "events line 1: too many arguments to locationdenied"},
        {"0 authorization maybe\n", "events line 1: unknown authorization 'maybe'"},
        {"0 softkeyboard\n", "events line 1: missing argument to softkeyboard"},
        {"0 softkeyboard open\n", "events line 1: unknown soft keyboard notice 'open'"},
        {"0 softkeyboard activate 0 0 10\n", "events line 1: softkeyboard activate needs X Y WIDTH HEIGHT"},
        {"0 softkeyboard activate 0 0 -1 5\n", "events line 1: bad soft keyboard area"},
        {"0 softkeyboard hidden 1\n", "events line 1: too many arguments to softkeyboard hidden"},
        {"0 webview link\n", "events line 1: missing argument to webview"},
        {"0 webview open 1\n", "events line 1: unknown web view action 'open'"},
        {"0 webview link -1\n", "events line 1: bad link index '-1'"},
        {"0 alert 0\n", "events line 1: bad alert button '0'"},
        {"0 alert\n", "events line 1: missing argument to alert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ScriptedInput::parse(c.text, &error));
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_FALSE(ScriptedInput::parseFile("/nonexistent/events.txt", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

} // namespace
} // namespace hostuikit
