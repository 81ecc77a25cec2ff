// The class links of content files and their search through a toplevel's
// symbol owners.
#include <gtest/gtest.h>

#include "api/system/SymbolLookup.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/content/SymbolClassMap.h"
#include "player/display/CharacterRecord.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"

namespace player::testing {
namespace {

using qvmplus::ClassClosure;

CharacterRecord character(int32_t kind, uint16_t id) {
    CharacterRecord c;
    c.kind = kind;
    c.id = id;
    return c;
}

class SymbolClassMapTest : public SystemApiTest {
protected:
    ClassClosure* builtin(uint32_t index) { return toplevel->builtinClasses()->classAt(index); }
    SymbolClassMap* mapOf(ScriptPlayer* f) { return f->ensureSymbolClassMap(toplevel); }
    void link(ScriptPlayer* f, CharacterRecord* c, ClassClosure* cls) {
        mapOf(f)->link(c, cls, cls->itraits());
    }

    PlayerToplevel* toplevel = nullptr;
};

TEST_F(SymbolClassMapTest, FirstLinkOfAClassAndOfACharacterStays) {
    makeCore();
    inCore([&] {
        ScriptPlayer* f = file("http://one.example/a.qvf");
        toplevel = toplevelFor(f);
        ClassClosure* array = builtin(qvmplus::Toplevel::kClassArray);
        ClassClosure* bytes = builtin(qvmplus::Toplevel::kClassByteArray);
        CharacterRecord first = character(kSpriteChar, 1), second = character(kSpriteChar, 2);
        link(f, &first, array);
        link(f, &second, array); // the class keeps its first character
        link(f, &first, bytes);  // the character keeps its first class
        SymbolClassMap* map = mapOf(f);
        EXPECT_EQ(map->owner(), toplevel);
        EXPECT_EQ(map->characterForTraits(array->itraits()), &first);
        EXPECT_EQ(map->classForCharacter(&first), array);
        EXPECT_EQ(map->characterForTraits(bytes->itraits()), &first);
        EXPECT_EQ(map->classForCharacter(&second), array);
        EXPECT_TRUE(first.flags & CharacterRecord::kBoundToClass);

        // Not an owner yet: nothing is found through the toplevel.
        EXPECT_EQ(findClassForSymbol(toplevel, &first), nullptr);
        EXPECT_TRUE(toplevel->addSymbolOwner(f));
        EXPECT_FALSE(toplevel->addSymbolOwner(f));
        EXPECT_EQ(findClassForSymbol(toplevel, &first), array);
        EXPECT_EQ(findSymbolForClass(toplevel, array->itraits(), kAnySymbolKind), &first);

        // Unlinking the character drops both directions of its link, and
        // only the class link that points at it.
        map->unlinkSymbol(&first);
        EXPECT_FALSE(first.flags & CharacterRecord::kBoundToClass);
        EXPECT_EQ(map->classForCharacter(&first), nullptr);
        EXPECT_EQ(map->characterForTraits(array->itraits()), nullptr);
        EXPECT_EQ(map->characterForTraits(bytes->itraits()), &first);
        map->unlinkSymbol(&second);
        EXPECT_EQ(findClassForSymbol(toplevel, &second), nullptr);
    });
}

TEST_F(SymbolClassMapTest, KindIsCheckedAtTheNearestLinkedBase) {
    makeCore();
    inCore([&] {
        ScriptPlayer* f = file("http://one.example/fonts.qvf");
        toplevel = toplevelFor(f);
        ClassClosure* linked = contentClass(toplevel, "LinkedBytes");
        ClassClosure* derived = contentClass(toplevel, "DerivedBytes");
        ClassClosure* bytes = builtin(qvmplus::Toplevel::kClassByteArray);
        ASSERT_NE(linked, nullptr);
        ASSERT_NE(derived, nullptr);
        CharacterRecord font = character(kFontChar, 3), root = character(kMovieRootChar, 4);
        link(f, &font, linked);
        link(f, &root, bytes);
        toplevel->addSymbolOwner(f);

        // The nearest linked type of DerivedBytes is LinkedBytes.
        EXPECT_EQ(findSymbolForClass(toplevel, derived->itraits(), kFontChar), &font);
        EXPECT_EQ(findSymbolForClass(toplevel, derived->itraits(), kAnySymbolKind), &font);
        // A movie root counts as a sprite.
        EXPECT_EQ(findSymbolForClass(toplevel, bytes->itraits(), kSpriteChar), &root);
        EXPECT_FALSE(player()->quitting().contentError());

        // A sprite is asked for where the nearest link is a font: the
        // further base would match, but the content is invalid.
        std::string text;
        EXPECT_EQ(errorOf(
                      [&] {
                          RunningContent running(core, toplevel->codeContext());
                          findSymbolForClass(toplevel, derived->itraits(), kSpriteChar);
                      },
                      &text),
                  2136);
        EXPECT_EQ(text.rfind("InvalidQVFError: Error #2136", 0), 0u) << text;
        EXPECT_TRUE(player()->quitting().contentError());
        // Unlinked types find nothing.
        EXPECT_EQ(
            findSymbolForClass(toplevel, builtin(qvmplus::Toplevel::kClassArray)->itraits(), kSpriteChar),
            nullptr);
    });
}

TEST_F(SymbolClassMapTest, OwnersAreSearchedInOrderAndDeadOnesDropped) {
    makeCore();
    inCore([&] {
        ScriptPlayer* a = file("http://one.example/a.qvf");
        ScriptPlayer* b = file("http://one.example/b.qvf");
        toplevel = toplevelFor(a);
        ASSERT_EQ(toplevelFor(b), toplevel);
        ClassClosure* bytes = builtin(qvmplus::Toplevel::kClassByteArray);
        CharacterRecord inA = character(kBinaryDataChar, 1), inB = character(kBinaryDataChar, 1);
        link(a, &inA, bytes);
        link(b, &inB, bytes);
        EXPECT_FALSE(toplevel->hasSymbolOwners());
        toplevel->addSymbolOwner(b);
        toplevel->addSymbolOwner(a);
        EXPECT_EQ(findSymbolForClass(toplevel, bytes->itraits(), kBinaryDataChar), &inB);
        dropFile(b);
        EXPECT_EQ(toplevel->symbolOwners().size(), 1u);
        EXPECT_EQ(findSymbolForClass(toplevel, bytes->itraits(), kBinaryDataChar), &inA);
        dropFile(a);
        EXPECT_FALSE(toplevel->hasSymbolOwners());
        EXPECT_EQ(findSymbolForClass(toplevel, bytes->itraits(), kAnySymbolKind), nullptr);
    });
}

// The map holds its classes and their types weakly: once they are
// collected, their entries read as none. Plain objects stand in for them
// (the map only compares identities).
TEST_F(SymbolClassMapTest, CollectedClassesVanish) {
    makeCore();
    CharacterRecord c = character(kSpriteChar, 5), kept = character(kSpriteChar, 6);
    ScriptPlayer* f = nullptr;
    ClassClosure* array = nullptr;
    inCore([&] {
        f = file("http://one.example/a.qvf");
        toplevel = toplevelFor(f);
        array = builtin(qvmplus::Toplevel::kClassArray);
        auto newObject = [&] {
            qvmplus::Atom argv[1] = {toplevel->objectClass()->atom()};
            return core->atomToScriptObject(toplevel->objectClass()->construct(0, argv));
        };
        auto* standIn = reinterpret_cast<ClassClosure*>(newObject());
        auto* standInType = reinterpret_cast<qvmplus::Traits*>(newObject());
        mapOf(f)->link(&c, standIn, standInType);
        link(f, &kept, array);
        EXPECT_NE(mapOf(f)->classForCharacter(&c), nullptr);
    });
    inCore([&] { gc->collect(false, true); });
    inCore([&] {
        EXPECT_EQ(mapOf(f)->classForCharacter(&c), nullptr);
        EXPECT_EQ(mapOf(f)->classForCharacter(&kept), array);
        EXPECT_EQ(mapOf(f)->characterForTraits(array->itraits()), &kept);
    });
}

} // namespace
} // namespace player::testing
