// The global functions' algorithms on the cases that mark their rules; the
// generated tables against the reference engine are in differential/globals.mjs.
#include <cmath>
#include <string>

#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/runtime/GlobalFunctions.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {
namespace {

class GlobalFunctionsTest : public QvmCoreTest {
protected:
    using Coding = String* (*)(Toplevel*, StringCore*, String*, bool);

    void SetUp() override {
        QvmCoreTest::SetUp();
        toplevel = Toplevel::create(core);
    }
    String* latin1(const char* s) { return String::fromLatin1(core, s, -1, 0, false); }
    String* utf16(std::u16string s) {
        return String::fromUTF16(core, s.data(), int32_t(s.size()), 1, false, false);
    }
    static std::u16string text(const String* s) {
        std::u16string out;
        for (int32_t i = 0; i < s->length(); ++i) out.push_back(s->codeUnitAt(i));
        return out;
    }

    // The coding's result, or "ERR <class> <id>" when it raised.
    std::u16string code(Coding coding, const std::u16string& text, bool current = true) {
        TryFrame frame(core);
        try {
            return this->text(coding(toplevel, core, utf16(text), current));
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            ScriptException* e = core->currentException;
            std::string id = (e->errorClass() == int32_t(ErrorClass::kURIError) ? "URIError " : "other ") +
                             std::to_string(e->errorId());
            return u"ERR " + std::u16string(id.begin(), id.end());
        }
    }
    Toplevel* toplevel = nullptr;
};

TEST_F(GlobalFunctionsTest, DecodingKeepsReservedEscapesOnlyForDecodeURI) {
    EXPECT_EQ(code(GlobalFunctions::decodeURI, u"%2F"), u"%2F");
    EXPECT_EQ(code(GlobalFunctions::decodeURI, u"%2f%23"), u"%2f%23");
    EXPECT_EQ(code(GlobalFunctions::decodeURIComponent, u"%2F"), u"/");
    EXPECT_EQ(code(GlobalFunctions::decodeURI, u"%41"), u"A");
    EXPECT_EQ(code(GlobalFunctions::decodeURIComponent, u"%E0%A0%80"), u"\u0800");
    EXPECT_EQ(code(GlobalFunctions::decodeURIComponent, u"%c3%a9x"), u"\u00e9x");
}

TEST_F(GlobalFunctionsTest, MalformedDecodingRaisesUriError) {
    for (const char16_t* text : {u"%", u"%4", u"a%4", u"%C3%2", u"%C3A9B", u"%C0%80", u"%80", u"%G1",
                                 u"%F8%80%80%80%80", u"%C3%C3", u"%F4%90%80%80"}) {
        EXPECT_EQ(code(GlobalFunctions::decodeURI, text), u"ERR URIError 1052");
        EXPECT_EQ(code(GlobalFunctions::decodeURIComponent, text), u"ERR URIError 1052");
    }
}

TEST_F(GlobalFunctionsTest, FourByteSequencesNeedTheCurrentForms) {
    EXPECT_EQ(code(GlobalFunctions::decodeURI, u"%F0%9F%98%80", true), u"\U0001F600");
    EXPECT_EQ(code(GlobalFunctions::decodeURI, u"%F0%9F%98%80", false), u"ERR URIError 1052");
}

TEST_F(GlobalFunctionsTest, Encoding) {
    EXPECT_EQ(code(GlobalFunctions::encodeURI, u"a b"), u"a%20b");
    EXPECT_EQ(code(GlobalFunctions::encodeURI, u";/?"), u";/?");
    EXPECT_EQ(code(GlobalFunctions::encodeURIComponent, u";/?"), u"%3B%2F%3F");
    EXPECT_EQ(code(GlobalFunctions::encodeURIComponent, u"\u00e9"), u"%C3%A9");
    EXPECT_EQ(code(GlobalFunctions::encodeURI, u"\U0001F600"), u"%F0%9F%98%80");
    EXPECT_EQ(code(GlobalFunctions::encodeURI, u"\xdc00"), u"ERR URIError 1052");
    EXPECT_EQ(code(GlobalFunctions::encodeURIComponent, u"a\xd800"), u"ERR URIError 1052");
    EXPECT_EQ(code(GlobalFunctions::encodeURI, u"\xd800x"), u"ERR URIError 1052");
}

TEST_F(GlobalFunctionsTest, OldFormOfAPairIsItsWrappedSum) {
    // U+10000 as D800 DC00: (0xDC00 << 16) + 0xD800 * 0x400 + 0x20A00000 = 0x1_0000_0000 -> 0, one byte.
    EXPECT_EQ(code(GlobalFunctions::encodeURI, u"\xd800\xdc00", false), u"%00");
    // DBFF DC00: 0xDC000000 + 0x36FFC00 + 0x20A00000 - 2^32 = 0xFFC00: four bytes.
    EXPECT_EQ(code(GlobalFunctions::encodeURI, u"\xdbff\xdc00", false), u"%F3%BF%B0%80");
    // U+1F600 as D83D DE00: 0x200F400, five bytes.
    EXPECT_EQ(code(GlobalFunctions::encodeURI, u"\U0001F600", false), u"%FA%80%8F%90%80");
    // Unpaired surrogates fail in both forms.
    EXPECT_EQ(code(GlobalFunctions::encodeURI, u"\xdc00", false), u"ERR URIError 1052");
}

TEST_F(GlobalFunctionsTest, EscapeAndUnescape) {
    String* escaped = GlobalFunctions::escape(core, utf16(u"a b+\u00e9\u20ac"));
    EXPECT_EQ(text(escaped), u"a%20b+%E9%u20AC");
    EXPECT_EQ(text(GlobalFunctions::unescape(core, escaped)), u"a b+\u00e9\u20ac");
    EXPECT_EQ(text(GlobalFunctions::unescape(core, latin1("%u12 %zz % %4"))), u"%u12 %zz % %4");
    EXPECT_EQ(text(GlobalFunctions::unescape(core, latin1("%u00zz%41"))), u"%u00zzA");
    EXPECT_EQ(GlobalFunctions::unescape(core, latin1(""))->length(), 0);
}

TEST_F(GlobalFunctionsTest, EscapeBytesWritesUtf8) {
    EXPECT_EQ(text(GlobalFunctions::escapeBytes(core, utf16(u"a/\u00e9 \U0001F600"))),
              u"a/%C3%A9%20%F0%9F%98%80");
    // Unpaired surrogates, the last unit too, are U+FFFD.
    EXPECT_EQ(text(GlobalFunctions::escapeBytes(core, utf16(u"\xdc00\xd800"))), u"%EF%BF%BD%EF%BF%BD");
}

TEST_F(GlobalFunctionsTest, NullArgumentsReadAsTheTextNull) {
    EXPECT_EQ(text(GlobalFunctions::decodeURI(toplevel, core, nullptr, true)), u"null");
    EXPECT_EQ(text(GlobalFunctions::encodeURIComponent(toplevel, core, nullptr, true)), u"null");
    EXPECT_EQ(text(GlobalFunctions::escape(core, nullptr)), u"null");
    EXPECT_EQ(text(GlobalFunctions::unescape(core, nullptr)), u"null");
    EXPECT_TRUE(std::isnan(GlobalFunctions::parseInt(nullptr, 10)));
    EXPECT_EQ(GlobalFunctions::parseInt(nullptr, 36), 1112745.0); // "null" in radix 36
    EXPECT_TRUE(std::isnan(GlobalFunctions::parseFloat(nullptr)));
}

TEST_F(GlobalFunctionsTest, NumbersOfBothWidths) {
    EXPECT_EQ(GlobalFunctions::parseInt(latin1("  0x1F"), 0), 31);
    EXPECT_EQ(GlobalFunctions::parseInt(utf16(u"\u3000-12z\u00e9"), 10), -12);
    EXPECT_TRUE(std::isnan(GlobalFunctions::parseInt(latin1("12"), 37)));
    EXPECT_EQ(GlobalFunctions::parseFloat(utf16(u" 1.5e3x\u20ac")), 1500);
    EXPECT_TRUE(std::isnan(GlobalFunctions::parseFloat(latin1("x1"))));
    EXPECT_TRUE(GlobalFunctions::isNaN(std::nan("")));
    EXPECT_FALSE(GlobalFunctions::isFinite(INFINITY));
    EXPECT_TRUE(GlobalFunctions::isFinite(-0.0));
}

TEST_F(GlobalFunctionsTest, CompatibilityFixAnswersItsThreeSwitches) {
    EXPECT_FALSE(GlobalFunctions::compatibilityFix(0, ~0u));
    EXPECT_TRUE(GlobalFunctions::compatibilityFix(504525, 1u << 3));
    EXPECT_FALSE(GlobalFunctions::compatibilityFix(504525, ~(1u << 3)));
    EXPECT_TRUE(GlobalFunctions::compatibilityFix(574600, 1u << 12));
    EXPECT_TRUE(GlobalFunctions::compatibilityFix(661330, 1u << 17));
    EXPECT_FALSE(GlobalFunctions::compatibilityFix(661330, 1u << 12));
}

} // namespace
} // namespace qvmplus
