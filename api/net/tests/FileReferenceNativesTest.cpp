// The file-reference natives and their compiled half from C++: the
// extension of names a file class would give, and what save writes for
// each kind of value, through a player whose save dialog picks a path.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "api/net/FileReferenceObject.h"
#include "api/system/tests/SystemTestSupport.h"
#include "gc/GCRoot.h"
#include "gc/RCObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/ErrorObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassManifestBase.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::FileReferenceObject;

class SavingPlayer : public HeadlessPlayer, public FileDialogHost {
public:
    SavingPlayer(CTGlobals* globals, HXgc::GC* gc) : HeadlessPlayer(globals, gc) {
        fileReferences().setFileDialogs(this);
    }
    ~SavingPlayer() override { fileReferences().setFileDialogs(nullptr); }
    bool saveFileDialogFinished() override { return savePath.has_value(); }
    bool fetchChosenFile(ChosenFile* out) override {
        if (!savePath) return false;
        out->path = *savePath;
        return true;
    }
    std::optional<std::string> savePath;
};

class FileReferenceNativesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        platform = std::make_unique<HeadlessPlatform>(new SavingPlayer(globals.get(), gc));
        makeCore();
        char dir[] = "/tmp/file-reference-natives-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        folder = dir;
    }
    void TearDown() override {
        SystemApiTest::TearDown();
        std::system(("rm -rf " + folder).c_str());
    }
    SavingPlayer& p() { return *static_cast<SavingPlayer*>(player()); }
    PlayerToplevel* content() {
        if (!toplevel_) toplevel_ = toplevelFor(file("http://one.example/a.qvf"));
        return toplevel_;
    }
    FileReferenceObject* newReference() {
        qvmplus::ClassClosure* cls = content()->playerClassNamed("vantel.net:FileReference");
        Atom argv[1] = {cls->atom()};
        return dynamic_cast<FileReferenceObject*>(core->atomToScriptObject(cls->construct(0, argv)));
    }
    Atom property(qvmplus::ScriptObject* object, const char* name) {
        return content()->getPublicProperty(object->atom(), str(name));
    }
    // Calls a public method of object with the arguments.
    Atom callMethod(qvmplus::ScriptObject* object, const char* name, std::vector<Atom> arguments) {
        qvmplus::ScriptObject* method = core->atomToScriptObject(property(object, name));
        std::vector<Atom> argv{object->atom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return method->call(int32_t(arguments.size()), argv.data());
    }
    static bool isNull(Atom a) { return a == qvmplus::nullObjectAtom || a == qvmplus::nullStringAtom; }
    std::string folder;
    PlayerToplevel* toplevel_ = nullptr;
};

TEST_F(FileReferenceNativesTest, ExtensionOfTheName) {
    inCore([&] {
        RunningContent running(core, content()->codeContext());
        FileReferenceObject* reference = newReference();
        ASSERT_TRUE(reference);
        EXPECT_EQ(errorOf([&] { reference->get_name(); }), 2037) << "no name before a choice";
        EXPECT_TRUE(isNull(property(reference, "extension"))) << "and no extension";
        struct {
            const char* name;
            const char* extension; // null: none
        } cases[] = {{"archive.tar.gz", "gz"},
                     {"README", nullptr},
                     {"name.", ""},
                     {"", nullptr},
                     {".profile", "profile"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            reference->setFileInfo(std::string("/home/u/") + c.name, 0);
            EXPECT_EQ(utf8(reference->get_name()), c.name);
            const Atom extension = property(reference, "extension");
            if (!c.extension) {
                EXPECT_TRUE(isNull(extension));
            } else {
                ASSERT_TRUE(qvmplus::atomIsString(extension));
                EXPECT_EQ(utf8(core->atomToString(extension)), c.extension);
            }
        }
        EXPECT_TRUE(isNull(property(reference, "creator"))) << "no creator codes here";
    });
}

// The request's method as the natives read it: any object with a "method"
// (a request of this build cannot hold "PUT").
TEST_F(FileReferenceNativesTest, UploadTakesOnlyPostOrGetAndUnencodedNoGet) {
    inCore([&] {
        RunningContent running(core, content()->codeContext());
        FileReferenceObject* reference = newReference();
        qvmplus::ScriptObject* request =
            content()->builtinClasses()->classAt(qvmplus::Toplevel::kClassObject)->constructNoArgs();
        struct {
            const char* method;
            int32_t upload;
            int32_t unencoded;
        } cases[] = {{"PUT", 2004, 2037},
                     {"put", 2004, 2037},
                     {"post", 2037, 2037},
                     {"GET", 2037, 2004},
                     {"get", 2037, 2004}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.method);
            content()->setPublicProperty(request->atom(), str("method"), str(c.method)->atom());
            // Past the method check the missing file refuses (2037).
            EXPECT_EQ(errorOf([&] { reference->upload(request, str("Filedata"), false); }), c.upload);
            EXPECT_EQ(errorOf([&] { reference->uploadUnencoded(request); }), c.unencoded);
            EXPECT_EQ(reference->record()->busyOperation(), kNoOperation) << "every refusal leaves it free";
        }
        EXPECT_EQ(errorOf([&] { reference->upload(nullptr, str("Filedata"), false); }), 2007);
        EXPECT_EQ(errorOf([&] { reference->upload(request, nullptr, false); }), 2007);
    });
}

TEST_F(FileReferenceNativesTest, SaveWritesStringsXmlBytesAndOtherValuesAsBytes) {
    player()->urlChecks().setUserActionInProgress(true);
    auto bytesOf = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    struct Case {
        const char* what;
        std::function<Atom()> value;
        std::vector<uint8_t> expected;
    };
    std::vector<Case> cases = {
        {"a String", [&] { return core->stringFromUTF8("h\xC3\xA9llo", 6)->atom(); },
         bytesOf("h\xC3\xA9llo")},
        {"a ByteArray at its end",
         [&] {
             auto* bytes = static_cast<qvmplus::ByteArrayObject*>(
                 content()->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
             for (int b : {1, 2, 3}) bytes->writeByte(b);
             EXPECT_EQ(bytes->get_position(), 3u);
             return bytes->atom();
         },
         {1, 2, 3}},
        {"the Number 12.5", [&] { return core->doubleToAtom(12.5); }, bytesOf("12.5")},
        {"true", [&] { return qvmplus::trueAtom; }, bytesOf("true")},
    };
    // The reference is held the way content keeps one while its save runs:
    // the ticks between the calls collect, and one nothing holds is let go
    // with its save.
    struct Held {
        FileReferenceObject* reference = nullptr;
    } held;
    HXgc::GCRoot root(gc, &held, sizeof held);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = folder + "/saved-" + std::to_string(n++);
        p().savePath = target;
        inCore([&] {
            RunningContent running(core, content()->codeContext());
            held.reference = newReference();
            HXgc::RCObject::incrementRef(held.reference);
            EXPECT_EQ(errorOf([&] {
                          callMethod(held.reference, "save", {c.value(), str("x.txt")->atom()});
                      }),
                      -1);
        });
        auto busy = [&] {
            bool running = false;
            inCore([&] { running = held.reference->record()->busyOperation() != kNoOperation; });
            return running;
        };
        for (int i = 0; i < 5000 && busy(); ++i) {
            inCore([&] { player()->services().tickAll(); });
            usleep(1000);
        }
        EXPECT_FALSE(busy());
        inCore([&] {
            HXgc::RCObject::decrementRef(held.reference);
            held.reference = nullptr;
        });
        std::ifstream in(target, std::ios::binary);
        const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
        EXPECT_EQ(written, c.expected);
    }
    // Nothing to save: ArgumentError "data" before the native is reached.
    inCore([&] {
        RunningContent running(core, content()->codeContext());
        FileReferenceObject* reference = newReference();
        for (Atom nothing : {qvmplus::nullObjectAtom, qvmplus::undefinedAtom}) {
            std::string text;
            EXPECT_EQ(errorOf([&] { callMethod(reference, "save", {nothing}); }, &text), 0);
            EXPECT_EQ(text, "ArgumentError: data");
            EXPECT_EQ(reference->record()->busyOperation(), kNoOperation);
        }
    });
}

} // namespace
} // namespace player::testing
