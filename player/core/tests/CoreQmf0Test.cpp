// The legacy object encoding over the player's legacy objects: the byte
// forms of each marker written and read back, references, strict arrays,
// typed objects of registered classes, dates, XML documents, the limits on
// nesting and table size, hostile input, the shared-object bodies and
// change events, and random graphs exchanged with an independent codec in
// Python both ways.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/corefoundation/HostCFTime.h"
#include "player/core/tests/LegacyClassesFixture.h"
#include "player/legacy/LegacyDate.h"
#include "player/legacy/LegacyGlobalClasses.h"
#include "player/legacy/Qmf0Stream.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

using Bytes = std::vector<uint8_t>;

std::string hex(const Bytes& bytes, size_t most = 64) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < bytes.size() && i < most; ++i) {
        std::snprintf(b, sizeof b, "%02X ", bytes[i]);
        out += b;
    }
    if (bytes.size() > most) out += "...";
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes name(const char* text) {
    Bytes out{0, uint8_t(std::strlen(text))};
    out.insert(out.end(), text, text + std::strlen(text));
    return out;
}

const Bytes kEnd{0, 0, 9};
const Bytes kOne{0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
const Bytes kTwo{0, 0x40, 0, 0, 0, 0, 0, 0, 0};

class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("TZ", zone, 1);
        hostcf::TimeZone::resetSystem();
    }
    ~ZoneScope() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        hostcf::TimeZone::resetSystem();
    }

private:
    bool had_ = false;
    std::string old_;
};

// Where two long texts part, for a failure message.
std::string difference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const size_t from = at > 40 ? at - 40 : 0;
    return "at " + std::to_string(at) + ": expected ..." + a.substr(from, 120) + "\n got ..." +
           b.substr(from, 120);
}

std::string number(double d) {
    if (std::isnan(d)) return "nan";
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", d);
    return b;
}

std::u16string units(StringRep16* s) {
    return std::u16string(s->chars(), size_t(s->length()));
}

// The constructor of the registered test class: records whether the
// properties were there when it ran.
void pointConstructor(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    if (!self) return;
    self->setVariableByName("sawX", ScriptAtom::fromBool(self->findVariableNamed("x") != nullptr));
    (void)player;
}

class CoreQmf0Test : public LegacyClassesTest {
protected:
    ScriptObject* object() {
        ScriptObject* o = keep(player()->legacy().createScriptObject(4));
        player()->legacy().setClassPrototype(o, "Object", false);
        return o;
    }
    ScriptObject* array(std::vector<A> elements) {
        ScriptObject* a = keep(player()->legacy().createArray(4));
        for (A e : elements) a->appendElement(e);
        return a;
    }
    ScriptObject* date(double time) {
        ScriptObject* d = keep(player()->legacy().createScriptObject(4));
        player()->legacy().setClassPrototype(d, "Date", false);
        EXPECT_TRUE(makeLegacyDate(d, time));
        return d;
    }
    A obj(ScriptObject* o) { return A::fromObjectPointer(o); }

    Bytes write(A value, uint8_t strict = 0, bool* ok = nullptr) {
        Qmf0Stream writer(&player()->legacy(), strict);
        const bool written = writer.writeValue(&value, true);
        if (ok) *ok = written;
        return Bytes(writer.data(), writer.data() + writer.size());
    }
    // Reads one value; the object read is kept.
    A read(const Bytes& bytes, bool* overflow = nullptr, A start = A::undefined()) {
        Qmf0Stream reader(bytes.data(), int32_t(bytes.size()), &player()->legacy(), 0);
        RCScriptAtom slot(start);
        reader.readValue(slot.slot(), true);
        if (overflow) *overflow = reader.overflow();
        if (ScriptObject* o = slot.get().asObject()) keep(o);
        return slot.get();
    }
    A var(ScriptObject* o, const char* n) {
        ScriptVariable* slot = o->findVariableNamed(n);
        return slot ? slot->value.unboxed() : A::fromWord(0xDEAD0);
    }

    // The description the Python codec gives of a value (objects numbered
    // in the order first met, dates and XML by value).
    void describe(A v, std::map<ScriptObject*, int>& ids, std::string& out) {
        v = v.unboxed();
        switch (v.kind()) {
        case A::kInteger:
        case A::kNumber:
            out += "n:" + number(v.toNumberFast());
            return;
        case A::kBoolean:
            out += v.booleanValue() ? "t" : "f";
            return;
        case A::kNull:
            out += "null";
            return;
        case A::kUndefined:
            out += "undef";
            return;
        case A::kString:
        case A::kName:
            out += "s:" + json(units(v.asString()));
            return;
        default:
            break;
        }
        ScriptObject* o = v.asObject();
        if (!o) {
            out += "?";
            return;
        }
        if (o->kind() == kDateKind) {
            double t = 0;
            legacyDateValue(o, &t);
            out += "d:" + number(t);
            return;
        }
        if (XmlDocumentRecord* document = xmlDocumentOf(v)) {
            std::u16string printed;
            document->printDocument(player()->legacy(), printed);
            out += "x:" + json(printed);
            return;
        }
        if (auto found = ids.find(o); found != ids.end()) {
            out += "@" + std::to_string(found->second);
            return;
        }
        const int id = int(ids.size());
        ids[o] = id;
        bool strict = o->kind() == kArrayKind;
        if (strict) {
            VariableIterator variables(o);
            while (ScriptVariable* slot = variables.next()) {
                if (slot->flags() & kVarHidden) continue;
                for (char16_t c : units(slot->name()))
                    if (c < u'0' || c > u'9') strict = false;
            }
        }
        if (strict) {
            out += "l#" + std::to_string(id) + "[";
            for (int32_t i = 0; i < o->arrayLength(); ++i) {
                ScriptVariable* slot = o->findVariableNamed(std::to_string(i).c_str());
                describe(slot ? slot->value : A::undefined(), ids, out);
                out += ",";
            }
            out += "]";
            return;
        }
        out += o->kind() == kArrayKind
                   ? "a#" + std::to_string(id) + "(" + std::to_string(o->arrayLength()) + "){"
                   : "o#" + std::to_string(id) + "{";
        VariableIterator variables(o);
        while (ScriptVariable* slot = variables.next()) {
            if (slot->flags() & kVarHidden) continue;
            out += json(units(slot->name())) + ":";
            describe(slot->value, ids, out);
            out += ",";
        }
        out += "}";
    }
    std::string describe(A v) {
        std::map<ScriptObject*, int> ids;
        std::string out;
        describe(v, ids, out);
        return out;
    }
};

TEST_F(CoreQmf0Test, ScalarsWriteTheirBytesAndReadBack) {
    inPlayer([&] {
        struct Case {
            const char* what;
            A value;
            Bytes bytes;
        };
        const std::string wide(65535, 'w');
        const std::string wider(65536, 'w');
        const Case cases[] = {
            {"1.5", num(1.5), {0, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
            {"integer 3", A::fromInt(3, gc), {0, 0x40, 0x08, 0, 0, 0, 0, 0, 0}},
            {"true", A::fromBool(true), {1, 1}},
            {"false", A::fromBool(false), {1, 0}},
            {"null", A::null(), {5}},
            {"undefined", A::undefined(), {6}},
            {"empty string", str(""), {2, 0, 0}},
            {"text", str("h\xC3\xA9"), {2, 0, 3, 'h', 0xC3, 0xA9}},
            {"65,535 bytes", str(wide.c_str()), cat({{2, 0xFF, 0xFF}, Bytes(wide.begin(), wide.end())})},
            {"65,536 bytes", str(wider.c_str()), cat({{12, 0, 1, 0, 0}, Bytes(wider.begin(), wider.end())})},
        };
        for (const Case& c : cases) {
            const Bytes bytes = write(c.value);
            EXPECT_EQ(hex(c.bytes), hex(bytes)) << c.what;
            EXPECT_EQ(show(c.value), show(read(bytes))) << c.what;
        }
        // What reading gives: integers as integer atoms, wider numbers
        // boxed, any non-zero byte true, the text before a NUL, undefined
        // for the unsupported marker.
        EXPECT_EQ(A::kInteger, read({0, 0x40, 0x08, 0, 0, 0, 0, 0, 0}).kind());
        const A big = read({0, 0x42, 0x70, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(A::kNumber, big.kind());
        EXPECT_EQ(std::ldexp(1.0, 40), big.toNumberFast());
        EXPECT_EQ("true", show(read({1, 0x7F})));
        EXPECT_EQ("ab", show(read({2, 0, 4, 'a', 'b', 0, 'c'})));
        EXPECT_EQ("xy", show(read({4, 0, 2, 'x', 'y'})));
        EXPECT_EQ("(undefined)", show(read({13}, nullptr, num(5))));
        // The reserved and unknown markers leave the slot as it was.
        EXPECT_EQ("5", show(read({14}, nullptr, num(5))));
        EXPECT_EQ("5", show(read({0x40}, nullptr, num(5))));
        // A string longer than what is left: empty and overflowed.
        bool overflow = false;
        EXPECT_EQ("", show(read({2, 0, 9, 'a'}, &overflow)));
        EXPECT_TRUE(overflow);
    });
}

TEST_F(CoreQmf0Test, ObjectsArraysAndReferences) {
    inPlayer([&] {
        ScriptObject* simple = object();
        simple->setVariableByName("a", num(1));
        EXPECT_EQ(hex(cat({{3}, name("a"), kOne, kEnd})), hex(write(obj(simple))));

        // A child held twice: written once, then as a reference to place 1.
        ScriptObject* parent = object();
        ScriptObject* child = object();
        parent->setVariableByName("p", obj(child));
        parent->setVariableByName("q", obj(child));
        const Bytes twice = write(obj(parent));
        EXPECT_EQ(hex(cat({{3}, name("p"), {3}, kEnd, name("q"), {7, 0, 1}, kEnd})), hex(twice));
        ScriptObject* back = read(twice).asObject();
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(var(back, "p"), var(back, "q"));
        EXPECT_TRUE(var(back, "p").isObject());
        // Indexes go back to -1 once the writer is done.
        EXPECT_EQ(-1, child->nativeBlock()->serializerIndex);

        // A cycle: the object refers to itself as place 0.
        ScriptObject* self = object();
        self->setVariableByName("me", obj(self));
        const Bytes cycle = write(obj(self));
        EXPECT_EQ(hex(cat({{3}, name("me"), {7, 0, 0}, kEnd})), hex(cycle));
        ScriptObject* selfBack = read(cycle).asObject();
        ASSERT_NE(nullptr, selfBack);
        EXPECT_EQ(selfBack, var(selfBack, "me").asObject());

        // Hidden variables and functions are not written.
        ScriptObject* quiet = object();
        quiet->setVariableByName("h", num(1), kVarHidden);
        defineNativeFunction(player()->legacy(), quiet, "f", pointConstructor, 0);
        EXPECT_EQ(hex(cat({{3}, kEnd})), hex(write(obj(quiet))));

        // An inherited variable is written once, under its nearest
        // definition, after the own ones.
        ScriptObject* base = object();
        base->setVariableByName("v", num(2));
        base->setVariableByName("w", num(2));
        ScriptObject* derived = object();
        derived->setProtoVariable(obj(base));
        derived->setVariableByName("v", num(1));
        EXPECT_EQ(hex(cat({{3}, name("v"), kOne, name("w"), kTwo, kEnd})), hex(write(obj(derived))));

        // Arrays: associative without the option, strict with it, a hole
        // written as undefined.
        ScriptObject* pair = array({num(1), num(2)});
        EXPECT_EQ(hex(cat({{8, 0, 0, 0, 2}, name("0"), kOne, name("1"), kTwo, kEnd})), hex(write(obj(pair))));
        EXPECT_EQ(hex(cat({{10, 0, 0, 0, 2}, kOne, kTwo})), hex(write(obj(pair), 1)));
        ScriptObject* holed = array({num(1)});
        holed->setArrayLength(3, false);
        holed->setVariableByName("2", num(2));
        EXPECT_EQ(hex(cat({{10, 0, 0, 0, 3}, kOne, {6}, kTwo})), hex(write(obj(holed), 1)));
        // A very sparse one goes associative: its entries, not a byte per
        // missing element.
        ScriptObject* sparse = array({num(1)});
        sparse->setArrayLength(2000000000, false);
        EXPECT_EQ(hex(cat({{8, 0x77, 0x35, 0x94, 0x00}, name("0"), kOne, kEnd})), hex(write(obj(sparse), 1)));
        // A name that is no index keeps the associative form.
        pair->setVariableByName("tag", num(1));
        EXPECT_EQ(8, write(obj(pair), 1)[0]);
        ScriptObject* strictBack = read(cat({{10, 0, 0, 0, 2}, kOne, kTwo})).asObject();
        ASSERT_NE(nullptr, strictBack);
        EXPECT_EQ(kArrayKind, strictBack->kind());
        EXPECT_EQ(2, strictBack->arrayLength());
        EXPECT_EQ("2", show(var(strictBack, "1")));

        // A reference past the table leaves the slot as it was: the entry
        // holds undefined.
        ScriptObject* refs = read(cat({{3}, name("a"), {3}, kEnd, name("b"), {7, 0, 5}, kEnd})).asObject();
        ASSERT_NE(nullptr, refs);
        EXPECT_TRUE(var(refs, "b").isUndefined());
        EXPECT_EQ("(undefined)", show(read({7, 0, 5})));
    });
}

TEST_F(CoreQmf0Test, TruncatedInputKeepsWhatWasRead) {
    inPlayer([&] {
        const Bytes whole = cat({{3}, name("a"), kOne, name("b"), kTwo, kEnd});
        bool overflow = false;
        ScriptObject* cut = read(Bytes(whole.begin(), whole.end() - 8), &overflow).asObject();
        ASSERT_NE(nullptr, cut);
        EXPECT_TRUE(overflow);
        EXPECT_EQ("1", show(var(cut, "a")));
        EXPECT_EQ(A::fromWord(0xDEAD0), var(cut, "b"));
        // A strict array count far past the data ends with the data.
        ScriptObject* longArray = read(cat({{10, 0xFF, 0xFF, 0xFF, 0xFF}, kOne}), &overflow).asObject();
        ASSERT_NE(nullptr, longArray);
        EXPECT_TRUE(overflow);
        EXPECT_EQ("1", show(var(longArray, "0")));
        // Its length is no more than the bytes there were, so writing it
        // again is as short.
        EXPECT_GE(9, longArray->arrayLength());
        EXPECT_GE(size_t(5 + 9 * 9), write(obj(longArray), 1).size());
    });
}

TEST_F(CoreQmf0Test, TypedObjectsByTheRegisteredClassTable) {
    inPlayer([&] {
        const Bytes foo = cat({{16}, name("foo"), name("x"), kOne, kEnd});
        // Unregistered: a plain object, with Object's prototype from
        // version 8 only.
        for (int32_t version : {7, 8}) {
            p().version = version;
            ScriptObject* plain = read(foo).asObject();
            ASSERT_NE(nullptr, plain);
            EXPECT_EQ("1", show(var(plain, "x")));
            EXPECT_EQ(version >= 8, plain->getProtoObject() != nullptr) << version;
        }
        p().version = 8;

        // A registered class: its prototype, its constructor run after the
        // properties were set; written back under its name.
        ScriptObject* point = nullptr;
        ASSERT_TRUE(makeNativeClass(player()->legacy(), global, "Point", pointConstructor, 0, &point));
        ASSERT_TRUE(player()->legacy().registerClass("foo", point));
        ScriptObject* typed = read(foo).asObject();
        ASSERT_NE(nullptr, typed);
        EXPECT_EQ("true", show(var(typed, "sawX")));
        EXPECT_EQ(point, var(typed, "constructor").asObject());
        ScriptVariable* prototype = point->findVariableNamed("prototype");
        ASSERT_NE(nullptr, prototype);
        EXPECT_EQ(prototype->value.unboxed().asObject(), typed->getProtoObject());
        EXPECT_EQ(hex(cat({{16}, name("foo"), name("x"), kOne, name("sawX"), {1, 1}, kEnd})),
                  hex(write(obj(typed))));

        // A class another content registered is not this content's: its
        // constructor does not run for bytes this content reads.
        {
            SecurityContext* other = player()->settings().securityContexts()->contextForUrl(
                UrlResolution("http://b.example/b.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
            SecurityContextScope scope(&player()->security(), other);
            ASSERT_TRUE(player()->legacy().registerClass("bar", point));
        }
        ScriptObject* foreign = read(cat({{16}, name("bar"), name("x"), kOne, kEnd})).asObject();
        ASSERT_NE(nullptr, foreign);
        EXPECT_EQ(A::fromWord(0xDEAD0), var(foreign, "sawX"));
        EXPECT_EQ("1", show(var(foreign, "x")));
    });
}

TEST_F(CoreQmf0Test, DatesXmlAndWrappedValues) {
    ZoneScope lagos("Africa/Lagos");
    inPlayer([&] {
        const Bytes epoch{11, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xC4};
        EXPECT_EQ(hex(epoch), hex(write(obj(date(0)))));
        ScriptObject* back = read(Bytes{11, 0x42, 0x70, 0, 0, 0, 0, 0, 0, 0x12, 0x34}).asObject();
        ASSERT_NE(nullptr, back);
        double t = -1;
        ASSERT_TRUE(legacyDateValue(back, &t));
        EXPECT_EQ(std::ldexp(1.0, 40), t);

        // An XML document is written as its text, takes no table place, and
        // a second occurrence is written in full; references after it stay
        // in step on both sides.
        ScriptObject* document = construct("XML", {str("<a b=\"1\">t</a>")});
        ASSERT_NE(nullptr, document);
        ScriptObject* holder = object();
        ScriptObject* child = object();
        holder->setVariableByName("x", obj(document));
        holder->setVariableByName("y", obj(document));
        holder->setVariableByName("c", obj(child));
        holder->setVariableByName("d", obj(child));
        const std::string text = "<a b=\"1\">t</a>";
        const Bytes xmlBody = cat({{15, 0, 0, 0, uint8_t(text.size())}, Bytes(text.begin(), text.end())});
        const Bytes written = write(obj(holder));
        EXPECT_EQ(hex(cat({{3},
                           name("x"),
                           xmlBody,
                           name("y"),
                           xmlBody,
                           name("c"),
                           {3},
                           kEnd,
                           name("d"),
                           {7, 0, 1},
                           kEnd}),
                      200),
                  hex(written, 200));
        ScriptObject* holderBack = read(written).asObject();
        ASSERT_NE(nullptr, holderBack);
        EXPECT_EQ(var(holderBack, "c"), var(holderBack, "d"));
        XmlDocumentRecord* documentBack = xmlDocumentOf(var(holderBack, "x"));
        ASSERT_NE(nullptr, documentBack);
        std::u16string printed;
        documentBack->printDocument(player()->legacy(), printed);
        EXPECT_EQ(u"<a b=\"1\">t</a>", printed);
        // The document's text goes as UTF-8: a two-, a three- and a
        // four-byte character.
        const std::string wideText = "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>";
        ScriptObject* wide = construct("XML", {str(wideText.c_str())});
        ASSERT_NE(nullptr, wide);
        EXPECT_EQ(
            hex(cat({{15, 0, 0, 0, uint8_t(wideText.size())}, Bytes(wideText.begin(), wideText.end())})),
            hex(write(obj(wide))));

        // The base codec writes undefined for a wrapped value of the
        // current machine, so what follows stays readable.
        ScriptObject* wrapper = keep(player()->legacy().createScriptObject(4));
        wrapper->setKind(kQvm2WrapperKind);
        ScriptObject* outer = object();
        outer->setVariableByName("w", obj(wrapper));
        outer->setVariableByName("n", num(1));
        EXPECT_EQ(hex(cat({{3}, name("w"), {6}, name("n"), kOne, kEnd})), hex(write(obj(outer))));
    });
}

TEST_F(CoreQmf0Test, NestingAndTableLimitsBothWays) {
    inPlayer([&] {
        // A chain of depth objects, each holding the next.
        auto chain = [&](int depth) {
            ScriptObject* top = object();
            ScriptObject* at = top;
            for (int i = 1; i < depth; ++i) {
                ScriptObject* next = player()->legacy().createScriptObject(4);
                at->setVariableByName("n", obj(next));
                at = next;
            }
            return top;
        };
        bool ok = false;
        const Bytes deepest = write(obj(chain(256)), 0, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(size_t(256 * 4 + 255 * 2 + 255), deepest.size());
        bool overflow = true;
        read(deepest, &overflow);
        EXPECT_FALSE(overflow);

        Qmf0Stream writer(&player()->legacy(), 0);
        A tooDeep = obj(chain(257));
        EXPECT_FALSE(writer.writeValue(&tooDeep, false));
        EXPECT_EQ(0, writer.size());
        EXPECT_EQ(0, writer.referenceCount());
        // The stream goes on with the next value.
        A next = num(1);
        EXPECT_TRUE(writer.writeValue(&next, false));
        EXPECT_EQ(9, writer.size());
        // A write the buffer refused leaves the stream short: the value
        // answers false and leaves nothing, and the stream stays short
        // (what it holds is not the whole message) until its writer has
        // dropped what the refused write was part of; then it writes on.
        const uint8_t byte = 0;
        writer.stream().writeBytes(&byte, size_t(RecordStream::kMaxLength) + 1);
        EXPECT_FALSE(writer.writeValue(&next, false));
        EXPECT_EQ(9, writer.size());
        EXPECT_TRUE(writer.overflow());
        EXPECT_FALSE(writer.writeValue(&next, false));
        EXPECT_EQ(9, writer.size());
        writer.stream().clearOverran();
        EXPECT_TRUE(writer.writeValue(&next, false));
        EXPECT_EQ(18, writer.size());

        // Input nested depth objects deep, complete.
        auto nested = [](int depth) {
            Bytes out;
            for (int i = 1; i < depth; ++i) out.insert(out.end(), {3, 0, 1, 'n'});
            out.insert(out.end(), {3, 0, 0, 9});
            for (int i = 1; i < depth; ++i) out.insert(out.end(), {0, 0, 9});
            return out;
        };
        EXPECT_EQ(hex(deepest), hex(nested(256)));
        // A deeper one ends with the overflow flag set.
        read(nested(257), &overflow);
        EXPECT_TRUE(overflow);

        // 65,535 objects fit one value's table; the next one is refused.
        ScriptObject* many = array({});
        for (int i = 0; i < Qmf0Stream::kMaxObjects - 1; ++i)
            many->appendElement(obj(player()->legacy().createScriptObject(4)));
        write(obj(many), 1, &ok);
        EXPECT_TRUE(ok);
        many->appendElement(obj(player()->legacy().createScriptObject(4)));
        EXPECT_TRUE(write(obj(many), 1, &ok).empty());
        EXPECT_FALSE(ok);

        // A name of 65,536 bytes is refused; one of 65,535 is written.
        const std::string longName(65536, 'n');
        ScriptObject* named = object();
        named->setVariableByName(longName.c_str(), num(1));
        EXPECT_TRUE(write(obj(named), 0, &ok).empty());
        EXPECT_FALSE(ok);
        ScriptObject* fits = object();
        fits->setVariableByName(longName.substr(1).c_str(), num(1));
        EXPECT_EQ(size_t(1 + 2 + 65535 + 9 + 3), write(obj(fits), 0, &ok).size());
        EXPECT_TRUE(ok);
    });
}

TEST_F(CoreQmf0Test, SharedObjectBodiesAndChangeEvents) {
    inPlayer([&] {
        ScriptObject* shared = object();
        ScriptObject* data = object();
        shared->setVariableByName("data", obj(data));
        data->setVariableByName("score", num(1));
        data->setVariableByName("name", str("x"));
        data->setVariableByName("gone", A::undefined(), kVarHidden);
        data->setVariableByName("quiet", num(2), kVarHidden);
        data->findVariableNamed("gone")->setExtraFlags(1);
        data->findVariableNamed("score")->setExtraFlags(1);

        Qmf0SharedObject so{shared, 3, false, false};
        Qmf0Stream writer(&player()->legacy(), 0);
        ASSERT_TRUE(writer.writeDataObject(so, true));
        const Bytes body(writer.data(), writer.data() + writer.size());
        EXPECT_EQ(hex(cat({{0, 0, 0, 3},
                           name("score"),
                           kOne,
                           {1},
                           name("name"),
                           {2, 0, 1, 'x'},
                           {0},
                           name("gone"),
                           {6},
                           {1}}),
                      200),
                  hex(body, 200));

        // Read into another shared object: the format word, the values, the
        // dirty flag from a changed entry, the marks as 1 or 0.
        ScriptObject* other = object();
        ScriptObject* otherData = object();
        other->setVariableByName("data", obj(otherData));
        Qmf0SharedObject target{other, 0, false, false};
        Qmf0Stream reader(body.data(), int32_t(body.size()), &player()->legacy(), 0);
        reader.readDataObject(target, int32_t(body.size()), true);
        EXPECT_EQ(3u, target.formatWord);
        EXPECT_TRUE(target.dirty);
        EXPECT_EQ("1", show(var(otherData, "score")));
        EXPECT_EQ(1, otherData->findVariableNamed("score")->extraFlags());
        EXPECT_EQ(0, otherData->findVariableNamed("name")->extraFlags());

        // A stream that could not take its bytes writes no event and marks
        // nothing sent, so that the next send carries the changes.
        Qmf0Stream shortEvents(&player()->legacy(), 0);
        const uint8_t byte = 0;
        shortEvents.stream().writeBytes(&byte, size_t(RecordStream::kMaxLength) + 1);
        EXPECT_FALSE(shortEvents.writeChangedSlots(so, true));
        EXPECT_EQ(0, shortEvents.size());
        EXPECT_EQ(1, data->findVariableNamed("score")->extraFlags());

        // Change events: changed and unsent only, each marked sent, with
        // its length patched in.
        Qmf0Stream events(&player()->legacy(), 0);
        ASSERT_TRUE(events.writeChangedSlots(so, true));
        const Bytes written(events.data(), events.data() + events.size());
        EXPECT_EQ(hex(cat({{3, 0, 0, 0, 16}, name("score"), kOne, {10, 0, 0, 0, 6}, name("gone")})),
                  hex(written));
        EXPECT_EQ(2, data->findVariableNamed("score")->extraFlags());
        Qmf0Stream again(&player()->legacy(), 0);
        EXPECT_FALSE(again.writeChangedSlots(so, true));
        // No data object: nothing.
        Qmf0SharedObject none{object(), 0, false, false};
        EXPECT_FALSE(again.writeDataObject(none, true));
        EXPECT_EQ(0, again.size());
    });
}

// Random graphs written by the Python codec read here as it describes them,
// and written again here read there the same.
TEST_F(CoreQmf0Test, AgreesWithAnIndependentCodec) {
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent(nimbra::test::python3()), "Python 3");
    char pattern[] = "/tmp/qmf0-oracle-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    const std::string python = "'" + nimbra::test::python3() + "' '" QMF0_ORACLE "' ";
    constexpr int kCases = 60;
    ASSERT_EQ(0, std::system((python + "gen 221 " + std::to_string(kCases) + " " + dir).c_str()));
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto line = [&](const std::string& path) {
        const Bytes b = slurp(path);
        std::string s(b.begin(), b.end());
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    };
    auto run = [&](const std::string& arguments) {
        std::string out;
        if (FILE* pipe = popen((python + arguments).c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    };
    inPlayer([&] {
        std::string files;
        std::vector<std::string> expected;
        for (int i = 0; i < kCases; ++i) {
            const std::string base = dir + "/case_" + std::to_string(i);
            const Bytes bytes = slurp(base + ".bin");
            expected.push_back(line(base + ".txt"));
            bool overflow = true;
            const A value = read(bytes, &overflow);
            EXPECT_FALSE(overflow) << i;
            const std::string mine = describe(value);
            EXPECT_TRUE(expected.back() == mine) << "case " << i << " " << difference(expected.back(), mine);
            bool ok = false;
            const Bytes ours = write(value, 1, &ok);
            EXPECT_TRUE(ok) << i;
            std::ofstream(base + ".ours", std::ios::binary)
                .write(reinterpret_cast<const char*>(ours.data()), std::streamsize(ours.size()));
            files += " '" + base + ".ours'";
        }
        std::istringstream described(run("describe" + files));
        std::string got;
        for (int i = 0; i < kCases; ++i) {
            ASSERT_TRUE(std::getline(described, got)) << i;
            EXPECT_TRUE(expected[size_t(i)] == got)
                << "case " << i << " written here " << difference(expected[size_t(i)], got);
        }

        // A data body from Python: its values and flags.
        const Bytes body = slurp(dir + "/body.bin");
        ScriptObject* shared = object();
        ScriptObject* data = object();
        shared->setVariableByName("data", obj(data));
        Qmf0SharedObject so{shared, 0, false, false};
        Qmf0Stream reader(body.data(), int32_t(body.size()), &player()->legacy(), 0);
        reader.readDataObject(so, int32_t(body.size()), true);
        EXPECT_EQ(3u, so.formatWord);
        EXPECT_TRUE(so.dirty);
        std::string mine = "format=" + std::to_string(so.formatWord);
        const uint8_t marks[] = {1, 2, 0, 3}; // what the Python body carries
        int index = 0;
        VariableIterator variables(data);
        while (ScriptVariable* slot = variables.next()) {
            if (slot->flags() & kVarHidden) continue;
            EXPECT_EQ((marks[index] & 3) ? 1 : 0, slot->extraFlags()) << index;
            mine += " " + json(units(slot->name())) + "=" + describe(slot->value) + "/" +
                    std::to_string(marks[index]);
            ++index;
        }
        EXPECT_EQ(line(dir + "/body.txt"), mine);

        // Ours, read there: a body with its flags and the change events.
        data->findVariableNamed("kept")->setExtraFlags(1);
        Qmf0Stream writer(&player()->legacy(), 0);
        ASSERT_TRUE(writer.writeDataObject(so, true));
        std::ofstream(dir + "/ours.body", std::ios::binary)
            .write(reinterpret_cast<const char*>(writer.data()), writer.size());
        EXPECT_EQ("format=3 \"score\"=n:12.5/1 \"gone\"=undef/1 \"kept\"=s:\"text\"/1 \"child\"=o#0{}/1\n",
                  run("body '" + dir + "/ours.body'"));
        Qmf0Stream events(&player()->legacy(), 0);
        ASSERT_TRUE(events.writeChangedSlots(so, true));
        std::ofstream(dir + "/ours.events", std::ios::binary)
            .write(reinterpret_cast<const char*>(events.data()), events.size());
        EXPECT_EQ("set \"score\"=n:12.5 delete \"gone\" set \"kept\"=s:\"text\" set \"child\"=o#0{}\n",
                  run("events '" + dir + "/ours.events'"));
    });
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
} // namespace player::testing
