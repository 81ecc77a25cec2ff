// The window options' names both ways over a VM core of the builtin block
// (an unknown name raises 2004 and keeps the option), and the bounds
// setters of the window base over a window that keeps its bounds.
#include <new>

#include "player/core/Window.h"
#include "vm/boot/tests/BootTestSupport.h"

namespace player {
namespace {

using qvmplus::String;

class WindowTest : public qvmplus::BootTest {
protected:
    String* str(const char* text) { return core->stringFromCString(text); }
    std::string textOf(String* s) { return s ? BootTest::textOf(s) : std::string("null"); }
};

TEST_F(WindowTest, OptionNamesBothWays) {
    WindowInitOptions* options = WindowInitOptions::create(gc);
    EXPECT_EQ(options->type, 0);
    EXPECT_EQ(options->systemChrome, 0);
    EXPECT_EQ(options->renderMode, 0);
    EXPECT_FALSE(options->transparent);
    EXPECT_TRUE(options->minimizable && options->maximizable && options->resizable);

    using Setter = void (WindowInitOptions::*)(qvmplus::Toplevel*, String*);
    using Getter = String* (WindowInitOptions::*)(qvmplus::Toplevel*) const;
    struct Row {
        Setter set;
        Getter get;
        int32_t WindowInitOptions::*field;
        const char* name;
        int32_t value;
    } rows[] = {
        {&WindowInitOptions::setTypeName, &WindowInitOptions::typeName, &WindowInitOptions::type, "normal",
         0},
        {&WindowInitOptions::setTypeName, &WindowInitOptions::typeName, &WindowInitOptions::type,
         "lightweight", 1},
        {&WindowInitOptions::setTypeName, &WindowInitOptions::typeName, &WindowInitOptions::type, "utility",
         2},
        {&WindowInitOptions::setTypeName, &WindowInitOptions::typeName, &WindowInitOptions::type, "modal", 3},
        {&WindowInitOptions::setSystemChromeName, &WindowInitOptions::systemChromeName,
         &WindowInitOptions::systemChrome, "standard", 0},
        {&WindowInitOptions::setSystemChromeName, &WindowInitOptions::systemChromeName,
         &WindowInitOptions::systemChrome, "alternate", 1},
        {&WindowInitOptions::setSystemChromeName, &WindowInitOptions::systemChromeName,
         &WindowInitOptions::systemChrome, "utility", 2},
        {&WindowInitOptions::setSystemChromeName, &WindowInitOptions::systemChromeName,
         &WindowInitOptions::systemChrome, "none", 3},
        {&WindowInitOptions::setRenderModeName, &WindowInitOptions::renderModeName,
         &WindowInitOptions::renderMode, "auto", 0},
        {&WindowInitOptions::setRenderModeName, &WindowInitOptions::renderModeName,
         &WindowInitOptions::renderMode, "cpu", 1},
        {&WindowInitOptions::setRenderModeName, &WindowInitOptions::renderModeName,
         &WindowInitOptions::renderMode, "gpu", 2},
        {&WindowInitOptions::setRenderModeName, &WindowInitOptions::renderModeName,
         &WindowInitOptions::renderMode, "direct", 3},
    };
    for (const Row& row : rows) {
        // A fresh, not interned string of the name.
        ASSERT_EQ(errorOf([&] { (options->*row.set)(toplevel(), str(row.name)); }), 0) << row.name;
        EXPECT_EQ(options->*row.field, row.value) << row.name;
        String* back = (options->*row.get)(toplevel());
        EXPECT_EQ(textOf(back), row.name);
        EXPECT_EQ(back, core->internStaticLatin1(row.name)) << "interned";
    }

    // Wrong names raise 2004 and keep the value.
    options->renderMode = 2;
    options->type = 3;
    options->systemChrome = 1;
    struct Bad {
        Setter set;
        const char* name;
    } bad[] = {{&WindowInitOptions::setRenderModeName, "GPU"},
               {&WindowInitOptions::setRenderModeName, ""},
               {&WindowInitOptions::setTypeName, "Normal"},
               {&WindowInitOptions::setTypeName, "standard"},
               {&WindowInitOptions::setSystemChromeName, "modal"},
               {&WindowInitOptions::setSystemChromeName, nullptr}};
    for (const Bad& b : bad) {
        EXPECT_EQ(errorOf([&] { (options->*b.set)(toplevel(), b.name ? str(b.name) : nullptr); }), 2004)
            << (b.name ? b.name : "null");
        EXPECT_EQ(message(), "ArgumentError: Error #2004");
    }
    EXPECT_EQ(options->renderMode, 2);
    EXPECT_EQ(options->type, 3);
    EXPECT_EQ(options->systemChrome, 1);

    // Values out of range.
    options->type = 4;
    options->renderMode = -1;
    options->systemChrome = 9;
    EXPECT_EQ(options->typeName(toplevel()), nullptr);
    EXPECT_EQ(options->renderModeName(toplevel()), nullptr);
    EXPECT_EQ(textOf(options->systemChromeName(toplevel())), "standard");
}

class BoundsWindow : public Window {
public:
    BoundsWindow() : Window(nullptr, nullptr, nullptr) {}
    WindowBounds bounds() override {
        ++reads;
        return stored;
    }
    void setBounds(const WindowBounds& b) override {
        ++writes;
        stored = b;
    }
    WindowBounds stored;
    int reads = 0, writes = 0;
};

TEST_F(WindowTest, BoundsSettersKeepSizeOrOrigin) {
    void* p = gc->allocate(sizeof(BoundsWindow),
                           HXgc::GC::kZero | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted);
    BoundsWindow* window = new (p) BoundsWindow();
    EXPECT_TRUE(window->firstFlag && window->secondFlag);
    EXPECT_TRUE(window->minimizable); // the options start at their defaults
    struct Row {
        void (Window::*set)(int32_t);
        int32_t value;
        WindowBounds after;
    } rows[] = {
        {&Window::setX, 100, {100, 150, 20, 40}},
        {&Window::setY, 5, {10, 60, 5, 25}},
        {&Window::setWidth, 0, {10, 10, 20, 40}},
        {&Window::setHeight, 7, {10, 60, 20, 27}},
        {&Window::setX, -30, {-30, 20, 20, 40}},
        // Edges beyond the 32-bit range stop at its limits (the difference
        // of setY is out of range itself).
        {&Window::setX, INT32_MAX, {INT32_MAX, INT32_MAX, 20, 40}},
        {&Window::setY, INT32_MIN, {10, 60, INT32_MIN, INT32_MIN + 20}},
        {&Window::setWidth, INT32_MAX, {10, INT32_MAX, 20, 40}},
    };
    for (const Row& row : rows) {
        window->stored = {10, 60, 20, 40};
        window->reads = window->writes = 0;
        (window->*row.set)(row.value);
        EXPECT_EQ(window->stored, row.after) << row.value;
        EXPECT_EQ(window->reads, 1);
        EXPECT_EQ(window->writes, 1);
    }
}

} // namespace
} // namespace player
