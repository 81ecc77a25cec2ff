// The error classes: prototypes, calling and constructing, the stack trace
// an error keeps by content version or debugger, the exception record of a
// throw, and the message forms with and without a debugger.
#include "vm/classes/tests/ValueClassesFixture.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/StackTrace.h"

namespace qvmplus::value_classes_test {
namespace {

class ErrorClassesTest : public ValueClassesTest {
protected:
    void SetUp() override {
        ValueClassesTest::SetUp();
        // What the script half's toString gives, here a fixed text.
        give(method(kErrorToString), [this](int32_t, Atom*) { return strAtom("Error: it broke"); });
    }
    ErrorObject* newError(ClassIndex i) {
        Atom argv[3] = {cls(i)->atom(), strAtom("it broke"), num(7)};
        return static_cast<ErrorObject*>(atomPtr(cls(i)->construct(2, argv)));
    }
    ErrorClassClosure* errorClass() { return static_cast<ErrorClassClosure*>(cls(kErrorClass)); }
};

TEST_F(ErrorClassesTest, PrototypesAndInstances) {
    // Error's prototype is a plain object delegating to Object's prototype
    // (its name and message are dynamic properties), and so are the
    // subclasses' prototypes.
    ScriptObject* proto = errorClass()->prototype();
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->getDelegate(), objectClass()->prototype());
    for (ClassIndex i : {kErrorClass, kTypeErrorClass, kRangeErrorClass, kIOErrorClass, kEOFErrorClass}) {
        ScriptObject* p = cls(i)->prototype();
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->vtable(), objectClass()->ivtable()) << i;
    }
    ErrorObject* e = newError(kTypeErrorClass);
    EXPECT_EQ(e->vtable(), cls(kTypeErrorClass)->ivtable());
    EXPECT_EQ(e->getDelegate(), cls(kTypeErrorClass)->prototype());
    EXPECT_TRUE(core->isAtomOfType(e->atom(), core->builtinTraits(QvmCore::kTraitsError)));
    EXPECT_TRUE(core->isAtomOfType(newError(kEOFErrorClass)->atom(), cls(kIOErrorClass)->itraits()));
    // The script slots are the native fields: message and name start null,
    // and what the script half stores there is what the fields hold.
    EXPECT_EQ(e->message(), nullObjectAtom);
    EXPECT_EQ(e->name(), nullObjectAtom);
    const uint32_t slots[] = {toplevel()->lookupBinding(e->traits(), publicName("_errorID")),
                              toplevel()->lookupBinding(e->traits(), publicName("message")),
                              toplevel()->lookupBinding(e->traits(), publicName("name"))};
    e->storeSlotCoerced(slots[0] >> 3, num(1009));
    e->storeSlotCoerced(slots[1] >> 3, strAtom("it broke"));
    e->storeSlotCoerced(slots[2] >> 3, strAtom("TypeError"));
    EXPECT_EQ(e->errorID(), 1009);
    EXPECT_EQ(textOf(core->atomToString(e->message())), "it broke");
    EXPECT_EQ(textOf(core->atomToString(e->name())), "TypeError");
    // Nothing beyond the object was written: the next object is intact.
    ErrorObject* next = newError(kTypeErrorClass);
    EXPECT_EQ(next->message(), nullObjectAtom);
    EXPECT_EQ(e->readSlotAtom(slots[1] >> 3), e->message());
}

TEST_F(ErrorClassesTest, CallingConstructsOrCoerces) {
    // The language's own errors: a call constructs.
    Atom argv[2] = {cls(kTypeErrorClass)->atom(), strAtom("bad")};
    const Atom made = cls(kTypeErrorClass)->call(1, argv);
    ASSERT_EQ(atomKind(made), kObjectType);
    EXPECT_EQ(static_cast<ScriptObject*>(atomPtr(made))->vtable(), cls(kTypeErrorClass)->ivtable());
    argv[0] = errorClass()->atom();
    EXPECT_EQ(static_cast<ScriptObject*>(atomPtr(errorClass()->call(1, argv)))->vtable(),
              errorClass()->ivtable());
    // The player's errors coerce: an EOFError passes as an IOError, a TypeError does not.
    const Atom eof = newError(kEOFErrorClass)->atom();
    Atom coerce[2] = {cls(kIOErrorClass)->atom(), eof};
    EXPECT_EQ(cls(kIOErrorClass)->call(1, coerce), eof);
    coerce[1] = made;
    EXPECT_EQ(raisedId([&] { cls(kIOErrorClass)->call(1, coerce); }), kTypeCoercionFailedError);
}

TEST_F(ErrorClassesTest, StackTracesFollowTheContentVersionOrADebugger) {
    MethodInfo* who = method(kWho);
    struct Case {
        int32_t version;
        bool debugger;
        bool traced;
    } cases[] = {{8, false, false}, {9, false, true}, {8, true, true}, {13, false, true}};
    for (const Case& c : cases) {
        contentVersion(c.version);
        core->debuggerAttached = c.debugger;
        CallStackEntry entry;
        entry.enterMethod(core, nullptr, who, nullptr, nullptr, 0);
        ErrorObject* e = newError(kErrorClass);
        entry.exit();
        if (!c.traced) {
            EXPECT_EQ(e->stackTrace(), nullptr) << c.version;
            EXPECT_EQ(e->getStackTrace(), nullptr) << c.version;
            continue;
        }
        ASSERT_NE(e->stackTrace(), nullptr) << c.version;
        EXPECT_EQ(e->stackTrace()->frame(0).method, uintptr_t(who));
        // The string form, a newline and the frames where the error was made.
        const std::string frames = text(e->stackTrace()->renderText(core));
        EXPECT_EQ(frames.rfind("\tat ", 0), 0u) << frames;
        const std::string want = "Error: it broke\n" + frames;
        EXPECT_EQ(textOf(e->getStackTrace()), want) << c.version;
    }
}

TEST_F(ErrorClassesTest, TheExceptionRecordOfAThrow) {
    contentVersion(13);
    MethodInfo* who = method(kWho);
    ErrorObject* early = newError(kRangeErrorClass); // made outside any method
    ErrorObject* untraced;
    {
        contentVersion(8);
        core->debuggerAttached = false;
        untraced = newError(kErrorClass);
        contentVersion(13);
    }
    CallStackEntry entry;
    entry.enterMethod(core, nullptr, who, nullptr, nullptr, 0);
    // A thrown String gets the stack of the throw.
    ScriptException* s = ErrorObject::newScriptException(core, strAtom("oops"));
    ASSERT_NE(s->stackTrace(), nullptr);
    EXPECT_EQ(s->stackTrace()->frame(0).method, uintptr_t(who));
    EXPECT_EQ(s->flags, 0);
    // An error keeps the trace of where it was made, even a null one.
    EXPECT_EQ(ErrorObject::newScriptException(core, early->atom())->stackTrace(), early->stackTrace());
    EXPECT_EQ(ErrorObject::newScriptException(core, untraced->atom())->stackTrace(), nullptr);
    // Throwing null records null.
    EXPECT_EQ(ErrorObject::newScriptException(core, nullObjectAtom)->atom(), nullObjectAtom);
    entry.exit();
}

TEST_F(ErrorClassesTest, MessagesWithAndWithoutADebugger) {
    core->debuggerAttached = false;
    EXPECT_EQ(textOf(errorClass()->getErrorMessage(1009)), "Error #1009");
    EXPECT_EQ(raisedMessage([&] { mathClass()->call(0, nullptr); }), "Error #1075");
    core->debuggerAttached = true;
    EXPECT_EQ(textOf(errorClass()->getErrorMessage(1009)),
              "Error #1009: Cannot access a property or method of a null object reference.");
    EXPECT_EQ(textOf(errorClass()->getErrorMessage(1)), "Error #1");
}

} // namespace
} // namespace qvmplus::value_classes_test
