// The player toplevel: one per security domain, its classes and code
// context, the VM's questions it answers and the host queries it forwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/system/tests/SystemTestSupport.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptLoader.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/SymbolClassMap.h"
#include "player/core/PlayerCompatibilityFlags.h"
#include "player/display/CharacterRecord.h"
#include "player/security/SecurityContext.h"
#include "tools/qvfbuild/QvfBuilder.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ByteArrayClass.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptObject.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::ClassClosure;

class PlayerToplevelTest : public SystemApiTest {
protected:
    ClassClosure* builtin(PlayerToplevel* t, uint32_t index) { return t->builtinClasses()->classAt(index); }
    qvmplus::ScriptObject* construct(ClassClosure* c) {
        Atom argv[1] = {c->atom()};
        return core->atomToScriptObject(c->construct(0, argv));
    }
};

TEST_F(PlayerToplevelTest, EachSecurityDomainHasItsOwnToplevelAndClasses) {
    makeCore();
    inCore([&] {
        ScriptPlayer* a = file("http://one.example/a.qvf");
        ScriptPlayer* b = file("http://one.example/b.qvf");
        ScriptPlayer* c = file("http://two.example/c.qvf");
        PlayerToplevel* ta = toplevelFor(a);
        PlayerToplevel* tc = toplevelFor(c);
        ASSERT_NE(ta, nullptr);
        ASSERT_NE(tc, nullptr);
        EXPECT_EQ(toplevelFor(b), ta);
        EXPECT_NE(tc, ta);
        EXPECT_EQ(core->toplevelCount(), 2u);

        // The file the toplevel was made for, in its code context too.
        EXPECT_EQ(ta->contentFile(), a);
        EXPECT_EQ(tc->contentFile(), c);
        EXPECT_EQ(ta->codeContext()->player, a);
        EXPECT_EQ(ta->codeContext()->securityContext, a->securityContext());
        EXPECT_EQ(ta->codeContext()->compatibilityFlags, a->compatibilityLevel());
        // The library runs over the domain environment the core reports,
        // which sits on the toplevel's builtin one.
        qvmplus::DomainEnv* env = ta->codeContext()->domainEnv;
        EXPECT_EQ(core->playerDomainEnv(ta), env);
        EXPECT_EQ(env->base(), ta->builtinBlockEnv()->domainEnv());
        EXPECT_EQ(maker.codeContextOf(ta), ta->codeContext());
        EXPECT_EQ(maker.contentFileOf(tc), c);
        EXPECT_EQ(ta->playerPool(), core->playerPool());

        // Two domains, two Worker and WorkerDomain classes; one domain asks
        // twice and gets the same one.
        ClassClosure* worker = ta->workerClass();
        ASSERT_NE(worker, nullptr);
        EXPECT_EQ(ta->workerClass(), worker);
        EXPECT_NE(tc->workerClass(), worker);
        EXPECT_NE(ta->workerDomainClass(), nullptr);
        EXPECT_NE(ta->workerDomainClass(), tc->workerDomainClass());
        EXPECT_NE(ta->workerDomainClass(), worker);
        // The core hands out each toplevel's own library classes by name,
        // the second domain's too.
        EXPECT_EQ(core->playerClass(ta, "vantel.system:Worker"), worker);
        EXPECT_EQ(core->playerClass(tc, "vantel.system:Worker"), tc->workerClass());
        EXPECT_EQ(core->playerClass(tc, "vantel.geom:Point"), tc->playerClassNamed("vantel.geom:Point"));
        EXPECT_NE(core->playerClass(tc, "vantel.geom:Point"), core->playerClass(ta, "vantel.geom:Point"));
        EXPECT_EQ(core->playerClass(ta, "vantel.geom:NoSuchClass"), nullptr);
        // Types by class id, cached; an id past the library is none.
        const int32_t workerId = systemTestLibrary().classId("vantel.system:Worker");
        EXPECT_EQ(ta->playerClassTraits(workerId), worker->itraits());
        EXPECT_EQ(ta->playerClassTraits(workerId), ta->playerClassTraits(workerId));
        EXPECT_EQ(ta->playerClassTraits(1 << 20), nullptr);
        EXPECT_EQ(ta->playerClassTraits(-1), nullptr);

        // Two alias tables.
        ClassClosure* array = builtin(ta, qvmplus::Toplevel::kClassArray);
        ta->registerClassAlias(str("alias.one"), array);
        EXPECT_EQ(ta->classForAlias(str("alias.one")), array);
        EXPECT_EQ(tc->classForAlias(str("alias.one")), tc->objectClass());
    });
}

// A file given new content drops its script state, its compatibility flags
// with it: the toplevel it made and the code contexts of its old content
// still run under those flags, which a collection leaves in place; the
// file's next context is a new one, under its new flags.
TEST_F(PlayerToplevelTest, TheFlagsOfContentReplacedOutliveItsFilesScriptState) {
    makeCore();
    ScriptPlayer* a = nullptr;
    PlayerToplevel* t = nullptr;
    PlayerCodeContext* old = nullptr;
    uint32_t bits = 0;
    inCore([&] {
        a = file("http://one.example/a.qvf");
        t = toplevelFor(a);
        old = core->fileCodeContext(a);
        ASSERT_NE(old, nullptr);
        ASSERT_EQ(t->codeContext()->compatibilityFlags, old->compatibilityFlags);
        bits = old->compatibilityFlags->bits;
        ASSERT_NE(bits, 0u);
        EXPECT_EQ(core->fileCodeContext(a), old);
        core->retireCodeContexts(a);
        a->forgetScriptState();
    });
    ASSERT_NE(old, nullptr);
    inCore([&] { gc->collect(false, true); });
    inCore([&] {
        for (PlayerCodeContext* context : {t->codeContext(), old}) {
            EXPECT_EQ(context->compatibilityFlags->bits, bits);
            EXPECT_NE(dynamic_cast<PlayerCompatibilityFlags*>(context->compatibilityFlags), nullptr);
        }
        PlayerCodeContext* fresh = core->fileCodeContext(a);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, old);
        EXPECT_NE(fresh->compatibilityFlags, old->compatibilityFlags);
        EXPECT_EQ(fresh->compatibilityFlags, a->compatibilityLevel());
    });
}

TEST_F(PlayerToplevelTest, WithoutTheLibraryThereAreNoWorkerClasses) {
    makeCore(nullptr);
    inCore([&] {
        PlayerToplevel* t = toplevelFor(nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->workerClass(), nullptr);
        EXPECT_EQ(t->workerDomainClass(), nullptr);
        EXPECT_EQ(t->playerClassTraits(0), nullptr);
        EXPECT_EQ(t->contentFile(), nullptr);
        EXPECT_EQ(t->codeContext()->domainEnv, t->builtinBlockEnv()->domainEnv());
    });
}

TEST_F(PlayerToplevelTest, TheContentFileIsHeldWeakly) {
    makeCore();
    inCore([&] {
        ScriptPlayer* a = file("http://one.example/a.qvf");
        PlayerToplevel* t = toplevelFor(a);
        dropFile(a);
        EXPECT_EQ(t->contentFile(), nullptr);
    });
}

TEST_F(PlayerToplevelTest, SamplerIsTrustedBySandbox) {
    makeCore();
    inCore([&] {
        ScriptPlayer* f = file("http://one.example/a.qvf");
        PlayerToplevel* t = toplevelFor(f);
        EXPECT_EQ(errorOf([&] { t->mayUseSampler(nullptr); }), 2000);

        SandboxDomain* domain = f->securityContext()->domain();
        ASSERT_NE(domain, nullptr);
        const uint32_t original = domain->sandboxType;
        const struct {
            uint32_t sandbox;
            bool trusted;
        } cases[] = {{kSandboxRemote, false},           {kSandboxLocalWithFile, false},
                     {kSandboxLocalWithNetwork, false}, {kSandboxLocalTrusted, true},
                     {kSandboxRuntime, true},           {kSandboxApplication, true}};
        RunningContent running(core, t->codeContext());
        for (const auto& c : cases) {
            domain->sandboxType = c.sandbox;
            EXPECT_EQ(t->mayUseSampler(nullptr), c.trusted) << c.sandbox;
        }
        domain->sandboxType = original;
    });
}

TEST_F(PlayerToplevelTest, DomainEnvironmentOfTheRunningContent) {
    makeCore();
    inCore([&] {
        PlayerToplevel* t = toplevelFor(file("http://one.example/a.qvf"));
        std::string text;
        EXPECT_EQ(errorOf([&] { t->currentDomainEnv(); }, &text), 2000);
        EXPECT_EQ(text, "SecurityError: Error #2000");
        // Start-up code asks without content: the builtin environment.
        EXPECT_EQ(t->domainEnv(), t->builtinBlockEnv()->domainEnv());
        RunningContent running(core, t->codeContext());
        EXPECT_EQ(t->currentDomainEnv(), t->codeContext()->domainEnv);
        EXPECT_EQ(t->domainEnv(), t->codeContext()->domainEnv);
    });
}

// An import a QL3 file starts (form 2, the file as its parent) loads the
// library into a level whose file reads its blocks into the importer's
// application domain; the library of a legacy importer, which names no
// parent, keeps a domain of its own.
TEST_F(PlayerToplevelTest, AnImportOfAQl3FileTakesItsApplicationDomain) {
    makeCore();
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("toplevel-import-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const auto movie = [](bool ql3) {
        qvfbuild::QvfBuilder builder;
        builder.setVersion(10);
        qvfbuild::TagWriter attributes;
        attributes.u32(ql3 ? 0x08 : 0);
        builder.addTag(69, attributes);
        builder.addTag(1, std::vector<uint8_t>{});
        return builder.build();
    };
    const std::vector<uint8_t> library = movie(false);
    std::ofstream(directory / "library.qvf", std::ios::binary)
        .write(reinterpret_cast<const char*>(library.data()), std::streamsize(library.size()));
    const std::string url = "file://" + (directory / "library.qvf").string();
    const std::string importer = "file://" + (directory / "movie.qvf").string();
    struct Loader : ScriptLoader {
        void reportError(int, const std::string&) override {}
        void dispatchError(int) override {}
        void raiseError(int) override {}
        void ioError(int) override {}
        void close() override {}
        void setBytesTotal(int32_t) override {}
        void addProgress(int32_t) override {}
    } loader;
    int32_t fromQl3 = -1, fromLegacy = -1;
    ScriptPlayer* parent = nullptr;
    inCore([&] {
        parent = file(importer.c_str());
        parent->initRoot();
        // A QL3 file other than the root runs its code in a script loader.
        parent->setLoader(&loader);
        std::vector<uint8_t> bytes = movie(true);
        parent->pushData(bytes.data(), int32_t(bytes.size()), 0);
        ASSERT_TRUE(parent->usesQL3());
        ScriptPlayer* legacy = file(importer.c_str());
        legacy->initRoot();
        bytes = movie(false);
        legacy->pushData(bytes.data(), int32_t(bytes.size()), 0);
        ASSERT_FALSE(legacy->usesQL3());
        fromQl3 = player()->contentHost().loadForImport(parent, url, nullptr, parent);
        fromLegacy = player()->contentHost().loadForImport(legacy, url, nullptr, nullptr);
    });
    ASSERT_GE(fromQl3, 0);
    ASSERT_GE(fromLegacy, 0);
    ASSERT_TRUE(platform->timerFired(100000));
    inCore([&] {
        ScriptPlayer* shared = player()->contentHost().contentAtDepth(fromQl3);
        ScriptPlayer* own = player()->contentHost().contentAtDepth(fromLegacy);
        ASSERT_NE(shared, nullptr);
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(shared->headerParsed());
        qvmplus::DomainEnv* parentEnv = core->contentDomainEnv(parent);
        ASSERT_NE(parentEnv, nullptr);
        EXPECT_EQ(shared->contentDomainEnv(), parentEnv);
        EXPECT_EQ(own->contentDomainEnv(), nullptr);
    });
    inCore([&] { parent->setLoader(nullptr); });
    std::filesystem::remove_all(directory);
}

std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Every case of the fixture that Python's codecs wrote: the text written in
// the character set gives the codec's bytes (the UTF-16 units for text it
// cannot hold), and the bytes read back give the text.
TEST_F(PlayerToplevelTest, CodePageTextMatchesPythonsCodecs) {
    makeCore();
    std::ifstream in(NIMBRA_MULTIBYTE_FIXTURE);
    ASSERT_TRUE(in) << NIMBRA_MULTIBYTE_FIXTURE;
    struct Case {
        std::string charset, text, bytes, kind;
    };
    std::vector<Case> cases;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Case c;
        fields >> c.charset >> c.text >> c.bytes >> c.kind;
        cases.push_back({c.charset, unhex(c.text), unhex(c.bytes), c.kind});
    }
    ASSERT_EQ(cases.size(), 9u);
    inCore([&] {
        PlayerToplevel* t = toplevelFor(file("http://one.example/a.qvf"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.charset + " " + c.text);
            qvmplus::String* charset = str(c.charset.c_str());
            EXPECT_NE(t->codePageFor(charset), 0u);
            qvmplus::ByteArray out(t);
            out.writeMultiByte(core->stringFromUTF8(c.text.c_str(), -1), charset);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.bytes()), out.getLength()), c.bytes);
            if (c.kind != "held") continue;
            out.setPosition(0);
            EXPECT_EQ(utf8(out.readMultiByte(out.getLength(), charset)), c.text);
            EXPECT_EQ(out.getPosition(), out.getLength());
        }

        // UTF-16 reads whole units: an odd length reads one byte less.
        qvmplus::ByteArray odd(t);
        odd.write("A\0B\0C", 5);
        odd.setPosition(0);
        EXPECT_EQ(utf8(odd.readMultiByte(5, str("utf-16le"))), "AB");
        EXPECT_EQ(odd.getPosition(), 4u);
        // Reading ends at the first zero; past the end is the input's error.
        qvmplus::ByteArray zero(t);
        zero.write("ab\0cd", 5);
        zero.setPosition(0);
        EXPECT_EQ(utf8(zero.readMultiByte(5, str("windows-1252"))), "ab");
        EXPECT_EQ(zero.getPosition(), 5u);
        zero.setPosition(3);
        EXPECT_EQ(errorOf([&] { zero.readMultiByte(3, str("windows-1252")); }), 2030);

        // Names are matched without case; a name the table lacks is 0.
        EXPECT_EQ(t->codePageFor(str("Shift_JIS")), 932u);
        EXPECT_EQ(t->codePageFor(str("UTF-16BE")), 1201u);
        EXPECT_EQ(t->codePageFor(str("no-such-charset")), 0u);
        EXPECT_EQ(t->codePageFor(nullptr), 0u);
        // System text is decoded only while the player's code-page switch is on.
        EXPECT_EQ(t->decodeSystemCodePage("caf\xe9"), nullptr);
    });
}

TEST_F(PlayerToplevelTest, ObjectsInTheCurrentEncodingAndTheOlderOneRefused) {
    makeCore();
    inCore([&] {
        PlayerToplevel* t = toplevelFor(file("http://one.example/a.qvf"));
        qvmplus::ByteArray stream(t);
        qvmplus::ScriptObject* object = construct(t->objectClass());
        t->setPublicProperty(object->atom(), str("answer"), core->intToAtom(42));
        t->writeObject(3, &stream, object->atom());
        t->writeObject(3, &stream, str("tail")->atom());
        EXPECT_GT(stream.getLength(), 0u);
        stream.setPosition(0);
        Atom read = t->readObject(3, &stream);
        EXPECT_NE(read, object->atom());
        EXPECT_EQ(core->atomToNumber(t->getPublicProperty(read, str("answer"))), 42);
        EXPECT_EQ(utf8(core->atomToString(t->readObject(3, &stream))), "tail");

        // 0: the older encoding, read back from where it was written.
        qvmplus::ByteArray older(t);
        t->writeObject(0, &older, object->atom());
        EXPECT_EQ(older.getLength(), 21u); // 03, "answer", 00 and the double, the empty name and 09
        older.setPosition(0);
        EXPECT_EQ(core->atomToNumber(t->getPublicProperty(t->readObject(0, &older), str("answer"))), 42);
        EXPECT_EQ(older.getPosition(), older.getLength());

        // 1 and 2: the VM's answer, naming objectEncoding.
        for (uint32_t encoding : {1u, 2u}) {
            std::string text;
            stream.setPosition(0);
            EXPECT_EQ(errorOf([&] { t->readObject(encoding, &stream); }, &text), 1508) << encoding;
            EXPECT_EQ(errorOf([&] { t->writeObject(encoding, &stream, object->atom()); }), 1508) << encoding;
        }
    });
}

TEST_F(PlayerToplevelTest, ByteArraysOfLinkedClassesStartWithTheEmbeddedBytes) {
    makeCore();
    inCore([&] {
        ScriptPlayer* f = file("http://one.example/data.qvf");
        PlayerToplevel* t = toplevelFor(f);
        ClassClosure *linked = nullptr, *plain = nullptr, *derived = nullptr;
        std::string text;
        EXPECT_EQ(errorOf(
                      [&] {
                          linked = contentClass(t, "LinkedBytes");
                          plain = contentClass(t, "PlainBytes");
                          derived = contentClass(t, "DerivedBytes");
                      },
                      &text),
                  -1)
            << text;
        ASSERT_NE(linked, nullptr);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(derived, nullptr);
        // The bytes live in a managed block that the byte array keeps.
        static const char kData[] = "embedded\0data";
        auto* owner = static_cast<uint8_t*>(gc->allocate(sizeof kData, HXgc::GC::kZero));
        std::memcpy(owner, kData, sizeof kData);
        CharacterRecord symbol;
        symbol.kind = kBinaryDataChar;
        symbol.binaryData = owner;
        symbol.binaryLength = sizeof kData - 1;
        symbol.binaryOwner = owner;
        f->ensureSymbolClassMap(t)->link(&symbol, linked, linked->itraits());
        t->addSymbolOwner(f);

        for (ClassClosure* c : {linked, derived}) {
            auto* bytes = dynamic_cast<qvmplus::ByteArrayObject*>(construct(c));
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->byteArray().bytes()),
                                  bytes->byteArray().getLength()),
                      std::string(kData, sizeof kData - 1));
            EXPECT_EQ(bytes->byteArray().owner(), owner);
        }
        // A subclass's byte arrays take ByteArray's default encoding.
        auto* byteArrayClass =
            dynamic_cast<qvmplus::ByteArrayClass*>(builtin(t, qvmplus::Toplevel::kClassByteArray));
        ASSERT_NE(byteArrayClass, nullptr);
        for (uint32_t encoding : {0u, 3u}) {
            byteArrayClass->set_defaultObjectEncoding(encoding);
            auto* empty = dynamic_cast<qvmplus::ByteArrayObject*>(construct(plain));
            ASSERT_NE(empty, nullptr);
            EXPECT_EQ(empty->byteArray().getLength(), 0u);
            EXPECT_EQ(empty->byteArray().objectEncoding, encoding);
        }
        EXPECT_EQ(
            dynamic_cast<qvmplus::ByteArrayObject*>(construct(builtin(t, qvmplus::Toplevel::kClassByteArray)))
                ->byteArray()
                .getLength(),
            0u);
        f->symbolClassMap()->unlinkSymbol(&symbol);
    });
}

// Answers with a touch-screen kind of its own, so that whose answer a
// toplevel reaches can be seen.
class TouchHost : public ToplevelHost {
public:
    explicit TouchHost(int32_t kind) : kind(kind) {}
    int32_t touchscreenKind() override { return kind; }
    int32_t kind;
};

TEST_F(PlayerToplevelTest, HostQueriesGoToTheOwnHostElseTheDefault) {
    TouchHost own(CapabilitiesService::kFingerTouchscreen), fallback(CapabilitiesService::kStylusTouchscreen);
    makeCore();
    inCore([&] {
        PlayerToplevel* plain = toplevelFor(file("http://one.example/a.qvf"));
        PlayerToplevel* hosted = PlayerToplevel::create(core, core->playerPool(), nullptr, &own);
        // Without a host of their own, the neutral default answers.
        EXPECT_EQ(plain->host()->touchscreenKind(), CapabilitiesService::kNoTouchscreen);
        EXPECT_EQ(hosted->host()->touchscreenKind(), CapabilitiesService::kFingerTouchscreen);
        PlayerToplevel::setDefaultHost(&fallback);
        EXPECT_EQ(plain->host()->touchscreenKind(), CapabilitiesService::kStylusTouchscreen);
        EXPECT_EQ(hosted->host()->touchscreenKind(), CapabilitiesService::kFingerTouchscreen);
        PlayerToplevel::setDefaultHost(nullptr);
        EXPECT_EQ(plain->host()->touchscreenKind(), CapabilitiesService::kNoTouchscreen);
    });
}

} // namespace
} // namespace player::testing
