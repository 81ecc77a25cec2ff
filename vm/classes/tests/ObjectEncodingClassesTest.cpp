// The object encoding's script classes: externalizable classes writing and
// reading their bodies through the ObjectOutput and ObjectInput views, the
// ObjectEncoding's dynamic-property writer, the views' errors and what a
// view kept after its call does, and readObject and writeObject of byte
// arrays through the Toplevel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "vm/classes/ClassHooks.h"
#include "vm/classes/tests/ObjectCodecTestSupport.h"

namespace qvmplus {
namespace {

using Bytes = std::vector<uint8_t>;

// An externalizable class (its interface in the package the codec knows)
// and a writer of dynamic members; their methods run the behaviours the
// tests give them.
const char* kScriptClasses = R"(
.method @iextInit
.end
.class @iext qname(package "vantel.utils", "IExternalizable")
  flags interface
  iinit @iextInit
.end
.method @wext
  .body
    returnvoid
.end
.method @rext
  .body
    returnvoid
.end
.class @ext "Ext"
  extends "Object"
  flags sealed
  implements qname(package "vantel.utils", "IExternalizable")
  slot "n" : "int"
  slot "child"
  method "writeExternal" @wext
  method "readExternal" @rext
.end
.class @plainExt "PlainExt"
  extends "Object"
  flags sealed
  slot "n" : "int"
.end
.method @wdyn
  .body
    returnvoid
.end
.class @onlyA "OnlyA"
  extends "Object"
  flags sealed
  method "writeDynamicProperties" @wdyn
.end
.class @bare "BareExt"
  extends "Object"
  flags sealed
  implements qname(package "vantel.utils", "IExternalizable")
.end
.script
  class qname(package "vantel.utils", "IExternalizable") id 1 @iext
  class "Ext" id 2 @ext
  class "PlainExt" id 3 @plainExt
  class "OnlyA" id 4 @onlyA
  class "BareExt" id 5 @bare
.end
)";

class ObjectEncodingClassesTest : public ObjectCodecFixture {
protected:
    void SetUp() override {
        ObjectCodecFixture::SetUp();
        installClassHooks();
        readChildBlock(kScriptClasses);
        toplevel()->registerClassAlias(str("ext"), cls("Ext"));
        // Point's read-write accessor, read when a Point is written.
        give(method("Point", "area"), [](int32_t, Atom*) { return intToAtom(0); });
        give(method("Point", "area", true), [](int32_t, Atom*) { return undefinedAtom; });
        // The default body: n and child, the child twice.
        onWrite = [&](ScriptObject* self, ObjectOutputObject* out) {
            out->writeInt(atomGetInt(get(self->selfAtom(), "n")));
            out->writeObject(get(self->selfAtom(), "child"));
            out->writeObject(get(self->selfAtom(), "child"));
        };
        onRead = [&](ScriptObject* self, ObjectInputObject* in) {
            set(self, "n", intToAtom(in->readInt()));
            const Atom child = in->readObject();
            secondChildSame = in->readObject() == child;
            set(self, "child", child);
        };
        give(method("Ext", "writeExternal"), [&](int32_t, Atom* argv) {
            keptOutput = view<ObjectOutputObject>(argv[1]);
            onWrite(object(argv[0]), keptOutput);
            return undefinedAtom;
        });
        give(method("Ext", "readExternal"), [&](int32_t, Atom* argv) {
            keptInput = view<ObjectInputObject>(argv[1]);
            onRead(object(argv[0]), keptInput);
            return undefinedAtom;
        });
    }

    template <class T>
    static T* view(Atom a) {
        T* v = dynamic_cast<T*>(static_cast<ScriptObject*>(atomPtr(a)));
        EXPECT_NE(v, nullptr);
        return v;
    }
    static ScriptObject* object(Atom a) { return static_cast<ScriptObject*>(atomPtr(a)); }
    void set(ScriptObject* o, const char* n, Atom v) {
        toplevel()->setPublicProperty(o->selfAtom(), core->internFromLatin1(n, -1), v);
    }
    ScriptObject* newExt(int32_t n, Atom child) {
        ScriptObject* e = instance("Ext");
        set(e, "n", intToAtom(n));
        set(e, "child", child);
        return e;
    }

    std::function<void(ScriptObject*, ObjectOutputObject*)> onWrite;
    std::function<void(ScriptObject*, ObjectInputObject*)> onRead;
    ObjectOutputObject* keptOutput = nullptr;
    ObjectInputObject* keptInput = nullptr;
    bool secondChildSame = false;
};

TEST_F(ObjectEncodingClassesTest, AnExternalizableClassWritesAndReadsItsOwnBody) {
    ScriptObject* child = newObject({{"k", intToAtom(1)}});
    ScriptObject* e = newExt(7, child->selfAtom());
    // Header 07 (externalizable, no sealed names), alias "ext", then only
    // what writeExternal wrote: the int, the child, the child by reference.
    const Bytes bytes{0x0A, 0x07, 0x07, 0x65, 0x78, 0x74, 0x00, 0x00, 0x00, 0x07,
                      0x0A, 0x0B, 0x01, 0x03, 0x6B, 0x04, 0x01, 0x01, 0x0A, 0x02};
    EXPECT_EQ(encode(e->selfAtom()), bytes);
    uint32_t rest = 9;
    const Atom back = decode(bytes, &rest);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(object(back)->traits(), itraits("Ext"));
    EXPECT_EQ(get(back, "n"), intToAtom(7));
    EXPECT_TRUE(secondChildSame);
    EXPECT_TRUE(same(get(back, "child"), child->selfAtom()));
}

TEST_F(ObjectEncodingClassesTest, GraphsOfExternalizableAndAliasedClassesSurviveTheTrip) {
    // e1 holds a plain object, e2 holds e1 and the root (a cycle through an
    // externalizable body); the root lists e1 twice, e2, and a Point.
    ScriptObject* plain = newObject({{"tag", strAtom("t")}});
    ScriptObject* e1 = newExt(1, plain->selfAtom());
    ArrayObject* root = newArray({});
    ScriptObject* e2 = newExt(2, root->selfAtom());
    ScriptObject* p = instance("Point");
    set(p, "x", intToAtom(3));
    set(p, "obj", e1->selfAtom());
    root->setPropertyByIndex(0, e1->selfAtom());
    root->setPropertyByIndex(1, e1->selfAtom());
    root->setPropertyByIndex(2, e2->selfAtom());
    root->setPropertyByIndex(3, p->selfAtom());
    const Bytes bytes = encode(root->selfAtom());
    const Atom back = decode(bytes);
    gc->collect(true, true);
    auto* r = object(back);
    ASSERT_EQ(r->getLength(), 4u);
    const Atom b1 = r->getPropertyByIndex(0);
    const Atom b2 = r->getPropertyByIndex(2);
    EXPECT_EQ(r->getPropertyByIndex(1), b1);
    EXPECT_EQ(get(b1, "n"), intToAtom(1));
    EXPECT_EQ(text(static_cast<String*>(atomPtr(get(get(b1, "child"), "tag")))), "t");
    EXPECT_EQ(get(b2, "n"), intToAtom(2));
    EXPECT_EQ(get(b2, "child"), back);
    const Atom bp = r->getPropertyByIndex(3);
    EXPECT_EQ(object(bp)->traits(), itraits("Point"));
    EXPECT_EQ(get(bp, "x"), intToAtom(3));
    EXPECT_EQ(get(bp, "obj"), b1);
    // What was read writes the same bytes again.
    EXPECT_EQ(encode(back), bytes);
}

TEST_F(ObjectEncodingClassesTest, EveryTypedMemberTravelsThroughTheStreamBeingCoded) {
    ByteArrayObject* payload = newBytes();
    fill(payload->byteArray(), {9, 8, 7, 6});
    onWrite = [&](ScriptObject*, ObjectOutputObject* out) {
        out->writeBoolean(true);
        out->writeByte(-2);
        out->writeShort(-3);
        out->writeInt(-4);
        out->writeUnsignedInt(0xFFFFFFFFu);
        out->writeFloat(0.5);
        out->writeDouble(2.25);
        out->writeUTF(core->stringFromUTF8("h\xC3\xA9", 3));
        out->writeUTFBytes(str("xy"));
        out->writeBytes(payload, 1, 0); // from offset 1 to the end
        out->writeByte(200);
        out->writeShort(65535);
    };
    bool checked = false;
    onRead = [&](ScriptObject*, ObjectInputObject* in) {
        EXPECT_TRUE(in->readBoolean());
        EXPECT_EQ(in->readByte(), -2);
        EXPECT_EQ(in->readShort(), -3);
        EXPECT_EQ(in->readInt(), -4);
        EXPECT_EQ(in->readUnsignedInt(), 0xFFFFFFFFu);
        EXPECT_EQ(in->readFloat(), 0.5);
        EXPECT_EQ(in->readDouble(), 2.25);
        EXPECT_EQ(text(in->readUTF()), "h\\u233");
        EXPECT_EQ(text(in->readUTFBytes(2)), "xy");
        ByteArrayObject* target = newBytes();
        in->readBytes(target, 1, 3);
        EXPECT_EQ(contents(target->byteArray()), (Bytes{0, 8, 7, 6}));
        EXPECT_EQ(in->get_bytesAvailable(), 3u + 1u); // the two numbers and the trailing null
        EXPECT_EQ(in->readUnsignedByte(), 200u);
        EXPECT_EQ(in->readUnsignedShort(), 65535u);
        checked = true;
    };
    ArrayObject* list = newArray({newExt(0, undefinedAtom)->selfAtom(), nullObjectAtom});
    const Bytes bytes = encode(list->selfAtom());
    uint32_t rest = 9;
    const Atom back = decode(bytes, &rest);
    EXPECT_TRUE(checked);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(object(back)->getPropertyByIndex(1), nullObjectAtom);
}

TEST_F(ObjectEncodingClassesTest, AByteOrderChangedInsideABodyHoldsForTheRestOfTheStream) {
    onWrite = [&](ScriptObject*, ObjectOutputObject* out) {
        EXPECT_EQ(text(out->get_endian()), "bigEndian");
        out->set_endian(str("littleEndian"));
        out->writeObject(core->doubleToAtom(1.5));
        // Accepted, and writeObject keeps writing the same encoding.
        out->set_objectEncoding(0);
        EXPECT_EQ(out->get_objectEncoding(), 0u);
    };
    onRead = [&](ScriptObject* self, ObjectInputObject* in) {
        in->set_endian(str("littleEndian"));
        set(self, "child", in->readObject());
    };
    ArrayObject* list = newArray({newExt(0, undefinedAtom)->selfAtom(), core->doubleToAtom(2.5)});
    const Bytes bytes = encode(list->selfAtom());
    const Bytes tail{0x05, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0x05, 0, 0, 0, 0, 0, 0, 0x04, 0x40};
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - tail.size(), bytes.end()), tail);
    const Atom back = decode(bytes);
    EXPECT_EQ(atomGetDouble(get(object(back)->getPropertyByIndex(0), "child")), 1.5);
    EXPECT_EQ(atomGetDouble(object(back)->getPropertyByIndex(1)), 2.5);
}

TEST_F(ObjectEncodingClassesTest, TheViewsRefuseBadArgumentsWithTheirErrors) {
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t id;
        std::string message;
    };
    std::vector<Raised> seen;
    std::vector<Case> cases;
    onWrite = [&](ScriptObject*, ObjectOutputObject* out) {
        cases = {
            {"writeUTF", [&] { out->writeUTF(nullptr); }, 2007,
             "Error #2007: Parameter value must be non-null."},
            {"writeUTFBytes", [&] { out->writeUTFBytes(nullptr); }, 2007, ""},
            {"writeMultiByte", [&] { out->writeMultiByte(nullptr, str("utf-8")); }, 2007, ""},
            {"writeMultiByte charSet", [&] { out->writeMultiByte(str("a"), nullptr); }, 2007,
             "Error #2007: Parameter charSet must be non-null."},
            {"writeBytes", [&] { out->writeBytes(nullptr, 0, 0); }, 2007,
             "Error #2007: Parameter bytes must be non-null."},
            {"objectEncoding", [&] { out->set_objectEncoding(1); }, 2008,
             "Error #2008: Parameter objectEncoding must be one of the accepted values."},
            {"endian null", [&] { out->set_endian(nullptr); }, 2007,
             "Error #2007: Parameter endian must be non-null."},
            {"endian", [&] { out->set_endian(str("middle")); }, 2008,
             "Error #2008: Parameter type must be one of the accepted values."},
        };
        for (auto& c : cases) seen.push_back(raised(c.call));
    };
    onRead = [&](ScriptObject*, ObjectInputObject* in) {
        cases = {
            {"readMultiByte", [&] { in->readMultiByte(1, nullptr); }, 2007,
             "Error #2007: Parameter charSet must be non-null."},
            {"readBytes", [&] { in->readBytes(nullptr, 0, 0); }, 2007, ""},
            {"objectEncoding", [&] { in->set_objectEncoding(2); }, 2008, ""},
            {"endian", [&] { in->set_endian(str("")); }, 2008, ""},
            {"past the end", [&] { in->readInt(); }, 2030, "Error #2030: End of file was encountered."},
        };
        for (auto& c : cases) seen.push_back(raised(c.call));
    };
    const Bytes bytes = encode(newExt(0, undefinedAtom)->selfAtom());
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(seen[i].id, cases[i].id) << cases[i].what;
        if (!cases[i].message.empty()) {
            EXPECT_EQ(seen[i].message, cases[i].message) << cases[i].what;
        }
    }
    // Nothing was written by the refused calls: the header only.
    EXPECT_EQ(bytes, (Bytes{0x0A, 0x07, 0x07, 0x65, 0x78, 0x74}));
    seen.clear();
    decode(bytes);
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(seen[i].id, cases[i].id) << cases[i].what;
        if (!cases[i].message.empty()) {
            EXPECT_EQ(seen[i].message, cases[i].message) << cases[i].what;
        }
    }
}

TEST_F(ObjectEncodingClassesTest, AViewKeptOrMadeByScriptReachesNoStream) {
    encode(newExt(1, undefinedAtom)->selfAtom());
    ASSERT_NE(keptOutput, nullptr);
    EXPECT_EQ(raised([&] { keptOutput->writeInt(1); }).id, 2037);
    EXPECT_EQ(raised([&] { keptOutput->get_endian(); }).id, 2037);
    // Also when writeExternal fails: its error passes through unchanged and
    // the view is unbound.
    onWrite = [&](ScriptObject*, ObjectOutputObject*) { toplevel()->raiseRangeError(1506); };
    EXPECT_EQ(raised([&] { encode(newExt(1, undefinedAtom)->selfAtom()); }).id, 1506);
    EXPECT_EQ(raised([&] { keptOutput->writeObject(intToAtom(1)); }).id, 2037);

    decode({0x0A, 0x07, 0x07, 0x65, 0x78, 0x74, 0x00, 0x00, 0x00, 0x05, 0x01, 0x01});
    ASSERT_NE(keptInput, nullptr);
    EXPECT_EQ(raised([&] { keptInput->readObject(); }).id, 2037);

    auto* made = view<ObjectInputObject>(objectInputClass()->constructNoArgs()->selfAtom());
    EXPECT_EQ(raised([&] { made->readBoolean(); }).id, 2037);
    auto* out = view<ObjectOutputObject>(objectOutputClass()->constructNoArgs()->selfAtom());
    EXPECT_EQ(raised([&] { out->writeUTF(str("x")); }).id, 2037);
    auto* dyn = view<DynamicPropertyOutputObject>(dynamicOutputClass()->constructNoArgs()->selfAtom());
    dyn->writeDynamicProperty(str("a"), intToAtom(1)); // unbound: nothing happens
    EXPECT_EQ(dyn->writer(), nullptr);
}

TEST_F(ObjectEncodingClassesTest, ExternalizableClassesNeedAnAliasAndAMatchingClassWhenRead) {
    // "ext" now names a class that is not externalizable.
    toplevel()->registerClassAlias(str("ext"), cls("PlainExt"));
    // The stream says externalizable, the aliased class is not: 2173.
    const Raised r = raised([&] { decode({0x0A, 0x07, 0x07, 0x65, 0x78, 0x74, 0x00, 0x00, 0x00, 0x05}); });
    EXPECT_EQ(r.id, 2173);
    EXPECT_EQ(r.message, "Error #2173: Unable to read object in stream.  The class ext does not implement "
                         "vantel.utils.IExternalizable but is aliased to an externalizable class.");
    // An externalizable class without an alias of its own cannot be written.
    EXPECT_EQ(raised([&] { encode(instance("BareExt")->selfAtom()); }).id, 2004);
    // Without the views' classes the bodies cannot be coded.
    types.objectOutputClass = nullptr;
    types.objectInputClass = nullptr;
    EXPECT_EQ(raised([&] { encode(newExt(1, undefinedAtom)->selfAtom()); }).id, 2004);
}

TEST_F(ObjectEncodingClassesTest, TheDynamicPropertyWriterChoosesTheDynamicMembers) {
    ScriptObject* writer = instance("OnlyA");
    DynamicPropertyOutputObject* keptDyn = nullptr;
    give(method("OnlyA", "writeDynamicProperties"), [&](int32_t argc, Atom* argv) {
        EXPECT_EQ(argc, 2);
        keptDyn = view<DynamicPropertyOutputObject>(argv[2]);
        keptDyn->writeDynamicProperty(str("a"), get(argv[1], "a"));
        keptDyn->writeDynamicProperty(str(""), intToAtom(9)); // would end the list: left out
        EXPECT_EQ(raised([&] { keptDyn->writeDynamicProperty(nullptr, intToAtom(1)); }).id, 2007);
        return undefinedAtom;
    });
    EXPECT_EQ(raised([&] { encodingClass()->constructNoArgs(); }).id, 2012); // no instances
    EXPECT_EQ(encodingClass()->get_dynamicPropertyWriter(), nullptr);
    encodingClass()->set_dynamicPropertyWriter(writer);
    EXPECT_EQ(encodingClass()->get_dynamicPropertyWriter(), writer);
    ScriptObject* o = newObject({{"a", intToAtom(1)}, {"b", intToAtom(2)}, {"c", intToAtom(3)}});
    EXPECT_EQ(encode(o->selfAtom()), (Bytes{0x0A, 0x0B, 0x01, 0x03, 0x61, 0x04, 0x01, 0x01}));
    ASSERT_NE(keptDyn, nullptr);
    EXPECT_EQ(keptDyn->writer(), nullptr);
    // Sealed classes have no dynamic part: the writer is not asked.
    keptDyn = nullptr;
    encode(instance("Point")->selfAtom());
    EXPECT_EQ(keptDyn, nullptr);
    gc->collect(true, true); // the class object keeps the writer alive
    EXPECT_EQ(encodingClass()->get_dynamicPropertyWriter(), writer);
    encodingClass()->set_dynamicPropertyWriter(nullptr);
    EXPECT_EQ(encode(o->selfAtom()).size(), 16u); // all three again
}

TEST_F(ObjectEncodingClassesTest, ByteArraysReadAndWriteValuesThroughTheToplevel) {
    // The Toplevel finds the codec's classes registered in it.
    const ObjectEncodingTypes found = ObjectEncodingTypes::of(toplevel());
    EXPECT_EQ(found.byteArrayClass, types.byteArrayClass);
    EXPECT_EQ(found.dateClass, types.dateClass);
    EXPECT_EQ(found.objectOutputClass, types.objectOutputClass);
    EXPECT_EQ(found.objectInputClass, types.objectInputClass);
    EXPECT_EQ(found.dynamicPropertyOutputClass, types.dynamicPropertyOutputClass);
    EXPECT_EQ(found.objectEncodingClass, types.objectEncodingClass);

    ByteArrayObject* b = newBytes();
    b->writeObject(strAtom("ab"));
    b->writeObject(strAtom("ab")); // a fresh table per call: written in full again
    EXPECT_EQ(contents(b->byteArray()), (Bytes{0x06, 0x05, 0x61, 0x62, 0x06, 0x05, 0x61, 0x62}));
    ScriptObject* child = newObject({{"k", intToAtom(1)}});
    b->writeObject(newExt(4, child->selfAtom())->selfAtom());
    b->set_position(0);
    EXPECT_EQ(text(static_cast<String*>(atomPtr(b->readObject()))), "ab");
    EXPECT_EQ(text(static_cast<String*>(atomPtr(b->readObject()))), "ab");
    const Atom e = b->readObject();
    EXPECT_EQ(get(e, "n"), intToAtom(4));
    EXPECT_TRUE(same(get(e, "child"), child->selfAtom()));
    EXPECT_EQ(raised([&] { b->readObject(); }).id, 2030);

    b->set_objectEncoding(0);
    const Raised r = raised([&] { b->writeObject(intToAtom(1)); });
    EXPECT_EQ(r.id, 1508);
    EXPECT_EQ(r.message, "Error #1508: The value specified for argument objectEncoding is invalid.");
    EXPECT_EQ(raised([&] { b->readObject(); }).id, 1508);
}

} // namespace
} // namespace qvmplus
